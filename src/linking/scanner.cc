#include "linking/scanner.h"

#include "base/ascii_case.h"
#include "linking/link_markup.h"
#include "linking/words.h"

namespace kestril {

namespace {

// Where `c` first stands in text[from, to), or `to` when it does not.
// Tags are short: a plain loop costs less here than a library call.
size_t FindBefore(std::string_view text, char c, size_t from, size_t to) {
  while (from < to && text[from] != c) ++from;
  return from;
}

bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The ">" that ends the tag starting at `at`, or npos when none does. In an
// element's tag (a letter or "/" after the "<") an attribute value in quotes
// may hold ">": after each "=" outside such a value and optional white space,
// a value that opens with a quote runs to the next same quote. Comments and
// declarations end at their first ">".
size_t FindTagEnd(std::string_view text, size_t at) {
  size_t close = text.find('>', at);
  if (close == std::string_view::npos || (!IsAsciiLetter(text[at + 1]) && text[at + 1] != '/')) {
    return close;
  }
  for (size_t equals = FindBefore(text, '=', at, close); equals < close;
       equals = FindBefore(text, '=', equals + 1, close)) {
    size_t value = equals + 1;
    while (IsHtmlSpace(text[value])) ++value;  // stops at `close` at the latest
    char quote = text[value];
    if (quote != '"' && quote != '\'') continue;
    size_t end_quote = text.find(quote, value + 1);
    if (end_quote == std::string_view::npos) return std::string_view::npos;
    if (end_quote > close) close = text.find('>', end_quote + 1);
    if (close == std::string_view::npos) return close;
    equals = end_quote;
  }
  return close;
}

// The name of a tag "<...>": from its second character to its first space
// or, without a space, to its ">".
std::string_view TagName(std::string_view tag) {
  std::string_view inner = tag.substr(1, tag.size() - 2);
  return inner.substr(0, inner.find(' '));
}

// Where the raw text of a script or style element ends: at the next
// `closing` (such as "</script"), compared in ASCII upper case, or at the end.
size_t FindRawTextEnd(std::string_view text, size_t from, std::string_view closing) {
  for (size_t at = text.find('<', from); at != std::string_view::npos;
       at = text.find('<', at + 1)) {
    if (EqualFolded(text.substr(at, closing.size()), closing)) return at;
  }
  return text.size();
}

class PageScanner {
 public:
  PageScanner(const TFileItem& page, std::string_view source, const PageIndex& index,
              WordResolver& resolver, LinkWriter& links, std::string& out, const WordChecks& checks)
      : page_(page),
        source_(source),
        index_(index),
        resolver_(resolver),
        links_(links),
        out_(out),
        checks_(checks),
        checked_(checks.ignore != nullptr || checks.accounting != nullptr),
        memo_(links.page_words()) {}

  void Run() {
    resolver_.BeginPage(page_);
    memo_.BeginPage();
    size_t at = 0;
    while (at < source_.size()) at = source_[at] == '<' ? Tag(at) : TextRun(at);
  }

 private:
  enum class Mode { kWords, kTitle, kAnchor };

  // Copies the tag at `at` and returns where the next piece starts. A "<"
  // whose tag never ends makes the rest of the page one tag.
  size_t Tag(size_t at) {
    size_t close = FindTagEnd(source_, at);
    if (close == std::string_view::npos) {
      out_.append(source_.substr(at));
      return source_.size();
    }
    std::string_view tag = source_.substr(at, close + 1 - at);
    out_.append(tag);
    std::string_view name = TagName(tag);
    if (mode_ == Mode::kAnchor) {
      // Inside a link only its end changes how text is treated.
      if (EqualFolded(name, "/A")) mode_ = Mode::kWords;
    } else if (EqualFolded(name, "TITLE")) {
      mode_ = Mode::kTitle;
    } else if (EqualFolded(name, "A")) {
      mode_ = Mode::kAnchor;
    } else {
      mode_ = Mode::kWords;
    }
    if (EqualFolded(name, "SCRIPT")) return CopyRawText(close + 1, "</SCRIPT");
    if (EqualFolded(name, "STYLE")) return CopyRawText(close + 1, "</STYLE");
    return close + 1;
  }

  size_t CopyRawText(size_t from, std::string_view closing) {
    size_t end = FindRawTextEnd(source_, from, closing);
    out_.append(source_.substr(from, end - from));
    return end;
  }

  size_t TextRun(size_t at) {
    size_t end = source_.find('<', at);
    if (end == std::string_view::npos) end = source_.size();
    std::string_view run = source_.substr(at, end - at);
    switch (mode_) {
      case Mode::kAnchor:
        out_.append(run);
        break;
      case Mode::kTitle:
        AppendHtmlEscaped(out_, index_.DottedName(page_));
        break;
      case Mode::kWords:
        // The checks cost nothing when none is asked for.
        if (checked_) [[unlikely]] {
          Words<true>(at, end);
        } else {
          Words<false>(at, end);
        }
        break;
    }
    return end;
  }

  // Next word, resolve, write: the text between links is copied in one piece.
  // A word met before on the page is written as it was then: its link is
  // copied from where it was first written.
  template <bool kChecked>
  void Words(size_t from, size_t end) {
    size_t copied = from;  // text before this is already in out_
    ScannedWord word;
    for (size_t at = from; NextWord(source_, at, end, word);) {
      if (!resolver_.MayName(word.last_hash) || IsCharacterReference(word.start, at, end)) continue;
      bool fresh;
      PageWordMemo::Outcome& outcome = memo_.Find(word.core, WordKey(word), fresh);
      bool links = outcome.link_size != 0;
      if (fresh) {
        links = Resolve<kChecked>(word, outcome);
      } else if constexpr (kChecked) {
        Account(outcome, nullptr);
      }
      if (!links) continue;
      out_.append(source_.substr(copied, word.start - copied));
      if (fresh) {
        outcome.link_begin = out_.size();
        Link(outcome, word.core);
        outcome.link_size = static_cast<uint32_t>(out_.size() - outcome.link_begin);
      } else {
        AppendWrittenBefore(outcome.link_begin, outcome.link_size);
      }
      copied = word.start + word.core.size();
    }
    out_.append(source_.substr(copied, end - copied));
  }

  // Resolves a word new on the page into its blank `outcome`, and counts it;
  // true when it links.
  template <bool kChecked>
  bool Resolve(const ScannedWord& word, PageWordMemo::Outcome& outcome) {
    outcome.resolution = resolver_.Resolve(word);
    if constexpr (kChecked) {
      outcome.ignored =
          outcome.resolution.names_page && checks_.ignore && checks_.ignore->Contains(word.core);
      Account(outcome, &word);
    }
    return !outcome.ignored && (outcome.resolution.target != nullptr ||
                                outcome.resolution.external != ExternalSets::kNone);
  }

  void Link(const PageWordMemo::Outcome& outcome, std::string_view text) {
    if (outcome.resolution.target) {
      links_.Append(out_, *outcome.resolution.target, text);
    } else {
      links_.AppendExternal(out_, outcome.resolution.external, text);
    }
  }

  // Appends again the `size` bytes of out_ at `begin`, with room made first
  // so that they stay where they are while they are copied.
  void AppendWrittenBefore(size_t begin, size_t size) {
    if (out_.capacity() - out_.size() < size) out_.reserve(2 * out_.capacity() + size);
    out_.append(out_.data() + begin, size);
  }

  // Counts one occurrence of a word for the report; `word` describes it when
  // it is new on the page.
  void Account(PageWordMemo::Outcome& outcome, const ScannedWord* word) {
    PageAccounting* accounting = checks_.accounting;
    if (!accounting || !outcome.resolution.names_page) return;
    if (outcome.ignored) {
      accounting->CountIgnored();
      return;
    }
    const Resolution& resolution = outcome.resolution;
    if (outcome.report_entry != PageWordMemo::kNoEntry) {
      accounting->CountAgain(outcome.report_entry, resolution.target != nullptr ||
                                                       resolution.external != ExternalSets::kNone);
      return;
    }
    PageReport::Entry* fresh =
        resolution.names_external
            ? accounting->CountExternal(outcome.word, outcome.hash, resolution.external,
                                        resolution.tied, &outcome.report_entry)
            : accounting->Count(outcome.word, outcome.hash, resolution.target, resolution.tied,
                                &outcome.report_entry);
    // A word met before on the page has its entry already.
    if (fresh) accounting->SetCandidates(fresh, resolver_.TiedCandidates(*word));
  }

  // "&name;" is a character reference, never a word to link.
  bool IsCharacterReference(size_t start, size_t stop, size_t end) const {
    return start > 0 && source_[start - 1] == '&' && stop < end && source_[stop] == ';';
  }

  const TFileItem& page_;
  std::string_view source_;
  const PageIndex& index_;
  WordResolver& resolver_;
  LinkWriter& links_;
  std::string& out_;
  const WordChecks& checks_;
  const bool checked_;
  PageWordMemo& memo_;
  Mode mode_ = Mode::kWords;
};

}  // namespace

void ParsePage(const TFileItem& page, std::string_view source, const PageIndex& index,
               WordResolver& resolver, LinkWriter& links, std::string& out,
               const WordChecks& checks) {
  PageScanner(page, source, index, resolver, links, out, checks).Run();
}

}  // namespace kestril
