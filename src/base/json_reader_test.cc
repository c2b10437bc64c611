/*
 * Checks JsonReader by turning what it reads into a string that a table can hold. ReadBack chooses
 * the read by member name: a number for n, an array of strings and nulls for s, and Skip for the
 * rest. Values are collected as lines, but an error replaces them with the offset where reading
 * stopped, so the table fixes error positions as well as results.
 */
#include "base/json_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestril {
namespace {

// Reads `text` as an object of string arrays and unsigned numbers, skipping
// members of other names; the values read, one a line, or "error at N".
std::string ReadBack(std::string_view text) {
  JsonReader reader(text);
  std::string out;
  bool ok = reader.ReadObject([&](const std::string& name) {
    if (name == "n") {
      uint64_t value = 0;
      if (!reader.ReadUnsigned(&value)) return false;
      out += "n=" + std::to_string(value) + "\n";
      return true;
    }
    if (name == "s") {
      return reader.ReadArray([&] {
        std::string value;
        // Must come before ReadString, which would put the reader in its failed state on a null;
        // ReadNullIf leaves a string unread.
        if (reader.ReadNullIf()) {
          out += "null\n";
          return true;
        }
        if (!reader.ReadString(&value)) return false;
        out += "s=" + value + "\n";
        return true;
      });
    }
    return reader.Skip();
  });
  // AtEnd runs before where() is asked, so for trailing text the offset is that of the first
  // character after the white space: 9 for the case ending in x.
  if (!ok || !reader.AtEnd()) return "error at " + std::to_string(reader.where());
  return out;
}

TEST(JsonReaderTest, ReadsWhatItIsAskedForAndSkipsTheRest) {
  struct Case {
    std::string text;
    std::string read;
  };
  // The offset depends on what was consumed before the refusal. The number above 2^53 starts at 6
  // and fails after its sixteenth digit, at 22, while -1 fails at 6 with its sign unread.
  const Case cases[] = {
      {"{}", ""},
      {" {\n\t\"n\" : 42 }\r\n", "n=42\n"},
      {R"({"s": ["a", "", null, "b"]})", "s=a\ns=\nnull\ns=b\n"},
      {R"({"s": ["\"\\\/\b\f\n\r\t"]})", "s=\"\\/\b\f\n\r\t\n"},
      {R"({"s": ["\u0041\u00e9\u20AC\ud83d\ude00"]})", "s=A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n"},
      // A lone surrogate stands for U+FFFD.
      {R"({"s": ["\ud83dx", "\ude00"]})", "s=\xEF\xBF\xBDx\ns=\xEF\xBF\xBD\n"},
      {R"({"x": {"y": [1, -2.5e+3, true, false, null, {}, []]}, "n": 0})", "n=0\n"},
      {"{\"n\": 9007199254740992}", "n=9007199254740992\n"},
      // Errors, with the offset where reading stopped.
      {"", "error at 0"},
      {"{", "error at 1"},
      {"{\"n\": 1,}", "error at 8"},
      {"{\"n\": 1} x", "error at 9"},
      {"{\"n\": -1}", "error at 6"},
      {"{\"n\": 1.5}", "error at 7"},
      {"{\"n\": 01}", "error at 6"},
      {"{\"n\": 9007199254740993}", "error at 22"},
      {"{\"s\": [\"a\nb\"]}", "error at 10"},
      {"{\"s\": [\"\\x\"]}", "error at 10"},
      {"{\"s\": [\"\\u12G4\"]}", "error at 13"},
      {"{\"s\": [\"open]}", "error at 14"},
      {"{\"x\": tru}", "error at 6"},
      {"{\"x\": [1 2]}", "error at 9"},
      {"{\"x\": -}", "error at 7"},
      {"[1]", "error at 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadBack(c.text), c.read) << c.text;
}

TEST(JsonReaderTest, DeepNestingIsRefusedNotFollowed) {
  std::string deep = "{\"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the offset open.
  EXPECT_EQ(ReadBack(deep).rfind("error at ", 0), 0u);
  std::string shallow = "{\"x\": " + std::string(60, '[') + std::string(60, ']') + "}";
  // The brackets stay within the depth limit, and a skipped member adds no line, so the result is
  // empty.
  EXPECT_EQ(ReadBack(shallow), "");
}

}  // namespace
}  // namespace kestril
