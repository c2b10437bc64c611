// Fuzzes reading ignore lists: any bytes either fail as text that is not
// UTF-8 or give a list that holds every word written on its lines, in any
// ASCII letter case.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "linking/ignore_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kestril::IgnoreList list;
  kestril::Status status = kestril::IgnoreList::Parse(text, "fuzz.txt", &list);
  std::string valid;
  kestril::AppendValidUtf8(valid, text);
  if (valid.find('\0') == std::string::npos && !kestril::IsUtf8Text(valid)) std::abort();
  if (!status.ok()) {
    if (kestril::IsUtf8Text(text)) std::abort();  // only text that is not UTF-8 fails
    return 0;
  }
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string word(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Every ASCII white space around a word is trimmed.
    constexpr const char* kBlank = " \t\r\v\f";
    word.erase(word.find_last_not_of(kBlank) + 1);
    size_t start = word.find_first_not_of(kBlank);
    if (start == std::string::npos || word[start] == '#') continue;
    word.erase(0, start);
    std::string upper = word, lower = word;
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    if (!list.Contains(word) || !list.Contains(upper) || !list.Contains(lower)) std::abort();
  }
  return 0;
}
