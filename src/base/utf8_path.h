// Paths held as UTF-8 strings, turned into std::filesystem paths and back.
// A path made from a plain std::string is read in the system's narrow code
// page, which on Windows is not UTF-8: names beyond ASCII would change.
#ifndef KESTRIL_BASE_UTF8_PATH_H_
#define KESTRIL_BASE_UTF8_PATH_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace kestril {

inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8Of(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// With "/" between the names, on every system.
inline std::string GenericUtf8Of(const std::filesystem::path& path) {
  std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace kestril

#endif  // KESTRIL_BASE_UTF8_PATH_H_
