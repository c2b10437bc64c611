/*
 * Pins down how page file names are read, ordered and related to one another. Tables of
 * hand-written names fix the level, segment and ordering rules, including empty names and empty
 * segments. A large generated listing is then compared with an independent model, a map sorted by
 * folded key, for one thread and for two. The expected lists depend on the platform only where
 * file names may ignore case.
 */
#include "pages/page_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "os/platform.h"

namespace kestril {
namespace {

TEST(PageNamesTest, LevelsAndNameParts) {
  struct Case {
    const char* name;
    int level;
    int part_level;
    const char* part;
  };
  // A part level of -1 takes the name's own level. Asking for a deeper one runs out of underscores
  // and gives an empty part: "P_U" at 4 goes to "U", then "".
  const Case cases[] = {
      {"P", 1, -1, "P"},
      {"P_U", 2, -1, "U"},
      {"P_U_A", 3, -1, "A"},
      {"P_U_A_Run", 4, -1, "Run"},
      {"P_U_A_Set_Value", 4, -1, "Set_Value"},
      {"P_U_A_B", 4, 2, "U"},
      {"P_", 2, -1, ""},
      {"", 1, -1, ""},
      {"__", 3, -1, ""},
      {"P_U", 2, 4, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NameLevel(c.name), c.level) << c.name;
    EXPECT_EQ(NamePart(c.name, c.part_level), c.part) << c.name << " at " << c.part_level;
  }
}

std::vector<DirEntry> Files(std::initializer_list<const char*> names) {
  std::vector<DirEntry> entries;
  for (const char* name : names) entries.push_back({name, false});
  return entries;
}

TEST(PageNamesTest, FileListOrderAndContents) {
  struct Case {
    std::vector<DirEntry> entries;
    FileList expected;
  };
  std::vector<DirEntry> with_directory = Files({"b.htm", "a.htm", "a_x.htm", "notes.txt"});
  with_directory.push_back({"old.htm", true});
  // Only the last extension is cut, so "x.htm.htm" becomes "x.htm". "P[" comes last because "["
  // (0x5B) follows "Z" (0x5A) once letters are folded.
  const Case cases[] = {
      {with_directory, {"a", "a_x", "b"}},
      {Files({"PX.htm", "P_V.htm", "P_U_B.htm", "P.htm", "P_U.htm", "P_U_A.htm"}),
       {"P", "P_U", "P_U_A", "P_U_B", "P_V", "PX"}},
      {Files({"x.htm.htm", "y.HTM", "z.html", ".htm"}),
       kFileNamesIgnoreCase ? FileList{"", "x.htm", "y"} : FileList{"", "x.htm"}},
      {Files({"a.htm", "A.htm"}), {"A"}},
      {Files({"P_9.htm", "P_a.htm", "P_Z.htm", "P__.htm", "P[.htm"}),
       {"P__", "P_9", "P_a", "P_Z", "P["}},
      {Files({"ab.htm", "a.htm", "a_.htm"}), {"a", "a_", "ab"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ListPageFiles(c.entries), c.expected);
}

// A listing long enough to be sorted on two threads comes out as the rules
// say: by name with "_" before every other byte and case ignored, and of
// names equal but for case only the byte-smaller one.
TEST(PageNamesTest, ALongListingIsOrderedAsAShortOneIs) {
  std::mt19937 random(11);
  std::vector<DirEntry> entries;
  std::map<std::string, std::string> expected;  // by key: the name kept
  // 40000 entries exceed the 16384 (1 << 14) at which a second thread is used; a shorter listing
  // would leave the merge of the two halves untested.
  for (int i = 0; i < 40000; ++i) {
    std::string name = "P_" + std::to_string(random() % 30000) + (random() % 2 ? "_a" : "b");
    if (random() % 3 == 0) name[0] = 'p';
    entries.push_back({name + ".htm", false});
    std::string key = name;
    for (char& c : key) c = c == '_' ? '\0' : static_cast<char>(std::toupper(c));
    auto [kept, fresh] = expected.emplace(key, name);
    // "P" (0x50) is below "p" (0x70), so the capital spelling wins whichever is drawn first.
    if (!fresh) kept->second = std::min(kept->second, name);
  }
  std::vector<std::string> in_order;
  in_order.reserve(expected.size());
  for (const auto& [key, name] : expected) in_order.push_back(name);
  for (unsigned threads : {1u, 2u}) {
    EXPECT_EQ(ListPageFiles(entries, nullptr, threads), in_order) << threads << " threads";
  }
}

TEST(PageNamesTest, ChildTests) {
  // This order is made by hand, since HasChildPages looks only at the next entry.
  FileList files = {"A", "A_x", "BA_C", "a_x"};
  EXPECT_TRUE(HasChildPages(files, 0));
  EXPECT_FALSE(HasChildPages(files, 1));
  EXPECT_FALSE(HasChildPages(files, 3));  // the last entry
  EXPECT_TRUE(IsChildName("A", "BA_C"));  // anywhere in the name
  EXPECT_FALSE(IsChildName("A", "a_x"));  // letter case counts
}

}  // namespace
}  // namespace kestril
