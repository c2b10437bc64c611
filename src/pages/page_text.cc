#include "pages/page_text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KESTRIL_PAGE_TEXT_SIXTEEN 1
#endif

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

// Where the input ends (at the first Ctrl-Z, or with the bytes) and whether
// the bytes before that are already in CR LF form: each carriage return
// followed by a line feed, each line feed after a carriage return. One pass,
// as every page read goes through it.
struct InputShape {
  size_t size = 0;
  bool crlf = true;
};

// The bytes data[from, size) given whether data[from - 1] is a carriage
// return.
InputShape ShapeOfRest(const char* data, size_t from, size_t size, bool after_return, bool crlf) {
  for (size_t i = from; i < size; ++i) {
    char c = data[i];
    if (c == kCtrlZ) return {i, crlf && !after_return};
    if ((c == '\n') != after_return) crlf = false;
    after_return = c == '\r';
    if (!crlf) {
      const void* stop = std::memchr(data + i, kCtrlZ, size - i);
      return {stop ? static_cast<size_t>(static_cast<const char*>(stop) - data) : size, false};
    }
  }
  return {size, crlf && !after_return};
}

#ifdef KESTRIL_PAGE_TEXT_SIXTEEN
// Whether none of the 32 bytes at `at` is any of the three.
bool NoneOfThree(const char* at, __m128i a, __m128i b, __m128i c) {
  __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
  __m128i any = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(low, a), _mm_cmpeq_epi8(low, b)),
                             _mm_cmpeq_epi8(low, c));
  any =
      _mm_or_si128(any, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(high, a), _mm_cmpeq_epi8(high, b)),
                                     _mm_cmpeq_epi8(high, c)));
  return _mm_movemask_epi8(any) == 0;
}
#endif

InputShape ShapeOf(std::string_view bytes) {
  const char* data = bytes.data();
  size_t i = 0;
  unsigned after_return = 0;  // 1 when the block before ended in a carriage return
#ifdef KESTRIL_PAGE_TEXT_SIXTEEN
  const __m128i returns = _mm_set1_epi8('\r');
  const __m128i feeds = _mm_set1_epi8('\n');
  const __m128i stops = _mm_set1_epi8(kCtrlZ);
  for (; i + 16 <= bytes.size(); i += 16) {
    // Most blocks of a page hold none of the three bytes: thirty-two of them
    // are passed over with one test.
    while (after_return == 0 && i + 32 <= bytes.size() &&
           NoneOfThree(data + i, returns, feeds, stops)) {
      i += 32;
    }
    if (i + 16 > bytes.size()) break;
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    auto r = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, returns)));
    auto f = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, feeds)));
    auto z = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, stops)));
    // Each line feed stands one place after a carriage return: a return
    // just before a Ctrl-Z or at the end asks for a feed that is not there.
    unsigned wanted = (r << 1) | after_return;
    if (z != 0) {
      unsigned before_stop = (z & (0u - z)) - 1;
      bool crlf = (wanted & ((before_stop << 1) | 1)) == (f & before_stop);
      return {i + static_cast<size_t>(std::countr_zero(z)), crlf};
    }
    if ((wanted & 0xFFFF) != f) return ShapeOfRest(data, i, bytes.size(), after_return != 0, false);
    after_return = r >> 15;
  }
#endif
  return ShapeOfRest(data, i, bytes.size(), after_return != 0, true);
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
  InputShape shape = ShapeOf(bytes);
  if (shape.crlf) {
    std::string_view input(bytes.data(), shape.size);
    bool line_end = input.ends_with("\r\n");
    // Nothing was cut at a Ctrl-Z when only the line end is gone.
    bool exactly_text_and_line_end = line_end && shape.size == bytes.size();
    bytes.resize(line_end ? shape.size - 2 : shape.size);
    return exactly_text_and_line_end;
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
