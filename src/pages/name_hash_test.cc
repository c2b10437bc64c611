#include "pages/name_hash.h"

#include <gtest/gtest.h>

#include <string>

#include "base/ascii_case.h"

namespace kestril {
namespace {

TEST(NameHashTest, IgnoresTheCaseOfAToZAndNothingElse) {
  // Every byte value at every place of names long enough for whole blocks of
  // eight and a partial one: the hash is that of the name folded, and a byte
  // that folding does not turn into the one it replaced changes it.
  for (size_t size : {1, 2, 3, 4, 5, 7, 8, 9, 12, 16, 17}) {
    const std::string plain(size, 'q');
    for (size_t at = 0; at < size; ++at) {
      for (int c = 0; c < 256; ++c) {
        std::string name = plain;
        name[at] = static_cast<char>(c);
        ASSERT_EQ(NameHash(name), NameHash(AsciiUpperCase(name))) << size << " " << at << " " << c;
        bool same_folded = AsciiFold(static_cast<char>(c)) == 'Q';
        ASSERT_EQ(NameHash(name) == NameHash(plain), same_folded) << size << " " << at << " " << c;
      }
    }
  }
}

TEST(NameHashTest, TellsNamesApartThatDifferOnlyInLength) {
  // Zero bytes after a name, or its bytes read twice to fill a block of
  // eight, must not make it another name's.
  using namespace std::string_literals;
  const std::string names[] = {""s,   "\0"s,   "A"s,        "A\0"s,
                               "AA"s, "AAAA"s, "AAAAAAAA"s, "AAAAAAAA\0"s};
  for (const std::string& a : names) {
    for (const std::string& b : names) {
      if (a == b) continue;
      EXPECT_NE(NameHash(a), NameHash(b)) << a.size() << " " << b.size();
    }
  }
}

}  // namespace
}  // namespace kestril
