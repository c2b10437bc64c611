#include "pages/name_hash.h"

#include <gtest/gtest.h>

#include <string>

#include "base/ascii_case.h"

namespace kestril {
namespace {

TEST(NameHashTest, IgnoresTheCaseOfAToZ) {
  // Every byte value at every place of names long enough for whole blocks of
  // eight and a partial one: a name hashes as it does folded, and a byte
  // that is no case of the letter it replaced changes the hash.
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

TEST(NameHashTest, InPlaceIsTheHashOfTheNameCutOut) {
  // Every piece of a text of mixed bytes, at its start or not, of every
  // size up to a few blocks of eight: hashing it where it stands gives what
  // hashing a copy of it gives.
  std::string text;
  for (int i = 0; i < 40; ++i) text.push_back("aZ.q_9\xE1\x80{`@"[i % 11]);
  for (size_t from = 0; from <= text.size(); ++from) {
    for (size_t to = from; to <= text.size(); ++to) {
      ASSERT_EQ(NameHashIn(text, from, to), NameHash(text.substr(from, to - from)))
          << from << " " << to;
    }
  }
}

}  // namespace
}  // namespace kestril
