#include "linking/scanner.h"

#include <array>
#include <span>

#include "base/ascii_case.h"
#include "linking/link_markup.h"
#include "linking/qualified_links.h"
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
    // Pages of a set are alike: one whose predecessor met many qualified
    // words likely meets them too.
    QualifiedLinks& kept = links_.qualified_links();
    ahead_ = kept.Busy();
    kept.BeginPage();
    size_t at = 0;
    while (at < source_.size()) at = source_[at] == '<' ? Tag(at) : TextRun(at);
    if (checked_) AccountMetAgain(memo_.outcomes());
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
          ahead_ ? WordsAhead<true>(at, end) : Words<true>(at, end);
        } else {
          ahead_ ? WordsAhead<false>(at, end) : Words<false>(at, end);
        }
        break;
    }
    return end;
  }

  // A word that may name a page, and the hash its page's memo and the kept
  // qualified words know it by.
  struct Candidate {
    ScannedWord word;
    uint64_t key = 0;
  };
  // How many candidates are found before the first of them is written: what
  // a qualified word needs from memory is asked for early, and arrives while
  // the words before it are written. Its slot is asked for when it is found,
  // and the kept word the slot names kWordAhead words before it is written,
  // once the slot is at hand.
  static constexpr size_t kAhead = 8;
  static constexpr size_t kWordAhead = 3;

  // Next word, resolve, write: the text between links is copied in one piece.
  // A word met before on the page is written as it was then: its link is
  // copied from where it was first written.
  template <bool kChecked>
  void Words(size_t from, size_t end) {
    size_t copied = from;  // text before this is already in out_
    Candidate next;
    for (size_t at = from; NextCandidate(at, end, next);) {
      copied = Write<kChecked>(next.word, next.key, copied);
    }
    out_.append(source_.substr(copied, end - copied));
  }

  // Words as Words writes them, for pages with many qualified words: a few
  // are found ahead of the one written, and what each needs from memory is
  // asked for early, to arrive while the words before it are written.
  template <bool kChecked>
  void WordsAhead(size_t from, size_t end) {
    size_t copied = from;
    size_t at = from;
    std::array<Candidate, kAhead> ahead;
    size_t first = 0;  // ahead[first % kAhead] is written next
    size_t found = 0;  // candidates found so far
    const QualifiedLinks& kept = links_.qualified_links();
    for (; found < kAhead && NextCandidate(at, end, ahead[found]); ++found) {
      if (IsQualified(ahead[found].word)) kept.PrefetchSlot(ahead[found].key);
    }
    for (; first < found; ++first) {
      const Candidate& next = ahead[(first + kWordAhead) % kAhead];
      if (first + kWordAhead < found && IsQualified(next.word)) kept.PrefetchWord(next.key);
      Candidate& written = ahead[first % kAhead];
      copied = Write<kChecked>(written.word, written.key, copied);
      if (NextCandidate(at, end, written)) {
        ++found;
        if (IsQualified(written.word)) kept.PrefetchSlot(written.key);
      }
    }
    out_.append(source_.substr(copied, end - copied));
  }

  // Finds the next word of source_[at, end) that may name a page.
  [[gnu::always_inline]] bool NextCandidate(size_t& at, size_t end, Candidate& candidate) const {
    // Copies of its own, which stay in registers while most words are
    // passed over.
    ScannedWord word;
    size_t next = at;
    std::string_view source = source_;
    bool found = false;
    while (NextWord(source, next, end, word)) {
      if (!resolver_.MayName(word.last_hash) || IsCharacterReference(word.start, next, end)) {
        continue;
      }
      candidate.word = word;
      candidate.key = WordKey(word);
      found = true;
      break;
    }
    at = next;
    return found;
  }

  // Writes the text from `copied` up to the word and the word as it
  // resolves; returns where the text not yet written starts.
  template <bool kChecked>
  [[gnu::always_inline]] size_t Write(const ScannedWord& word, uint64_t key, size_t copied) {
    bool fresh;
    PageWordMemo::Outcome* found;
    if constexpr (kChecked) {
      found = &memo_.Find(
          word.core, key, fresh,
          [this](std::span<PageWordMemo::Outcome> forgotten) { AccountMetAgain(forgotten); });
    } else {
      found = &memo_.Find(word.core, key, fresh);
    }
    PageWordMemo::Outcome& outcome = *found;
    bool links = outcome.link_size != 0;
    if (fresh) {
      links = Resolve<kChecked>(word, key, outcome);
    } else if constexpr (kChecked) {
      // Counted with the others once the page is done: most occurrences
      // are of words met before, and counting each would cost more.
      ++outcome.met_again;
    }
    if (!links) return copied;
    out_.append(source_.substr(copied, word.start - copied));
    if (fresh) {
      outcome.link_begin = out_.size();
      Link(outcome, word.core);
      outcome.link_size = static_cast<uint32_t>(out_.size() - outcome.link_begin);
    } else {
      AppendWrittenBefore(outcome.link_begin, outcome.link_size);
    }
    return word.start + word.core.size();
  }

  // Resolves a word new on the page into its blank `outcome`, and counts it;
  // true when it links.
  template <bool kChecked>
  bool Resolve(const ScannedWord& word, uint64_t key, PageWordMemo::Outcome& outcome) {
    fresh_head_ = {};
    fresh_kept_ = QualifiedLinks::kNone;
    fresh_accounted_ = QualifiedLinks::kNone;
    outcome.resolution = IsQualified(word) ? ResolveQualified(word, key) : resolver_.Resolve(word);
    if constexpr (kChecked) {
      outcome.ignored =
          outcome.resolution.names_page && checks_.ignore && checks_.ignore->Contains(word.core);
      if (checks_.accounting && outcome.resolution.names_page) AccountFirst(outcome, word);
    }
    return !outcome.ignored && (outcome.resolution.target != nullptr ||
                                outcome.resolution.external != ExternalSets::kNone);
  }

  // Resolves a qualified word as it did on an earlier page, or resolves it
  // and keeps what it became for later pages. Leaves the opening tag of its
  // link, if any, in fresh_head_.
  Resolution ResolveQualified(const ScannedWord& word, uint64_t key) {
    QualifiedLinks& kept = links_.qualified_links();
    QualifiedLinks::Link link;
    if (kept.Find(word.core, key, link, fresh_kept_)) {
      if (resolver_.IsOwnName(link.run)) return {};
      fresh_head_ = link.head;
      fresh_accounted_ = link.accounted;
      return {link.target, true, link.tied};
    }
    Resolution resolution = resolver_.Resolve(word);
    const NameRun* run = resolver_.last_run();
    // Only a choice among pages here is the same on every page.
    if (run == nullptr || !resolution.names_page) return resolution;
    head_.clear();
    if (resolution.target) links_.AppendHead(head_, *resolution.target);
    fresh_kept_ = kept.Keep(word.core, key, {run, resolution.target, resolution.tied, head_});
    fresh_head_ = head_;
    return resolution;
  }

  void Link(const PageWordMemo::Outcome& outcome, std::string_view text) {
    if (!fresh_head_.empty()) {
      AppendLink(out_, fresh_head_, text);
      fresh_head_ = {};
    } else if (outcome.resolution.target) {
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

  // Counts the occurrences of words met again on the page since they were
  // last counted, each as the word's first occurrence was counted.
  void AccountMetAgain(std::span<PageWordMemo::Outcome> outcomes) {
    PageAccounting* accounting = checks_.accounting;
    if (!accounting) return;
    for (PageWordMemo::Outcome& outcome : outcomes) {
      uint32_t times = outcome.met_again;
      if (times == 0) continue;
      outcome.met_again = 0;
      const Resolution& resolution = outcome.resolution;
      if (!resolution.names_page) continue;
      if (outcome.ignored) {
        accounting->CountIgnored(times);
      } else if (outcome.report_entry != PageWordMemo::kNoEntry) {
        accounting->CountAgain(
            outcome.report_entry,
            resolution.target != nullptr || resolution.external != ExternalSets::kNone, times);
      } else {
        // A tied word has its entry from its first occurrence on.
        accounting->CountAgainUntied(resolution.names_external,
                                     resolution.names_external
                                         ? resolution.external != ExternalSets::kNone
                                         : resolution.target != nullptr,
                                     times);
      }
    }
  }

  // Counts the first occurrence of a word that names a page.
  [[gnu::noinline]] void AccountFirst(PageWordMemo::Outcome& outcome, const ScannedWord& word) {
    PageAccounting* accounting = checks_.accounting;
    if (outcome.ignored) {
      accounting->CountIgnored(1);
      return;
    }
    const Resolution& resolution = outcome.resolution;
    PageReport::Entry* fresh =
        resolution.names_external
            ? accounting->CountExternal(outcome.word, resolution.external, resolution.tied,
                                        &outcome.report_entry)
            : accounting->Count(outcome.word, resolution.target, resolution.tied,
                                &outcome.report_entry);
    if (!fresh) return;
    if (fresh_kept_ == QualifiedLinks::kNone) {
      accounting->SetCandidates(fresh, outcome.hash, resolver_.TiedCandidates(word));
      return;
    }
    // A qualified word meets the same tie on every page, and this thread
    // counts every page with the same accounting: what the word was counted
    // as is kept with what it became, for the pages after.
    if (fresh_accounted_ != QualifiedLinks::kNone) {
      accounting->NumberAs(fresh, fresh_accounted_);
      return;
    }
    // The word was found or kept just now, so SetAccounted finds it.
    uint32_t number =
        accounting->SetCandidates(fresh, outcome.hash, resolver_.TiedCandidates(word));
    links_.qualified_links().SetAccounted(fresh_kept_, number);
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
  bool ahead_ = false;                           // words are found ahead of the one written
  std::string_view fresh_head_;                  // the link head ResolveQualified found, until Link
  uint32_t fresh_kept_ = QualifiedLinks::kNone;  // the kept word it was, if any
  uint32_t fresh_accounted_ = QualifiedLinks::kNone;  // what the kept word was counted as
  std::string head_;                                  // the link head ResolveQualified built
};

}  // namespace

void ParsePage(const TFileItem& page, std::string_view source, const PageIndex& index,
               WordResolver& resolver, LinkWriter& links, std::string& out,
               const WordChecks& checks) {
  PageScanner(page, source, index, resolver, links, out, checks).Run();
}

}  // namespace kestril
