#include "report/ambiguity_report.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/json_reader.h"
#include "memory_file_system.h"
#include "pages/page_index.h"
#include "test_util.h"

namespace kestril {
namespace {

using testing::StringFile;

// The "source" of a JSON report, as written.
std::string SourceAsWritten(const std::string& source) {
  AmbiguityReport report(source, "out/", false);
  StringFile file;
  EXPECT_TRUE(report.WriteJson(file).ok());
  std::string_view text = file.text;
  size_t begin = text.find("\"source\": ") + 10;
  return std::string(text.substr(begin, text.find(", \"destination\"") - begin));
}

// A byte that must be escaped is found wherever it stands among plain ones,
// in the first eight bytes, the next eight or the few after them.
TEST(AmbiguityReportTest, JsonStringsEscapeWhatMustBeWhereverItStands) {
  struct Case {
    std::string byte;
    std::string written;
  };
  const Case cases[] = {
      {"\"", "\\\""},           {"\\", "\\\\"},   {"\x01", "\\u0001"},
      {"\x1f", "\\u001f"},      {"\x7f", "\x7f"}, {"\xc3\xa9", "\xc3\xa9"},
      {"\xff", "\xef\xbf\xbd"}, {" ", " "},       {"~", "~"},
  };
  for (const Case& c : cases) {
    for (size_t at = 0; at <= 19; ++at) {
      std::string plain(19, 'a');
      std::string source = plain.substr(0, at) + c.byte + plain.substr(at);
      std::string written = "\"";
      written.append(plain, 0, at).append(c.written).append(plain, at).append("\"");
      EXPECT_EQ(SourceAsWritten(source), written) << "at " << at;
    }
  }
}

// An entry is told by its word's bytes and by what its candidates are,
// whatever hash the word comes with, wherever its set lies and however the
// page's accounting numbered it: words that share a hash, equal sets at
// addresses of their own, and the numbers of two accountings still make one
// entry for each word with each set, met on the first page and found again
// on every page after.
TEST(AmbiguityReportTest, OneEntryForEachWordWithEachSetWhateverTheHashOrAddress) {
  std::vector<std::string> names{"P"};
  for (int i = 0; i < 400; ++i) names.push_back("P_A" + std::to_string(i));
  PageTree tree = testing::MakeSortedTree(names);
  PageIndex index(tree);
  constexpr size_t kSets = 300;
  // Sets i and kSets + i are equal, at two addresses.
  std::vector<std::unique_ptr<const std::vector<uint32_t>>> sets;
  for (size_t copy = 0; copy < 2; ++copy) {
    for (uint32_t i = 0; i < kSets; ++i) {
      sets.push_back(
          std::make_unique<const std::vector<uint32_t>>(std::vector<uint32_t>{i, i + 1}));
    }
  }
  std::vector<std::string> words(3000);
  // Some share all but their last bytes.
  for (size_t i = 0; i < words.size(); ++i) {
    words[i] = (i % 5 == 0 ? "TCustomPresentationControl.Member" : "Word") + std::to_string(i);
  }
  auto hash_of = [](size_t word) -> uint64_t {
    switch (word % 3) {
      case 0:
        return word * 1000003;
      case 1:
        return 7;  // shared by a third of the words
      default:
        return (word - 1) * 1000003;  // shared with the word before
    }
  };
  // Pages numbered by two accountings, in numbers of their own, and a page
  // numbered by none.
  const uint32_t numbering_of_page[] = {0, 1, 0, PageReport::kNoNumbering};
  AmbiguityReport report("docs/", "out/", false);
  for (int page = 0; page < 4; ++page) {
    PageReport page_report;
    page_report.numbering = numbering_of_page[page];
    for (size_t w = 0; w < words.size(); ++w) {
      for (size_t k = 0; k < 3; ++k) {
        size_t set = (w * 7 + k * 101) % kSets + (page == 1 ? kSets : 0);
        PageReport::Entry& entry = page_report.entries.emplace_back(PageReport::Entry{
            words[w], static_cast<uint32_t>(k + 1), sets[set].get(), nullptr, hash_of(w)});
        if (page_report.numbering == 0) entry.number = static_cast<uint32_t>(w * 3 + k);
        if (page_report.numbering == 1) entry.number = static_cast<uint32_t>(9000 - w * 3 - k);
      }
    }
    report.AddPage(*tree.TreeOrder[page], index, page_report);
  }
  ASSERT_EQ(report.entries().size(), 3 * words.size());
  ASSERT_EQ(report.candidate_sets().size(), kSets);
  EXPECT_EQ(report.word_count(), words.size());
  for (size_t e = 0; e < report.entries().size(); ++e) {
    const AmbiguityReport::Entry& entry = report.entries()[e];
    size_t w = e / 3, k = e % 3;
    EXPECT_EQ(entry.word, words[w]);
    EXPECT_EQ(entry.word_number, w);
    uint32_t first = report.candidate_sets()[entry.candidate_set][0];
    EXPECT_EQ(report.files()[first].file_name,
              std::string(tree.ItemList[(w * 7 + k * 101) % kSets]->FileName) + ".htm");
    EXPECT_EQ(entry.occurrences, 4 * (k + 1)) << entry.word << " " << k;
    EXPECT_EQ(entry.pages.size(), 4u) << entry.word << " " << k;
  }
}

// A file that takes `room` pieces and fails on the next.
class FailingFile : public WritableFile {
 public:
  explicit FailingFile(int room) : room_(room) {}
  Status Append(std::string_view) override {
    return room_-- > 0 ? Status::Ok() : Status::IoError("cannot write 'r.json': disk full");
  }
  Status Flush() override { return Status::Ok(); }
  Status Close() override { return Status::Ok(); }

 private:
  int room_;
};

// Files and entries formatted a run at a time on several threads come out
// as one thread writes them, whatever the number of threads, and a file that
// fails partway fails the report.
TEST(AmbiguityReportTest, JsonOnManyThreadsIsJsonOnOne) {
  std::vector<std::string> names{"P"};
  // More files than one run of them holds.
  for (int i = 0; i < 9000; ++i) names.push_back("P_A" + std::to_string(i));
  PageTree tree = testing::MakeSortedTree(names);
  PageIndex index(tree);
  std::vector<SharedCandidates> sets;
  sets.reserve(40);
  for (int i = 0; i < 40; ++i) {
    sets.push_back(std::make_shared<const std::vector<uint32_t>>(
        std::vector<uint32_t>{static_cast<uint32_t>(i), static_cast<uint32_t>(i + 1)}));
  }
  AmbiguityReport report("docs/", "out/", false);
  std::vector<std::string> words;
  words.reserve(500);
  for (int w = 0; w < 500; ++w) words.push_back("Word" + std::to_string(w));
  for (const TFileItem* page : tree.TreeOrder) {
    PageReport page_report;
    for (uint32_t w = 0; w < 12; ++w) {
      uint32_t word = (w * 7 + page->TreeIndex) % 500;
      page_report.entries.push_back(
          {words[word], 1 + w % 3, sets[(word + page->TreeIndex / 1000) % sets.size()].get()});
    }
    report.AddPage(*page, index, page_report);
  }
  ASSERT_GT(report.entries().size(), 100u);
  StringFile one;
  ASSERT_TRUE(report.WriteJson(one, 1).ok());
  // The runs join into one list of every entry, one a line.
  JsonReader reader(one.text);
  size_t listed = 0, files = 0;
  EXPECT_TRUE(reader.ReadObject([&](const std::string& name) {
    if (name == "files") return reader.ReadArray([&] { return ++files, reader.Skip(); });
    if (name != "ambiguous") return reader.Skip();
    return reader.ReadArray([&] { return ++listed, reader.Skip(); });
  }));
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(listed, report.entries().size());
  EXPECT_EQ(files, report.files().size());
  size_t lines = 0;
  for (size_t at = 0; (at = one.text.find("\n    {\"word\": ", at)) != std::string::npos; ++at) {
    ++lines;
  }
  EXPECT_EQ(lines, report.entries().size());
  for (unsigned threads : {2u, 4u, 16u}) {
    StringFile many;
    ASSERT_TRUE(report.WriteJson(many, threads).ok());
    EXPECT_EQ(many.text, one.text) << threads << " threads";
  }
  for (int room : {0, 1, 3}) {
    FailingFile failing(room);
    EXPECT_EQ(report.WriteJson(failing, 4).message(), "cannot write 'r.json': disk full") << room;
  }
}

}  // namespace
}  // namespace kestril
