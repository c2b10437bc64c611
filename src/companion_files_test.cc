#include "companion_files.h"

#include <gtest/gtest.h>

namespace kestril {
namespace {

// Whatever did not become a page is copied: other files, a ".htm" file of a
// name equal but for case to a page's, and ".htm" files after the root's
// tree. Directories never are.
TEST(CompanionFilesTest, OtherFilesAreAllButThePagesAndDirectories) {
  const std::vector<DirEntry> entries = {
      {"p_a.htm", false}, {"logo.gif", false}, {"P.htm", false}, {"sub", true},
      {"Q.htm", false},   {"P_A.htm", false},  {"old.htm", true}};
  std::vector<size_t> sources;
  FileList files = ListPageFiles(entries, &sources);
  ASSERT_EQ(files, (FileList{"P", "P_A", "Q"}));
  std::vector<std::string> unlisted = UnlistedFileNames(entries, sources);
  EXPECT_EQ(unlisted, (std::vector<std::string>{"p_a.htm", "logo.gif"}));
  EXPECT_EQ(OtherFileNames(unlisted, files, 2),
            (std::vector<std::string>{"p_a.htm", "logo.gif", "Q.htm"}));
  EXPECT_EQ(OtherFileNames(unlisted, files, 3), unlisted);
}

}  // namespace
}  // namespace kestril
