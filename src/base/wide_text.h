// Text as the wide-character Win32 API takes it (UTF-16 in wchar_t) and as
// the rest of kestril keeps it (UTF-8). Windows only.
#ifndef KESTRIL_BASE_WIDE_TEXT_H_
#define KESTRIL_BASE_WIDE_TEXT_H_

#include <string>
#include <string_view>

#include "base/utf16.h"

namespace kestril {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide text is UTF-16 on Windows");

inline std::wstring Wide(std::string_view utf8) {
  std::u16string wide = Utf8ToUtf16(utf8);
  return std::wstring(wide.begin(), wide.end());
}

inline std::string Narrow(const wchar_t* text, size_t length) {
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

}  // namespace kestril

#endif  // KESTRIL_BASE_WIDE_TEXT_H_
