/*
 * Checks how entries of outside inventories turn into link choices and link tags. The fixture
 * writes inventories into an in-memory file system and adds them one by one, so the order of
 * AddSet calls is the order in which sets are preferred. Chosen splits a word and asks Choose for
 * the winner and its ties, while Head goes on to write the opening tag for the entry found. Other
 * tests call StaysUnderLocation and DefaultLocation directly, or give Add input that it must
 * refuse.
 */
#include "linking/external_sets.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "inventory_files.h"
#include "linking/inventory.h"
#include "memory_file_system.h"
#include "pages/name_hash.h"
#include "test_util.h"

namespace kestril {
namespace {

using testing::MemoryFileSystem;
using testing::WrittenInventory;

std::string InventoryOf(const std::vector<InventoryEntry>& entries) {
  return WrittenInventory("Framework", "", entries);
}

// The defaults make an entry that Add keeps: its domain is not "std", and "-" as the display name
// lets the link's title fall back on the entry's name.
InventoryEntry Entry(std::string name, std::string uri, std::string role = "class",
                     std::string domain = "py", std::string display = "-") {
  return {std::move(name), std::move(domain), std::move(role), "1",
          std::move(uri),  std::move(display)};
}

class ExternalSetsTest : public ::testing::Test {
 protected:
  // Adds an inventory of `entries` to the sets, linked under `location`.
  void AddSet(const std::vector<InventoryEntry>& entries, std::string_view location) {
    // Counts up with each call (set1.inv, set2.inv), so that a later inventory does not take the
    // path of an earlier one.
    std::string path = "set" + std::to_string(++added_) + ".inv";
    fs_.AddFile(path, InventoryOf(entries));
    Status status = sets_.Add(fs_, path, location);
    // A failed ASSERT returns from this helper only; the calling test goes on without the set.
    ASSERT_TRUE(status.ok()) << status.message();
  }

  // The name of the entry chosen for `word` (with its qualifier) and the
  // names of all that tied with it, or "" when none is named so.
  std::string Chosen(std::string_view word, std::string_view base = "",
                     std::vector<std::string>* tied = nullptr) {
    // Splits where the index does, at the last ".": "TStream.Read" gives the segment "Read" and
    // the qualifier "TSTREAM", in upper case as Choose asks. A word without a "." is all segment.
    size_t dot = word.rfind('.');
    std::string_view last = dot == std::string_view::npos ? word : word.substr(dot + 1);
    std::string qualifier =
        AsciiUpperCase(dot == std::string_view::npos ? "" : word.substr(0, dot));
    std::vector<uint32_t> ties;
    // The hash must be that of the segment passed with it, since Choose finds its candidates by
    // the hash and then compares their text with the segment.
    uint32_t chosen = sets_.Choose(last, NameHash(last), qualifier, AsciiUpperCase(base), &ties);
    // Told to look only as far as it takes to tell a tie, the choice is the
    // same and a tie still shows as one.
    std::vector<uint32_t> enough;
    EXPECT_EQ(sets_.Choose(last, NameHash(last), qualifier, AsciiUpperCase(base), &enough, true),
              chosen)
        << word;
    // The short search stops at two only when both have the top score. For "Stream.Read" it stops
    // at two of three, each scoring 12; for "Other.Read" all three score 0, so the scan runs to
    // its end and gives three. Hence bounds here and not an exact size.
    EXPECT_GE(enough.size(), std::min<size_t>(ties.size(), 2)) << word;
    EXPECT_LE(enough.size(), ties.size()) << word;
    EXPECT_TRUE(std::equal(enough.begin(), enough.end(), ties.begin())) << word;
    // Appends without clearing, so a caller passes an empty vector to get the ties of one word
    // alone.
    if (tied) {
      for (uint32_t entry : ties) tied->emplace_back(sets_.Name(entry));
    }
    return chosen == ExternalSets::kNone ? "" : std::string(sets_.Name(chosen));
  }

  // Looks up the whole word as a last segment, so a word holding a "." finds nothing. With neither
  // qualifier nor base every candidate scores 0, and the first one in the first set that has any
  // wins.
  std::string Head(std::string_view word) {
    std::vector<uint32_t> ties;
    uint32_t chosen = sets_.Choose(word, NameHash(word), "", "", &ties);
    if (chosen == ExternalSets::kNone) return "";
    std::string head;
    sets_.AppendLinkHead(head, chosen);
    return head;
  }

  MemoryFileSystem fs_;
  ExternalSets sets_;
  // gtest builds a new fixture for each test, so each starts without sets and numbers its
  // inventories from 1.
  int added_ = 0;
};

TEST_F(ExternalSetsTest, AWordChoosesAsAmongPagesOfOneSet) {
  // The order of the three Read entries matters: ties come back in the set's order, and the first
  // of them is the choice.
  AddSet(
      {
          Entry("Classes.TStream", "classes.html#$"),
          Entry("Classes.TStream.Read", "classes.html#$", "method"),
          Entry("Classes.THandleStream.Read", "classes.html#$", "method"),
          Entry("Classes.TMemoryStream.Read", "classes.html#$", "method"),
          Entry("SysUtils.FileRead", "sysutils.html#$", "function"),
          Entry("Classes.TObject.Free", "classes.html#$", "method"),
          Entry("intro", "intro.html", "label", "std"),  // prose, never a name
      },
      "../fw");
  struct Case {
    const char* word;
    const char* base;
    const char* chosen;
    std::vector<std::string> tied;
  };
  // A qualifier is compared with the last bytes of the owner's name, not with whole segments.
  // "TSTREAM" against "Classes.TStream" (15 bytes) compares the 7 bytes from offset 8 and scores
  // 12, while "Classes.THandleStream" ends in "eStream" and scores 0; the shorter "STREAM" fits
  // all three. "OTHER" fits none, yet 0 still beats the starting score of -1, so all three stay
  // tied. A base scores 15 for itself and for entries whose owner's last segment equals it.
  const Case cases[] = {
      {"TStream", "", "Classes.TStream", {"Classes.TStream"}},
      {"tstream", "", "Classes.TStream", {"Classes.TStream"}},
      {"Read",
       "",
       "Classes.TStream.Read",
       {"Classes.TStream.Read", "Classes.THandleStream.Read", "Classes.TMemoryStream.Read"}},
      // A qualifier picks the entries whose owner's name ends with it.
      {"TStream.Read", "", "Classes.TStream.Read", {"Classes.TStream.Read"}},
      {"Stream.Read",
       "",
       "Classes.TStream.Read",
       {"Classes.TStream.Read", "Classes.THandleStream.Read", "Classes.TMemoryStream.Read"}},
      {"HandleStream.Read", "", "Classes.THandleStream.Read", {"Classes.THandleStream.Read"}},
      {"Other.Read",
       "",
       "Classes.TStream.Read",
       {"Classes.TStream.Read", "Classes.THandleStream.Read", "Classes.TMemoryStream.Read"}},
      // The base class that has no page here makes its members inherited.
      {"Read", "THandleStream", "Classes.THandleStream.Read", {"Classes.THandleStream.Read"}},
      {"Read", "TMemoryStream", "Classes.TMemoryStream.Read", {"Classes.TMemoryStream.Read"}},
      {"TStream", "TStream", "Classes.TStream", {"Classes.TStream"}},
      {"FileRead", "", "SysUtils.FileRead", {"SysUtils.FileRead"}},
      {"intro", "", "", {}},
      {"Write", "", "", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> tied;
    EXPECT_EQ(Chosen(c.word, c.base, &tied), c.chosen) << c.word << " " << c.base;
    EXPECT_EQ(tied, c.tied) << c.word << " " << c.base;
  }
}

TEST_F(ExternalSetsTest, TheFirstSetThatNamesAWordDecides) {
  AddSet({Entry("fw.TList", "fw.html#$")}, "fw");
  AddSet({Entry("app.TList", "app.html#$"), Entry("app.TQueue", "app.html#$")}, "app/");
  // Choose returns from the first set with a match, so app.TList is neither chosen nor tied;
  // TQueue has no match there and falls through to the second set.
  EXPECT_EQ(Chosen("TList"), "fw.TList");
  EXPECT_EQ(Chosen("TQueue"), "app.TQueue");
  // Add puts a "/" after a location only when it lacks one, so "app/" is not doubled, and the "$"
  // that ends the uri becomes the entry's name.
  EXPECT_EQ(Head("TQueue"), R"(<a href="app/app.html#app.TQueue" title="app.TQueue">)");
}

TEST_F(ExternalSetsTest, LinksAreWellFormedAndStayUnderTheLocation) {
  // Add judges a uri with its "$" expanded: the entry named ".." has the uri "$", which would pass
  // as written, and is dropped. A uri that begins with the underscored name is stored without it
  // and rebuilt by Href: "c_Nearly.html" is kept as a marker and "ly.html", "Bare" as the marker
  // alone, but "d.Dotted.html" in full, as its first full stop is no "_".
  AddSet(
      {
          Entry("a.Plain", "mod.html#$"),
          Entry("a.Quoted", "q.html#\"><script>", "class", "py", "say \"<hi>\" & bye"),
          Entry("a.Spaced", "my`page.html?x=1&y=2#a#b"),
          Entry("a.Escaped", "my%20page.html#%zz"),
          Entry("a.Script", "javascript:alert(1)"),
          Entry("a.Host", "//evil.example/x.html"),
          Entry("a.Root", "/etc/passwd"),
          Entry("a.Up", "../../secret.html"),
          Entry("a.EncodedUp", "docs/%2e%2E/%2E./x.html"),
          Entry("a.Back", "docs\\..\\x.html"),
          Entry("..", "$"),
          // Uris that begin with the name, its full stops as "_", as kestril's do.
          Entry("Fw.Own", "Fw_Own.htm", "class", "kestril", "Fw.Own \"x\""),
          Entry("Bare", "Bare"),
          Entry("b.Anchored", "b_Anchored.html#$"),
          Entry("c.Near", "c_Nearly.html"),
          Entry("d.Dotted", "d.Dotted.html"),
      },
      "https://example.org/fw docs");
  struct Case {
    const char* word;
    const char* head;  // "" when the entry was left out
  };
  // Escaping depends on where a byte stands: the first "#" stays and starts the anchor while the
  // second becomes %23, and an existing "%20" is kept while the "%" of "%zz", which begins no
  // valid escape, becomes %25.
  const Case cases[] = {
      {"Plain", R"(<a href="https://example.org/fw%20docs/mod.html#a.Plain" title="a.Plain">)"},
      {"Quoted",
       R"(<a href="https://example.org/fw%20docs/q.html#%22%3E%3Cscript%3E" title="say &quot;&lt;hi&gt;&quot; &amp; bye">)"},
      {"Spaced",
       R"(<a href="https://example.org/fw%20docs/my%60page.html?x=1&amp;y=2#a%23b" title="a.Spaced">)"},
      {"Escaped",
       R"(<a href="https://example.org/fw%20docs/my%20page.html#%25zz" title="a.Escaped">)"},
      {"Script", ""},
      {"Host", ""},
      {"Root", ""},
      {"Up", ""},
      {"EncodedUp", ""},
      {"Back", ""},
      {"Own",
       R"(<a href="https://example.org/fw%20docs/Fw_Own.htm" title="Fw.Own &quot;x&quot;">)"},
      {"Bare", R"(<a href="https://example.org/fw%20docs/Bare" title="Bare">)"},
      {"Anchored",
       R"(<a href="https://example.org/fw%20docs/b_Anchored.html#b.Anchored" title="b.Anchored">)"},
      {"Near", R"(<a href="https://example.org/fw%20docs/c_Nearly.html" title="c.Near">)"},
      {"Dotted", R"(<a href="https://example.org/fw%20docs/d.Dotted.html" title="d.Dotted">)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Head(c.word), c.head) << c.word;
  // Sixteen entries less seven: the six with an empty head above and the one named "..", which no
  // case looks up.
  EXPECT_EQ(sets_.entry_count(), 9u);
}

// The inventory that a real Sphinx (5.3) wrote for a module fw with the
// classes TStream and THandleStream(TStream), each with a method Read, a
// function FreeAndNil and a variable MaxListSize.
TEST_F(ExternalSetsTest, ReadsTheInventoryARealSphinxWrote) {
  fs_.AddFile("fw/objects.inv",
              testing::ReadBytes(KESTRIL_SOURCE_DIR "/tests/data/sphinx_objects.inv"));
  Status status = sets_.Add(fs_, "fw/objects.inv", "../fw");
  ASSERT_TRUE(status.ok()) << status.message();
  // The module fw itself, two classes, their two Read methods, the function and the variable.
  EXPECT_EQ(sets_.entry_count(), 7u);  // its labels and documents are no names
  EXPECT_EQ(Head("TStream"), R"(<a href="../fw/index.html#fw.TStream" title="fw.TStream">)");
  EXPECT_EQ(Head("fw"), R"(<a href="../fw/index.html#module-fw" title="fw">)");
  EXPECT_EQ(Head("MaxListSize"),
            R"(<a href="../fw/index.html#fw.MaxListSize" title="fw.MaxListSize">)");
  EXPECT_EQ(Head("genindex"), "");
  EXPECT_EQ(Head("search"), "");
  EXPECT_EQ(Chosen("Read", "THandleStream"), "fw.THandleStream.Read");
  EXPECT_EQ(Chosen("TStream.Read"), "fw.TStream.Read");
}

TEST(StaysUnderLocationTest, OnlyRelativePathsBelowTheLocation) {
  // A colon means a scheme only before the first "/", "?" or "#": "a:b/c" fails, "x/y:z" and
  // "a?b:c/d" pass. A ".." segment is refused without working out where the path ends up, so
  // "sub/.x/.." fails although it resolves to "sub/". After "?" or "#" dots no longer count, but
  // control bytes still do.
  const std::pair<const char*, bool> cases[] = {
      {"a.html", true},       {"sub/a.html#x", true},  {"", true},          {"#anchor", true},
      {"a.html?q=1:2", true}, {"sub/a:b.html", true},  {"./a.html", true},  {"a..b.html", true},
      {"..", false},          {"sub/../..", false},    {"%2e%2e/x", false}, {"mailto:x", false},
      {"C:/x", false},        {"/x", false},           {"//host/x", false}, {"a\\b", false},
      {"a\nb", false},        {"a.html#x\x01", false}, {"x#../..", true},   {"a?b:c/d", true},
      {"sub/%2E./x", false},  {"a:b/c", false},        {"x/y:z", true},     {"sub/.x/..", false},
  };
  for (const auto& [uri, stays] : cases) EXPECT_EQ(StaysUnderLocation(uri), stays) << uri;
  // The explicit length keeps the NUL in the view; built from the bare literal it would end after
  // "a" and pass.
  EXPECT_FALSE(StaysUnderLocation(std::string_view("a\0b", 3)));
}

TEST(DefaultLocationTest, TheDirectoryOfTheInventoryAsWritten) {
  EXPECT_EQ(DefaultLocation("objects.inv"), ".");
  EXPECT_EQ(DefaultLocation("../fw/objects.inv"), "../fw");
  EXPECT_EQ(DefaultLocation("/srv/fw/objects.inv"), "/srv/fw");
  // The root keeps its slash, as an empty location would make the links relative.
  EXPECT_EQ(DefaultLocation("/objects.inv"), "/");
}

TEST_F(ExternalSetsTest, AMissingOrBrokenInventoryIsAnErrorNamingIt) {
  Status missing = sets_.Add(fs_, "nowhere.inv", ".");
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.message().find("nowhere.inv"), std::string::npos) << missing.message();
  fs_.AddFile("broken.inv", "# Sphinx inventory version 2\n");
  Status broken = sets_.Add(fs_, "broken.inv", ".");
  EXPECT_FALSE(broken.ok());
  EXPECT_NE(broken.message().find("broken.inv"), std::string::npos) << broken.message();
  // Neither failure leaves a set behind: an unreadable file returns before anything is stored, and
  // a failed parse drops its entries and text before the set is added.
  EXPECT_TRUE(sets_.empty());
}

}  // namespace
}  // namespace kestril
