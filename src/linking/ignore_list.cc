/*
 * Turns a list of words into a set of case-folded ones and tells whether a word is among them.
 * ReadIgnoreList fetches the text and hands it to Parse, which checks, trims and stores it line by
 * line. Contains folds its word with the same helper as Parse; were the two to differ, listed
 * words would no longer match.
 */
#include "linking/ignore_list.h"

#include "base/ascii_case.h"
#include "base/utf8.h"

namespace kestril {

namespace {

std::string_view Trimmed(std::string_view line) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  return line;
}

std::string Folded(std::string_view word) {
  std::string folded(word);
  for (char& c : folded) c = static_cast<char>(AsciiFold(c));
  return folded;
}

}  // namespace

Status IgnoreList::Parse(std::string_view text, const std::string& path, IgnoreList* list) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  size_t line_number = 0;
  while (!text.empty()) {
    ++line_number;
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Checked before trimming and skipping, so bad bytes in a comment line fail too. Words from
    // earlier lines stay in the list.
    if (!IsUtf8Text(line)) {
      return Status::IoError("cannot read ignore list '" + path + "': line " +
                             std::to_string(line_number) + " is not UTF-8 text");
    }
    std::string_view word = Trimmed(line);
    if (word.empty() || word.front() == '#') continue;
    // Folding changes bytes one for one, so the size as written is also the stored size.
    list->longest_ = std::max(list->longest_, word.size());
    list->words_.insert(Folded(word));
  }
  return Status::Ok();
}

bool IgnoreList::Contains(std::string_view word) const {
  // Spares folding a copy of a word too long to match.
  if (word.size() > longest_) return false;
  return words_.count(Folded(word)) > 0;
}

Status ReadIgnoreList(FileSystem& fs, const std::string& path, IgnoreList* list) {
  std::string text;
  RETURN_IF_ERROR(fs.ReadInput(path, &text));
  return IgnoreList::Parse(text, path, list);
}

}  // namespace kestril
