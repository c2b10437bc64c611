// A small reader of JSON text: as much of the format as reading back
// kestril's own reports needs, with every other value skipped whole.
#ifndef KESTRIL_BASE_JSON_READER_H_
#define KESTRIL_BASE_JSON_READER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kestril {

// Reads values one after the other from the start of a text. Each function
// returns false when the text there is not what it reads, and the reader
// then stays failed; where() tells the byte offset it stopped at.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  // An object: `member` is called with each name and must read its value.
  bool ReadObject(const std::function<bool(const std::string& name)>& member);
  // An array: `item` is called for each element and must read it.
  bool ReadArray(const std::function<bool()>& item);
  // A string, its escapes decoded into UTF-8.
  bool ReadString(std::string* value);
  // A whole number from 0 to 2^53, without a fraction or an exponent.
  bool ReadUnsigned(uint64_t* value);
  bool ReadBool(bool* value);
  // True, and the null read, when the next value is null.
  bool ReadNullIf();
  // Any one value, of any kind, nested at most 64 deep.
  bool Skip();
  // True when only white space is left.
  bool AtEnd();

  size_t where() const { return at_; }

 private:
  bool SkipValue(int depth);
  bool Literal(std::string_view word);
  bool Expect(char c);
  bool ReadHex4(uint32_t* value);
  char Peek();  // the next character after white space, or '\0' at the end
  bool Fail() {
    failed_ = true;
    return false;
  }

  std::string_view text_;
  size_t at_ = 0;
  bool failed_ = false;
};

}  // namespace kestril

#endif  // KESTRIL_BASE_JSON_READER_H_
