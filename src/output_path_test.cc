#include "output_path.h"

#include <gtest/gtest.h>

#include "os/platform.h"
#include "test_util.h"

namespace kestril {
namespace {

// The rule on names alone, in memory (the executable's tests hold links,
// devices and pipes): what it refuses beside the pages and the inputs, and
// how the system compares names.
TEST(OutputPathTest, RefusesThePagesTheirCompanionsAndTheInputs) {
  testing::MemoryFileSystem fs;
  for (const char* dir : {"docs/", "out/", "other/", "other/dir/"}) fs.AddDirectory(dir);
  fs.AddFile("docs/Demo.htm", "page");
  fs.AddFile("docs/logo.gif", "GIF");
  fs.AddFile("other/i.txt", "Create");
  const bool windows = kFileNamesIgnoreCase;
  struct Case {
    std::string path;
    bool copies;        // to a separate destination
    std::string error;  // after "cannot write 'PATH': "; empty when allowed
  };
  const Case cases[] = {
      {"other/r.json", true, ""},
      {"out/ties.html", true, ""},
      {"docs/r.json", true, ""},     // no file of the source's
      {"docs/logo.gif", false, ""},  // not copied
      {"other/dir", true, "Is a directory"},
      {"other/dir/", true, "Is a directory"},
      {"docs/Demo.htm", true, "it is a page of the source directory"},
      {"out/Demo.htm", true, "it is a page of the destination directory"},
      {"out/Demo_New.htm", true, "it is a page of the destination directory"},
      {"out/SorwenPages.css", false, "it is the style sheet of the destination directory"},
      {"docs/logo.gif", true, "it is a file the run copies from the source directory"},
      {"out/logo.gif", true, "it is where the run copies a file of the source directory"},
      {"other/i.txt", true, "it is the ignore list"},
      // Where names ignore case, so does the rule; "\" separates there.
      {"docs/DEMO.HTM", true, windows ? "it is a page of the source directory" : ""},
      {"OUT/sorwenpages.CSS", true,
       windows ? "it is the style sheet of the destination directory" : ""},
      {"other\\I.TXT", true, windows ? "it is the ignore list" : ""},
      {"docs\\Demo.htm", true, windows ? "it is a page of the source directory" : ""},
  };
  for (const Case& c : cases) {
    RunFiles files{"docs/", "out/", c.copies, {{"the ignore list", "other/i.txt"}}};
    Status status = CheckOutputPath(fs, c.path, files);
    if (c.error.empty()) {
      EXPECT_TRUE(status.ok()) << c.path << ": " << status.message();
    } else if (c.error == "Is a directory") {
      EXPECT_EQ(status.message().rfind("cannot write '" + c.path + "': ", 0), 0u)
          << c.path << ": " << status.message();
    } else {
      EXPECT_EQ(status.message(), "cannot write '" + c.path + "': " + c.error) << c.path;
    }
  }
}

}  // namespace
}  // namespace kestril
