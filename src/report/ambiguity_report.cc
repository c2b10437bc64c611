#include "report/ambiguity_report.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstring>

#include "base/in_order_pipeline.h"
#include "base/utf8.h"
#include "pages/page_index.h"
#include "pages/page_names.h"
#include "report/report_baseline.h"

namespace kestril {

namespace {

// Whether `bytes` go into a JSON string as they are: printable ASCII with
// no quote or backslash, as file names and words almost always are.
// Checked eight bytes at a time: a report names thousands of files.
bool IsPlainJson(std::string_view bytes) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  // The high bit of each byte of `eight` that is below `limit` (at most 0x80).
  auto below = [](uint64_t eight, uint64_t limit) { return (eight - limit * kOnes) & ~eight; };
  size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    uint64_t eight;
    std::memcpy(&eight, bytes.data() + at, 8);
    uint64_t special = eight | below(eight, 0x20) | below(eight ^ (0x7F * kOnes), 1) |
                       below(eight ^ ('"' * kOnes), 1) | below(eight ^ ('\\' * kOnes), 1);
    if (special & kHighs) return false;
  }
  for (; at < bytes.size(); ++at) {
    auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x20 || byte >= 0x7F || byte == '"' || byte == '\\') return false;
  }
  return true;
}

void AppendJsonString(std::string& out, std::string_view bytes) {
  if (IsPlainJson(bytes)) {
    out += '"';
    out += bytes;
    out += '"';
    return;
  }
  std::string text;
  AppendValidUtf8(text, bytes);
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[(c >> 4) & 0xF];
      out += kHex[c & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

// Gathers text and hands it to a file in large pieces.
class PieceWriter {
 public:
  explicit PieceWriter(WritableFile& file) : file_(file) {}

  std::string& text() { return text_; }

  // Hands the text over once there is enough of it; the first failure sticks.
  void Pass() {
    if (text_.size() >= kPiece) Flush();
  }
  Status Finish() {
    Flush();
    return status_;
  }

 private:
  static constexpr size_t kPiece = size_t{256} * 1024;

  void Flush() {
    if (status_.ok() && !text_.empty()) status_ = file_.Append(text_);
    text_.clear();
  }

  WritableFile& file_;
  std::string text_;
  Status status_;
};

void AppendNumber(std::string& out, uint64_t number) {
  char digits[20];
  auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, end);
}

// Writes `number` in decimal at `out` (room for ten digits) and returns its
// end. Most counts are a single digit.
char* WriteDecimal(char* out, uint32_t number) {
  if (number < 10) {
    *out = static_cast<char>('0' + number);
    return out + 1;
  }
  return std::to_chars(out, out + 10, number).ptr;
}

// Appends "[page, count]" for each of `pages`, apart by ", ", put together
// in a buffer first: an entry of a large report has thousands of them.
void AppendPairs(std::string& out, const OccurrenceList& pages) {
  constexpr size_t kPairSize = 2 + 2 * 10 + 4;  // the most a pair and its comma take
  char text[4096];
  char* end = text;
  bool first = true;
  for (const Occurrences& occurrences : pages) {
    if (end + kPairSize > text + sizeof text) {
      out.append(text, end);
      end = text;
    }
    if (!first) {
      *end++ = ',';
      *end++ = ' ';
    }
    first = false;
    *end++ = '[';
    end = WriteDecimal(end, occurrences.page);
    *end++ = ',';
    *end++ = ' ';
    end = WriteDecimal(end, occurrences.count);
    *end++ = ']';
  }
  out.append(text, end);
}

void AppendNumbers(std::string& out, const std::vector<uint32_t>& numbers) {
  out += '[';
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) out += ", ";
    AppendNumber(out, numbers[i]);
  }
  out += ']';
}

}  // namespace

uint32_t AmbiguityReport::AddFile(std::string_view file_name, std::string_view dotted_name,
                                  bool external) {
  uint32_t number = static_cast<uint32_t>(files_.size());
  files_.push_back({name_store_.Store(file_name), name_store_.Store(dotted_name), external});
  if (baseline_) baseline_file_.push_back(baseline_->FileNumber(file_name));
  return number;
}

uint32_t AmbiguityReport::FileNumber(const TFileItem& page, const PageIndex& index) {
  if (file_of_page_.empty()) {
    file_of_page_.assign(index.size(), kNone);
    // Room that is never written to costs nothing; growing would copy
    // every file added so far.
    files_.reserve(files_.size() + index.size());
  }
  uint32_t& number = file_of_page_[page.TreeIndex];
  if (number == kNone) {
    page_file_name_.assign(page.FileName).append(kPageExtension);
    number = AddFile(page_file_name_, index.DottedName(page), false);
  }
  return number;
}

// An entry of another set is told by its link's href, which says which set
// it belongs to.
uint32_t AmbiguityReport::ExternalFileNumber(uint32_t entry) {
  auto [known, added] = file_of_external_.try_emplace(entry, kNone);
  if (added) {
    known->second = AddFile(external_sets_->Href(entry), external_sets_->Name(entry), true);
  }
  return known->second;
}

namespace {

constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;

}  // namespace

uint32_t AmbiguityReport::SetTag(const PageReport::Entry& word) {
  return TagOf((reinterpret_cast<uintptr_t>(word.candidates) ^ word.external) * kMix);
}

void AmbiguityReport::PrefetchSet(const PageReport::Entry& word) const {
  __builtin_prefetch(&address_slots_[SetTag(word) & (address_slots_.size() - 1)]);
}

// Most pages' words meet sets met before, at the same address: a set is
// looked up by what it is only the first time its address is met.
uint32_t AmbiguityReport::SetOf(const PageReport::Entry& word, const PageIndex& index) {
  assert(word.candidates != nullptr);
  uint32_t tag = SetTag(word);
  size_t at = FindTaggedSlot(address_slots_, tag, [&](uint32_t known) {
    return addressed_sets_[known].address == word.candidates &&
           addressed_sets_[known].external == word.external;
  });
  if (address_slots_[at].number != 0) return addressed_sets_[address_slots_[at].number - 1].set;
  uint32_t set = SetOfContent(*word.candidates, word.external, index);
  addressed_sets_.push_back({word.candidates, word.external, set});
  FillTaggedSlot(address_slots_, at, tag, static_cast<uint32_t>(addressed_sets_.size() - 1),
                 addressed_sets_.size());
  return set;
}

uint32_t AmbiguityReport::SetOfContent(const std::vector<uint32_t>& candidates, bool external,
                                       const PageIndex& index) {
  auto [known, added] = set_of_content_[external].try_emplace(candidates, kNone);
  if (!added) return known->second;
  known->second = static_cast<uint32_t>(candidate_sets_.size());
  std::vector<uint32_t> files;
  files.reserve(candidates.size());
  for (uint32_t candidate : candidates) {
    files.push_back(external ? ExternalFileNumber(candidate)
                             : FileNumber(*index.Item(candidate), index));
  }
  if (baseline_) {
    std::vector<uint32_t> in_baseline;
    in_baseline.reserve(files.size());
    for (uint32_t file : files) in_baseline.push_back(baseline_file_[file]);
    std::sort(in_baseline.begin(), in_baseline.end());
    bool all_known = in_baseline.empty() || in_baseline.back() != ReportBaseline::kNone;
    baseline_set_.push_back(all_known ? baseline_->SetNumber(in_baseline) : kNone);
  }
  candidate_sets_.push_back(std::move(files));
  return known->second;
}

uint32_t AmbiguityReport::WordNumber(std::string_view word, uint64_t hash) {
  uint32_t tag = TagOf(hash * kMix);
  size_t at =
      FindTaggedSlot(word_slots_, tag, [&](uint32_t known) { return words_[known] == word; });
  if (word_slots_[at].number != 0) return word_slots_[at].number - 1;
  words_.push_back(name_store_.Store(word));
  auto number = static_cast<uint32_t>(words_.size() - 1);
  FillTaggedSlot(word_slots_, at, tag, number, words_.size());
  return number;
}

uint32_t AmbiguityReport::EntryTag(const PageReport::Entry& word, uint32_t set) {
  return TagOf((word.hash ^ (set * kMix)) * kMix);
}

void AmbiguityReport::PrefetchEntry(uint32_t tag, const PageReport::Entry& word) const {
  const TaggedSlot& slot = entry_slots_[tag & (entry_slots_.size() - 1)];
  if (slot.number != 0) __builtin_prefetch(&entries_[slot.number - 1]);
  __builtin_prefetch(word.word.data());
}

uint32_t AmbiguityReport::EntryOf(const PageReport::Entry& word, uint32_t set, uint32_t tag,
                                  const PageIndex& index) {
  size_t at = FindTaggedSlot(entry_slots_, tag, [&](uint32_t known) {
    const Entry& entry = entries_[known];
    return entry.candidate_set == set && entry.word == word.word;
  });
  if (entry_slots_[at].number != 0) return entry_slots_[at].number - 1;
  Entry entry;
  entry.word_number = WordNumber(word.word, word.hash);
  entry.word = words_[entry.word_number];
  entry.candidate_set = set;
  entry.pages.KeepOnly(page_limit_);
  if (word.linked_to) entry.linked_to = static_cast<int32_t>(FileNumber(*word.linked_to, index));
  if (word.external && word.linked_external != ExternalEntries::kNone) {
    entry.linked_to = static_cast<int32_t>(ExternalFileNumber(word.linked_external));
  }
  auto number = static_cast<uint32_t>(entries_.size());
  entries_.push_back(std::move(entry));
  FillTaggedSlot(entry_slots_, at, tag, number, entries_.size());
  return number;
}

namespace {

// The slot of `numbers` for `key`, made (kNone) if need be.
uint32_t& NumberIn(std::vector<uint32_t>& numbers, uint32_t key, uint32_t none) {
  if (key >= numbers.size()) numbers.resize(std::max<size_t>(key + 1, 2 * numbers.size()), none);
  return numbers[key];
}

}  // namespace

std::vector<uint32_t>* AmbiguityReport::EntriesOfNumbers(uint32_t numbering) {
  if (numbering == PageReport::kNoNumbering) return nullptr;
  if (numbering >= entry_of_number_.size()) entry_of_number_.resize(numbering + 1);
  return &entry_of_number_[numbering];
}

// Most entries of a page were numbered on pages before, and are found by
// their number. The others, a few a page, are each a few reads from memory
// far apart, which are asked for all at once before any is needed.
void AmbiguityReport::FindEntriesOfPage(const TFileItem& page, const PageIndex& index,
                                        const PageReport& page_report, uint32_t* page_file) {
  const std::vector<PageReport::Entry>& words = page_report.entries;
  std::vector<uint32_t>* numbered = EntriesOfNumbers(page_report.numbering);
  auto entry_of_number = [&](size_t i) -> uint32_t* {
    if (!numbered || words[i].number == PageReport::kUnnumbered) return nullptr;
    return &NumberIn(*numbered, words[i].number, kNone);
  };
  entries_of_page_.assign(words.size(), kNone);
  unknown_.clear();
  for (size_t i = 0; i < words.size(); ++i) {
    const uint32_t* known = entry_of_number(i);
    if (known && *known != kNone) {
      entries_of_page_[i] = *known;
    } else {
      PrefetchSet(words[i]);
      unknown_.push_back({static_cast<uint32_t>(i)});
    }
  }
  // The page is numbered after the candidates of its first entry.
  if (!words.empty() && (unknown_.empty() || unknown_[0].word != 0)) {
    *page_file = FileNumber(page, index);
  }
  for (Unknown& unknown : unknown_) {
    // The set is numbered (and its files) before its entry is made.
    unknown.set = SetOf(words[unknown.word], index);
    if (unknown.word == 0) *page_file = FileNumber(page, index);
    unknown.tag = EntryTag(words[unknown.word], unknown.set);
    PrefetchEntry(unknown.tag, words[unknown.word]);
  }
  for (const Unknown& unknown : unknown_) {
    uint32_t* known = entry_of_number(unknown.word);
    // A word may meet its tie again on the page, as an entry of its own.
    if (known && *known != kNone) {
      entries_of_page_[unknown.word] = *known;
      continue;
    }
    uint32_t entry = EntryOf(words[unknown.word], unknown.set, unknown.tag, index);
    entries_of_page_[unknown.word] = entry;
    if (known) *known = entry;
  }
}

bool AmbiguityReport::IsKnown(const Entry& entry, uint32_t page) const {
  uint32_t set = baseline_set_[entry.candidate_set];
  uint32_t baseline_page = baseline_file_[page];
  if (set == kNone || baseline_page == kNone) return false;
  return baseline_->Knows(set, entry.word, baseline_page);
}

void AmbiguityReport::AddPage(const TFileItem& page, const PageIndex& index,
                              const PageReport& page_report) {
  ++counts_.pages;
  counts_.links += page_report.links;
  counts_.external_links += page_report.external_links;
  counts_.ties += page_report.ties;
  counts_.uncertain += page_report.uncertain;
  counts_.ignored += page_report.ignored;
  // In a large report an entry and the end of its list of pages are far
  // apart in memory, and far from the entries before: the page's entries
  // are looked up first and asked for from memory, then their pages added,
  // the end of each list asked for a few entries ahead.
  const std::vector<PageReport::Entry>& words = page_report.entries;
  uint32_t page_file = kNone;
  FindEntriesOfPage(page, index, page_report, &page_file);
  for (uint32_t number : entries_of_page_) __builtin_prefetch(&entries_[number].pages);
  constexpr size_t kAhead = 4;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i + kAhead < words.size()) entries_[entries_of_page_[i + kAhead]].pages.PrefetchEnd();
    Entry& entry = entries_[entries_of_page_[i]];
    Occurrences occurrences{page_file, words[i].occurrences, 0};
    if (baseline_ && !IsKnown(entry, occurrences.page)) {
      occurrences.is_new = 1;
      counts_.new_occurrences += words[i].occurrences;
    }
    entry.occurrences += words[i].occurrences;
    // A word met again on the page after its entry was made.
    if (!entry.pages.AddToLast(occurrences)) entry.pages.push_back(occurrences);
  }
}

namespace {

// Writes `count` items to `file` in order, formatted by format(out, i,
// worker) a run of them at a time on `threads` threads, each run of items
// weighing about kRunWeight together (weight(i) each): the lists of a large
// report take longer to format than the file takes their text. Runs of a
// few hundred kilobytes of text: in smaller ones, handing each run from
// thread to thread costs more than formatting it saves.
template <typename Weight, typename Format>
Status WriteInRuns(WritableFile& file, unsigned threads, size_t count, const Weight& weight,
                   const Format& format) {
  constexpr size_t kRunWeight = 32768;
  std::vector<size_t> run_starts{0};
  size_t weighed = 0;
  for (size_t i = 0; i < count; ++i) {
    weighed += weight(i);
    if (weighed >= kRunWeight && i + 1 < count) {
      run_starts.push_back(i + 1);
      weighed = 0;
    }
  }
  run_starts.push_back(count);
  size_t runs = run_starts.size() - 1;
  threads = std::max(threads, 1u);
  std::vector<std::string> texts(std::min(runs, size_t{2} * threads));
  return InOrderPipeline(runs, threads, texts.size())
      .Run(
          [&](size_t run, unsigned worker) {
            std::string& out = texts[run % texts.size()];
            out.clear();
            for (size_t i = run_starts[run]; i < run_starts[run + 1]; ++i) format(out, i, worker);
          },
          [&](size_t run) { return file.Append(texts[run % texts.size()]); });
}

}  // namespace

Status AmbiguityReport::WriteJson(WritableFile& file, unsigned threads) const {
  assert(page_limit_ == kEveryPage);
  PieceWriter writer(file);
  std::string& out = writer.text();
  out += "{\n  \"kestril_report\": 2,\n  \"source\": ";
  AppendJsonString(out, source_dir_);
  out += ", \"destination\": ";
  AppendJsonString(out, dest_dir_);
  out +=
      uncertain_links_ ? ",\n  \"uncertain_links\": true,\n" : ",\n  \"uncertain_links\": false,\n";
  out.append("  \"pages\": ").append(std::to_string(counts_.pages));
  out.append(", \"links\": ").append(std::to_string(counts_.links));
  if (external_sets_) {
    out.append(", \"external_links\": ").append(std::to_string(counts_.external_links));
  }
  out.append(", \"ties\": ").append(std::to_string(counts_.ties));
  out.append(", \"uncertain\": ").append(std::to_string(counts_.uncertain));
  out.append(", \"ignored\": ").append(std::to_string(counts_.ignored));
  if (baseline_) out.append(", \"new\": ").append(std::to_string(counts_.new_occurrences));
  out.append(",\n  \"unchanged_pages\": ").append(std::to_string(counts_.unchanged_pages));
  out.append(", \"unchanged_files\": ").append(std::to_string(counts_.unchanged_files));
  out += ",\n  \"files\": [";
  RETURN_IF_ERROR(writer.Finish());
  RETURN_IF_ERROR(WriteInRuns(
      file, threads, files_.size(), [](size_t) { return 1; },
      [&](std::string& text, size_t i, unsigned) {
        if (i > 0) text += ", ";
        AppendJsonString(text, files_[i].file_name);
      }));
  out += "],\n  \"candidate_sets\": [";
  for (size_t i = 0; i < candidate_sets_.size(); ++i) {
    if (i > 0) out += ", ";
    AppendNumbers(out, candidate_sets_[i]);
    writer.Pass();
  }
  out += "],\n  \"ambiguous\": [";
  if (entries_.empty()) {
    out += "]\n}\n";
    return writer.Finish();
  }
  out += '\n';
  RETURN_IF_ERROR(writer.Finish());
  std::vector<std::vector<uint32_t>> new_pages(std::max(threads, 1u));
  RETURN_IF_ERROR(WriteInRuns(
      file, threads, entries_.size(), [&](size_t i) { return entries_[i].pages.size() + 1; },
      [&](std::string& text, size_t i, unsigned worker) {
        if (i > 0) text += ",\n";
        AppendEntryJson(text, entries_[i], new_pages[worker]);
      }));
  return file.Append("\n  ]\n}\n");
}

void AmbiguityReport::AppendEntryJson(std::string& out, const Entry& entry,
                                      std::vector<uint32_t>& new_pages) const {
  out += "    {\"word\": ";
  AppendJsonString(out, entry.word);
  out += ", \"candidate_set\": ";
  AppendNumber(out, entry.candidate_set);
  out += ", \"linked_to\": ";
  if (entry.linked_to == Entry::kNotLinked) {
    out += "null";
  } else {
    AppendNumber(out, static_cast<uint64_t>(entry.linked_to));
  }
  out += ", \"pages\": [";
  AppendPairs(out, entry.pages);
  out += ']';
  new_pages.clear();
  if (baseline_) {
    for (const Occurrences& occurrences : entry.pages) {
      if (occurrences.is_new) new_pages.push_back(occurrences.page);
    }
  }
  if (!new_pages.empty()) {
    out += ", \"new_pages\": ";
    AppendNumbers(out, new_pages);
  }
  out += '}';
}

std::string WithSeparators(uint64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

Status AmbiguityGate(const AmbiguityReport& report) {
  const AmbiguityReport::Counts& counts = report.counts();
  uint64_t undecided = counts.ties + counts.uncertain;
  bool fails = report.has_baseline() ? counts.new_occurrences > 0 : undecided > 0;
  if (!fails) return Status::Ok();
  std::string message = WithSeparators(undecided) +
                        (undecided == 1 ? " ambiguous word " : " ambiguous words ") +
                        (counts.uncertain > 0 ? "linked to the first candidate" : "left plain");
  if (report.has_baseline()) {
    message += " (" + WithSeparators(counts.new_occurrences) + " new since the baseline)";
  }
  return Status::Ambiguous(message);
}

}  // namespace kestril
