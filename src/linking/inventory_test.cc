/*
 * Checks ParseInventory against entry lines written by hand and against inventories made by
 * WrittenInventory. InventoryOf puts a valid header before compressed lines, and Parse gathers the
 * status and entries of one run. Errors are matched by a fragment of their message, so rewording
 * one in the parser means changing the table here.
 */
#include "linking/inventory.h"

#include <gtest/gtest.h>

#include "inventory_files.h"

namespace kestril {
namespace {

using testing::WrittenInventory;

// Four lines, each ended by a line break: the parser takes four before it treats the rest as a
// zlib stream.
constexpr char kHeader[] =
    "# Sphinx inventory version 2\n# Project: Framework\n# Version: 1.0\n"
    "# The remainder of this file is compressed using zlib.\n";

// An inventory file whose entry lines are `lines`, as written.
std::string InventoryOf(std::string_view lines) { return kHeader + testing::ZlibCompressed(lines); }

struct Parsed {
  Status status;
  std::vector<InventoryEntry> entries;
};

Parsed Parse(std::string_view bytes) {
  Parsed parsed;
  // Each entry must be copied here, since the parser refills a single InventoryEntry for every
  // line.
  parsed.status = ParseInventory(bytes, "fw/objects.inv", [&parsed](const InventoryEntry& entry) {
    parsed.entries.push_back(entry);
  });
  return parsed;
}

TEST(InventoryTest, ReadsEachFieldAsEveryReaderOfTheFormatDoes) {
  struct Case {
    const char* line;
    const char* name;
    const char* type;  // domain:role
    const char* priority;
    const char* uri;
    const char* display_name;
  };
  // A name grows until the rest of the line parses. In "1 2 a:b 3 u -", the name "1" would make
  // "2" the type and "a:b" the priority, which has no digits, so "1 2" is tried next and fits. Two
  // spaces after the priority, as in the "run" line, mean an empty uri. The literals with control
  // bytes are split before "b" because a hex escape would take that letter as another digit.
  const Case cases[] = {
      {"fw.TStream py:class 1 api.html#$ -", "fw.TStream", "py:class", "1", "api.html#$", "-"},
      {"Getting started std:label -1 start.html#intro Getting Started", "Getting started",
       "std:label", "-1", "start.html#intro", "Getting Started"},
      {"a b  c py:function 2 x.html A B\r", "a b  c", "py:function", "2", "x.html", "A B"},
      {"run py:method 1  two spaces before", "run", "py:method", "1", "", "two spaces before"},
      {"\xC3\xA9t\xC3\xA9 cpp:type 0 u\xC3\xA9.html -", "\xC3\xA9t\xC3\xA9", "cpp:type", "0",
       "u\xC3\xA9.html", "-"},
      {"x  c:macro\t1\tm.html\t-", "x", "c:macro", "1", "m.html", "-"},
      {"1 2 a:b 3 u -", "1 2", "a:b", "3", "u", "-"},
      {"a\x01"
       "b\x7F py:class 1 u\x02.html -",
       "a\x01"
       "b\x7F",
       "py:class", "1", "u\x02.html", "-"},
      {" lead py:class 1 u -", " lead", "py:class", "1", "u", "-"},
  };
  for (const Case& c : cases) {
    Parsed parsed = Parse(InventoryOf(std::string(c.line) + "\n"));
    ASSERT_TRUE(parsed.status.ok()) << c.line << ": " << parsed.status.message();
    ASSERT_EQ(parsed.entries.size(), 1u) << c.line;
    const InventoryEntry& entry = parsed.entries[0];
    EXPECT_EQ(entry.name, c.name) << c.line;
    EXPECT_EQ(entry.domain + ":" + entry.role, c.type) << c.line;
    EXPECT_EQ(entry.priority, c.priority) << c.line;
    EXPECT_EQ(entry.uri, c.uri) << c.line;
    EXPECT_EQ(entry.display_name, c.display_name) << c.line;
  }
}

TEST(InventoryTest, ExpandsADollarAtTheUrisEndToTheName) {
  InventoryEntry entry{"fw.TStream.Read", "py", "method", "1", "api.html#$", "-"};
  EXPECT_EQ(ExpandedUri(entry), "api.html#fw.TStream.Read");
  entry.uri = "a$b.html";
  EXPECT_EQ(ExpandedUri(entry), "a$b.html");
}

TEST(InventoryTest, SkipsEmptyAndOverlongLinesAndReadsALastLineWithoutLineBreak) {
  // The x line is longer than both the 65535 byte limit and the 64 KB buffer it is inflated into,
  // so it reaches the line parser in pieces: the first is held, the second passes the limit and
  // both are dropped. The b line has no break after it, so it is parsed only when
  // LineParser::Finish runs.
  std::string lines = "\n  \na py:class 1 a.html -\n" + std::string(100000, 'x') +
                      " py:class 1 x.html -\nb py:class 1 b.html -";
  Parsed parsed = Parse(InventoryOf(lines));
  ASSERT_TRUE(parsed.status.ok()) << parsed.status.message();
  ASSERT_EQ(parsed.entries.size(), 2u);
  EXPECT_EQ(parsed.entries[0].name, "a");
  EXPECT_EQ(parsed.entries[1].name, "b");
}

TEST(InventoryTest, ABrokenInventoryIsAnErrorNamingTheFileAndWhatIsWrong) {
  std::string good = InventoryOf("a py:class 1 a.html -\nb py:class 1 b.html -\n");
  std::string corrupt = good;
  // The fifth byte lies past the two-byte zlib header, in the deflate data. A line that does not
  // parse is reported ahead of a zlib error, so other text or another position could change the
  // message.
  corrupt[std::string_view(kHeader).size() + 4] ^= 0x55;
  struct Case {
    std::string bytes;
    const char* says;
  };
  // Cutting six bytes removes the four-byte checksum and two bytes before it; the header alone
  // gives zlib no input at all. Both count as cut short, not corrupt.
  const Case cases[] = {
      {"", "header"},
      {"<html>not an inventory</html>\n", "header"},
      {"# Sphinx inventory version 1\n# Project: x\n# Version: 1\nx mod x.html\n", "header"},
      {"# Sphinx inventory version 2\n# Project: x\n# Version: 1\n# plain text\n", "header"},
      {good.substr(0, good.size() - 6), "cut short"},
      {std::string(kHeader), "cut short"},
      {corrupt, "corrupt"},
      {InventoryOf("a py:class 1 a.html -\nno type here\n"), "line 2"},
      {InventoryOf("a pyclass 1 a.html -\n"), "line 1"},
      {InventoryOf("a py:class one a.html -\n"), "line 1"},
      {InventoryOf("a py:class 1 a.html\n"), "line 1"},
      {InventoryOf("ok py:class 1 a.html -\n\xFF py:class 1 b.html -\n"), "line 2"},
  };
  for (const Case& c : cases) {
    Parsed parsed = Parse(c.bytes);
    ASSERT_FALSE(parsed.status.ok()) << c.says;
    EXPECT_NE(parsed.status.message().find("'fw/objects.inv'"), std::string::npos)
        << parsed.status.message();
    EXPECT_NE(parsed.status.message().find(c.says), std::string::npos) << parsed.status.message();
  }
}

TEST(InventoryTest, WhatIsWrittenReadsBackEntryForEntry) {
  // The names with a space or bytes past ASCII go through the writer's cleaning and must come out
  // unchanged; the first name is written without it.
  const std::vector<InventoryEntry> written = {
      {"P.U.TWidget", "kestril", "class", "1", "P_U_TWidget.htm", "-"},
      {"P.U.a b", "kestril", "leaf", "1", "P_U_a%20b.htm", "-"},
      {"P.\xC3\xA9t\xC3\xA9", "kestril", "container", "1", "P_%C3%A9t%C3%A9.htm", "Shown"},
  };
  std::string bytes = WrittenInventory("my docs", "", written);
  constexpr std::string_view kWrittenHeader =
      "# Sphinx inventory version 2\n# Project: my docs\n# Version: \n"
      "# The remainder of this file is compressed using zlib.\n";
  EXPECT_EQ(bytes.substr(0, kWrittenHeader.size()), kWrittenHeader);
  Parsed parsed = Parse(bytes);
  ASSERT_TRUE(parsed.status.ok()) << parsed.status.message();
  ASSERT_EQ(parsed.entries.size(), written.size());
  for (size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(parsed.entries[i].name, written[i].name);
    EXPECT_EQ(parsed.entries[i].domain, written[i].domain);
    EXPECT_EQ(parsed.entries[i].role, written[i].role);
    EXPECT_EQ(parsed.entries[i].uri, written[i].uri);
    EXPECT_EQ(parsed.entries[i].display_name, written[i].display_name);
  }
}

TEST(InventoryTest, NamesThatCouldBreakALineAreWrittenOnOne) {
  const std::vector<InventoryEntry> written = {
      {"P.two\nlines", "kestril", "leaf", "1", "a.htm", "-"},
      {"P.not\xFFutf8", "kestril", "leaf", "1", "b.htm", "-"},
      {"P.trailing  ", "kestril", "leaf", "1", "c.htm", "-"},
      {" leading", "kestril", "leaf", "1", "d.htm", "-"},  // would not read back: left out
      {"", "kestril", "leaf", "1", "e.htm", "-"},
  };
  // A line break left in the project would push the compression line out of fourth place, and the
  // header would be refused.
  Parsed parsed = Parse(WrittenInventory("p\r\nq", "v\n2", written));
  ASSERT_TRUE(parsed.status.ok()) << parsed.status.message();
  ASSERT_EQ(parsed.entries.size(), 3u);
  EXPECT_EQ(parsed.entries[0].name, "P.two lines");
  EXPECT_EQ(parsed.entries[1].name, "P.not\xEF\xBF\xBDutf8");
  EXPECT_EQ(parsed.entries[2].name, "P.trailing");
}

}  // namespace
}  // namespace kestril
