// Fuzzes turning a page file's bytes into page text: both ways of doing it
// agree, and the text is in CR LF form with nothing from a Ctrl-Z on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pages/page_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string text = kestril::PageTextFromFile(bytes);
  std::string in_place = bytes;
  kestril::ConvertToPageText(in_place);
  if (in_place != text) std::abort();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == 26) std::abort();
    if (c == '\n' && (i == 0 || text[i - 1] != '\r')) std::abort();
    if (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) std::abort();
  }
  if (text.size() > 2 * bytes.size()) std::abort();
  kestril::AncestorNameText(text);
  return 0;
}
