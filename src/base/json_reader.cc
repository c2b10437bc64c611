/*
 * Reads JSON in one forward pass, moving a single offset, at_, through the text. Peek skips white
 * space and shows the next character; Expect and Literal consume what they match. ReadObject and
 * ReadArray deal with the punctuation and hand each value to a callback, which must read it
 * through the same reader. A mismatch goes through Fail, and failed_ is never cleared, so a
 * failure inside a callback also ends the containers around it. Skip walks values of any kind with
 * these same functions.
 */
#include "base/json_reader.h"

namespace kestril {

namespace {

// Each level of nesting takes stack for SkipValue, the container reader and its callback, so
// without a limit the text would decide how much stack is used.
constexpr int kMaxDepth = 64;

// Expects a code point of at most 0x10FFFF that is no surrogate; ReadString replaces lone ones
// first. U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
void AppendUtf8(std::string& out, uint32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Moves at_ even when the caller then consumes nothing. A zero byte in the text looks the same as
// the end, which is why Expect and AtEnd also compare at_ with the size.
char JsonReader::Peek() {
  while (at_ < text_.size() &&
         (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
    ++at_;
  }
  return at_ < text_.size() ? text_[at_] : '\0';
}

bool JsonReader::Expect(char c) {
  if (failed_ || Peek() != c || at_ >= text_.size()) return Fail();
  ++at_;
  return true;
}

bool JsonReader::Literal(std::string_view word) {
  Peek();
  // substr stops at the end of the text, so a word cut short just compares unequal. On a mismatch
  // at_ stays at the start of the word.
  if (failed_ || text_.substr(at_, word.size()) != word) return Fail();
  at_ += word.size();
  return true;
}

bool JsonReader::ReadObject(const std::function<bool(const std::string& name)>& member) {
  if (!Expect('{')) return false;
  // The empty object is settled here because the loop demands a name after each comma; that makes
  // a trailing comma an error.
  if (Peek() == '}') return Expect('}');
  for (;;) {
    std::string name;
    // A callback may return true although a read inside it failed, so failed_ is tested as well.
    // Fail also makes the callback's own refusal stick.
    if (!ReadString(&name) || !Expect(':') || !member(name) || failed_) return Fail();
    char next = Peek();
    if (next == '}') return Expect('}');
    if (!Expect(',')) return false;
  }
}

bool JsonReader::ReadArray(const std::function<bool()>& item) {
  if (!Expect('[')) return false;
  if (Peek() == ']') return Expect(']');
  for (;;) {
    if (!item() || failed_) return Fail();
    char next = Peek();
    if (next == ']') return Expect(']');
    if (!Expect(',')) return false;
  }
}

bool JsonReader::ReadHex4(uint32_t* value) {
  // Checked once for all four digits, so the loop can index without a test. A bad digit has
  // already been passed when the loop fails, so where() is one beyond it.
  if (at_ + 4 > text_.size()) return Fail();
  *value = 0;
  for (int i = 0; i < 4; ++i) {
    char c = text_[at_++];
    uint32_t digit;
    if (IsDigit(c)) {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return Fail();
    }
    *value = *value * 16 + digit;
  }
  return true;
}

bool JsonReader::ReadString(std::string* value) {
  if (!Expect('"')) return false;
  // Cleared only once the opening quote is found; a failure after that leaves the part decoded so
  // far.
  value->clear();
  while (at_ < text_.size()) {
    char c = text_[at_++];
    if (c == '"') return true;
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 text
    // would be refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20) return Fail();
    if (c != '\\') {
      *value += c;
      continue;
    }
    if (at_ >= text_.size()) return Fail();
    char escape = text_[at_++];
    switch (escape) {
      case '"':
      case '\\':
      case '/':
        *value += escape;
        break;
      case 'b':
        *value += '\b';
        break;
      case 'f':
        *value += '\f';
        break;
      case 'n':
        *value += '\n';
        break;
      case 'r':
        *value += '\r';
        break;
      case 't':
        *value += '\t';
        break;
      case 'u': {
        uint32_t unit;
        if (!ReadHex4(&unit)) return false;
        // A high surrogate followed by a low one is one code point; alone,
        // either stands for U+FFFD.
        if (unit >= 0xD800 && unit < 0xDC00 && text_.substr(at_, 2) == "\\u") {
          size_t back = at_;
          at_ += 2;
          uint32_t low;
          if (!ReadHex4(&low)) return false;
          if (low >= 0xDC00 && low < 0xE000) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          } else {
            at_ = back;
            unit = 0xFFFD;
          }
        } else if (unit >= 0xD800 && unit < 0xE000) {
          unit = 0xFFFD;
        }
        AppendUtf8(*value, unit);
        break;
      }
      default:
        return Fail();
    }
  }
  // The text ended before the closing quote.
  return Fail();
}

bool JsonReader::ReadUnsigned(uint64_t* value) {
  if (failed_ || !IsDigit(Peek())) return Fail();
  // A zero may stand alone but not lead other digits.
  if (text_[at_] == '0' && at_ + 1 < text_.size() && IsDigit(text_[at_ + 1])) return Fail();
  *value = 0;
  while (at_ < text_.size() && IsDigit(text_[at_])) {
    *value = *value * 10 + static_cast<uint64_t>(text_[at_++] - '0');
    // Testing after every digit keeps the value at 2^53 or less before the next multiplication by
    // ten, so 64 bits cannot overflow.
    if (*value > (uint64_t{1} << 53)) return Fail();
  }
  if (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E')) {
    return Fail();
  }
  return true;
}

// Anything that does not start with t is tried as false, and Literal refuses it if it is not. The
// value is written even when the read fails.
bool JsonReader::ReadBool(bool* value) {
  *value = Peek() == 't';
  return Literal(*value ? "true" : "false");
}

bool JsonReader::ReadNullIf() {
  // Returns without calling Fail, so the caller can go on to read the value as another kind.
  if (failed_ || Peek() != 'n') return false;
  return Literal("null");
}

bool JsonReader::Skip() { return SkipValue(0); }

bool JsonReader::SkipValue(int depth) {
  // depth counts the containers around the value: at 64 it is still read, at 65 it fails.
  if (depth > kMaxDepth) return Fail();
  switch (Peek()) {
    case '{':
      return ReadObject([&](const std::string&) { return SkipValue(depth + 1); });
    case '[':
      return ReadArray([&] { return SkipValue(depth + 1); });
    case '"': {
      // Decoded and dropped, so a bad escape is an error in a skipped string too.
      std::string ignored;
      return ReadString(&ignored);
    }
    case 't':
      return Literal("true");
    case 'f':
      return Literal("false");
    case 'n':
      return Literal("null");
    default:
      break;
  }
  // A number: sign, digits, fraction, exponent.
  size_t start = at_;
  if (at_ < text_.size() && text_[at_] == '-') ++at_;
  size_t digits = at_;
  while (at_ < text_.size() && IsDigit(text_[at_])) ++at_;
  if (at_ == digits) return Fail();
  if (at_ < text_.size() && text_[at_] == '.') {
    // Marks where the fraction's digits begin. If at_ has not moved from there, as in "1.", the
    // number is refused; the exponent is checked the same way.
    size_t fraction = ++at_;
    while (at_ < text_.size() && IsDigit(text_[at_])) ++at_;
    if (at_ == fraction) return Fail();
  }
  if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
    ++at_;
    if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
    size_t exponent = at_;
    while (at_ < text_.size() && IsDigit(text_[at_])) ++at_;
    if (at_ == exponent) return Fail();
  }
  return at_ > start;
}

bool JsonReader::AtEnd() { return !failed_ && Peek() == '\0' && at_ == text_.size(); }

}  // namespace kestril
