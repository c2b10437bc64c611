#include "pages/page_text.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace kestril {

namespace {

constexpr char kCtrlZ = 26;

std::string_view UpToCtrlZ(std::string_view bytes) {
  const void* stop = std::memchr(bytes.data(), kCtrlZ, bytes.size());
  if (stop == nullptr) return bytes;
  return bytes.substr(0, static_cast<size_t>(static_cast<const char*>(stop) - bytes.data()));
}

// The line feed that ends the input closes the last line and is not kept.
std::string_view WithoutFinalLineFeed(std::string_view input) {
  if (!input.empty() && input.back() == '\n') input.remove_suffix(1);
  return input;
}

// True when every line feed has a carriage return before it and no carriage
// return stands alone: the text is already in its final form. As many CRs as
// LFs, each LF preceded by one, leaves no CR alone.
bool IsCrLfText(std::string_view text) {
  size_t returns = static_cast<size_t>(std::count(text.begin(), text.end(), '\r'));
  size_t feeds = 0;
  for (const char *at = text.data(), *end = text.data() + text.size();
       (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at))));
       ++at) {
    if (at == text.data() || at[-1] != '\r') return false;
    ++feeds;
  }
  return returns == feeds;
}

// Appends `line` without the carriage returns that stand in it.
void AppendWithoutReturns(std::string& text, std::string_view line) {
  for (;;) {
    size_t cr = line.find('\r');
    text.append(line.substr(0, cr));
    if (cr == std::string_view::npos) return;
    line.remove_prefix(cr + 1);
  }
}

}  // namespace

std::string PageTextFromFile(std::string_view bytes) {
  std::string_view input = WithoutFinalLineFeed(UpToCtrlZ(bytes));
  size_t line_feeds = static_cast<size_t>(std::count(input.begin(), input.end(), '\n'));
  std::string text;
  text.reserve(input.size() + line_feeds);
  // A line at a time, and within it the stretches between carriage returns.
  const char* end = input.data() + input.size();
  for (const char* line = input.data(); line <= end;) {
    const void* feed = std::memchr(line, '\n', static_cast<size_t>(end - line));
    const char* line_end = feed ? static_cast<const char*>(feed) : end;
    AppendWithoutReturns(text, std::string_view(line, static_cast<size_t>(line_end - line)));
    if (line_end == end) break;
    text.append("\r\n");
    line = line_end + 1;
  }
  return text;
}

bool ConvertToPageText(std::string& bytes) {
  const size_t size = bytes.size();
  std::string_view input = UpToCtrlZ(bytes);
  bool line_end = input.size() >= 2 && input.substr(input.size() - 2) == "\r\n";
  if (line_end) input.remove_suffix(2);
  if (IsCrLfText(input)) {
    bytes.resize(input.size());
    // Nothing was cut at a Ctrl-Z when only the line end is gone.
    return line_end && input.size() + 2 == size;
  }
  bytes = PageTextFromFile(bytes);
  return false;
}

std::optional<std::string_view> AncestorNameText(std::string_view page_text) {
  static const std::boyer_moore_horspool_searcher searcher(kClassHierarchyMarker.begin(),
                                                           kClassHierarchyMarker.end());
  auto found = std::search(page_text.begin(), page_text.end(), searcher);
  if (found == page_text.end()) return std::nullopt;
  size_t start = static_cast<size_t>(found - page_text.begin()) + kClassHierarchyMarker.size();
  size_t end = page_text.find('<', start);
  if (end == std::string_view::npos) return std::string_view();
  return page_text.substr(start, end - start);
}

}  // namespace kestril
