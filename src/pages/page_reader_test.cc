#include "pages/page_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iterator>
#include <optional>
#include <string>

#include "memory_file_system.h"
#include "pages/page_text.h"

namespace kestril {
namespace {

using testing::MemoryFileSystem;

constexpr char kDir[] = "/docs/";

FileList Names(size_t count) {
  FileList files;
  for (size_t i = 0; i < count; ++i) files.push_back("P_" + std::to_string(i));
  return files;
}

// Every needed entry is read into page text whatever the number of threads;
// the first failure in FileList order is the one reported, even when a later
// entry fails too or fails first; entries past the limit never count.
TEST(PageFileReaderTest, ReadsInFileListOrderAndReportsTheFirstFailure) {
  struct Case {
    std::vector<size_t> failing;
    size_t limit;
    size_t expected_failure;
  };
  const Case cases[] = {
      {{}, 100, 100}, {{37, 90}, 100, 37}, {{90, 37}, 100, 37}, {{60}, 50, 50}, {{0}, 1, 0},
  };
  FileList files = Names(100);
  for (unsigned threads : {1u, 2u, 4u}) {
    for (const Case& c : cases) {
      MemoryFileSystem fs;
      for (size_t i = 0; i < files.size(); ++i) {
        fs.AddFile(kDir + files[i] + ".htm", "line " + std::to_string(i) + "\nnext\n");
      }
      for (size_t i : c.failing) fs.FailOn(kDir + files[i] + ".htm", EACCES);
      PageFileReader reader(fs, kDir, files, threads);
      reader.Limit(c.limit);
      ASSERT_EQ(reader.Finish(), c.expected_failure) << threads;
      for (size_t i = 0; i < c.expected_failure; ++i) {
        ASSERT_EQ(reader.text(i), "line " + std::to_string(i) + "\r\nnext") << i;
        EXPECT_EQ(reader.permissions(i), 0644u);
      }
      if (c.expected_failure < c.limit) {
        EXPECT_NE(reader.failure().message().find(files[c.expected_failure] + ".htm"),
                  std::string::npos)
            << reader.failure().message();
      }
    }
  }
}

// The base class name is looked for in the page text, whose line ends are
// CR LF whatever the file held, as the tree is built from it later.
TEST(PageFileReaderTest, FindsEachPagesBaseClassNameInItsText) {
  std::string marker(kClassHierarchyMarker);
  std::string lf_marker;
  for (char c : marker) {
    if (c != '\r') lf_marker += c;
  }
  struct Case {
    std::string contents;
    std::optional<std::string_view> name;
  };
  const Case cases[] = {
      {"<p>" + marker + "TBase</td>\r\n", "TBase"},
      {"<p>" + lf_marker + "U.TBase</td>\n", "U.TBase"},
      {"<p>" + marker + "TBase", ""},
      {"<p>no marker</p>\r\n", std::nullopt},
  };
  FileList files = Names(std::size(cases));
  MemoryFileSystem fs;
  for (size_t i = 0; i < files.size(); ++i) fs.AddFile(kDir + files[i] + ".htm", cases[i].contents);
  for (unsigned threads : {1u, 2u}) {
    PageFileReader reader(fs, kDir, files, threads);
    ASSERT_EQ(reader.Finish(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(reader.ancestor_text(i), cases[i].name) << i << " " << threads;
      if (reader.ancestor_text(i) && !reader.ancestor_text(i)->empty()) {
        // A view into the page's own text, which lives as long as the texts.
        std::string_view text = reader.text(i);
        EXPECT_GE(reader.ancestor_text(i)->data(), text.data());
        EXPECT_LE(reader.ancestor_text(i)->data(), text.data() + text.size());
      }
    }
  }
}

TEST(PageFileReaderTest, AReaderLeftUnfinishedStopsCleanly) {
  MemoryFileSystem fs;
  FileList files = Names(5000);
  for (const std::string& name : files) fs.AddFile(kDir + name + ".htm", "text");
  // Destroying a reader while its helpers still read must neither hang nor
  // touch freed memory (the sanitizer builds run this too).
  PageFileReader reader(fs, kDir, files, 3);
}

}  // namespace
}  // namespace kestril
