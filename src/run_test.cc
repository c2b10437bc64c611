/*
 * Drives whole runs through kestril::Run against an in-memory file system and a string console,
 * then checks what a run leaves behind: its status, the console text, prog/debug.log and the files
 * in the destination. The fixture keeps one file system for a whole test, so a later run sees what
 * an earlier one wrote, while RunWith empties the console first. Failures come from errors set on
 * paths, or from wrappers that throw or refuse a log line. The write-failure tests repeat on one,
 * two and four threads, because the pages left must be the first ones in tree order however the
 * work is shared out.
 */
#include "run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <thread>

#include "os/platform.h"
#include "pages/page_text.h"
#include "test_util.h"

namespace kestril {
namespace {

using testing::MemoryFileSystem;

class RunTest : public ::testing::Test {
 protected:
  // The directories must exist before a run, which otherwise ends with kInvalidDirectory. Pages
  // come from docs/, results go to out/, and debug.log appears in prog/, the program directory
  // handed to Run.
  RunTest() {
    fs_.AddDirectory("docs/");
    fs_.AddDirectory("out/");
    fs_.AddDirectory("prog/");
  }

  Status RunWith(const std::vector<std::string>& arguments, unsigned threads = 2) {
    // Without this a second run in the same test would be checked against the text of both.
    console_.str("");
    // The fields are filled in order of declaration, so a field added to RunEnvironment before
    // threads would shift these values. The progress line and the leftovers keep their null
    // defaults.
    RunEnvironment env{&fs_, &console_, "prog/", threads};
    return kestril::Run(arguments, env);
  }

  // The console after the banner and settings, from "Reading files list..." on.
  std::string Progress() const {
    std::string text = console_.str();
    size_t start = text.find("Reading files list...");
    // An empty result means that the run ended before it began to list files, as it does for a
    // missing directory.
    return start == std::string::npos ? "" : text.substr(start);
  }

  MemoryFileSystem fs_;
  std::ostringstream console_;
};

TEST_F(RunTest, ConsoleOfAWholeRun) {
  fs_.AddFile("docs/P.htm", "<title>x</title>\nSee U.\n");
  fs_.AddFile("docs/P_U.htm", "Back to P\n");
  fs_.AddFile("docs/logo.gif", "GIF");
  ASSERT_TRUE(RunWith({"+S", "docs", "out"}).ok());
  std::string console = console_.str();
  // The comparison stops before "Finished in", since the elapsed time after it differs from run to
  // run.
  EXPECT_EQ(console.substr(0, console.find("Finished in")),
            "KESTRIL for SORWEN 0.8 version 2.0 by the KESTRIL authors\n"
            "\nUsing directories:\n  From: docs" +
                testing::kSeparator + "\n  To: out" + testing::kSeparator +
                "\n\nUsing options:\n"
                "  +C copy other (non-html) files from source to destination\n"
                "  +S create default CSS file\n\n"
                "Reading files list...\nCreating objects...\nReading files...\nParsing files...\n"
                "Writing parsed files...\nDestroying objects...\nCopying other files...\n"
                "Creating default css...\n\n");
  // Three changes show here: the title becomes the page's own name, U is linked to P_U.htm with
  // its dotted name P.U as the title, and the bare \n of the source comes out as \r\n.
  EXPECT_EQ(fs_.File("out/P.htm"),
            "<title>P</title>\r\nSee <a href=\"P_U.htm\" title=\"P.U\">U</a>.\r\n");
  EXPECT_EQ(fs_.File("out/P_U.htm"), "Back to <a href=\"P.htm\" title=\"P\">P</a>\r\n");
  EXPECT_EQ(fs_.File("out/logo.gif"), "GIF");
  EXPECT_EQ(fs_.File("out/SorwenPages.css").size(), 820u);
  // No +D was given, so no log may be created.
  EXPECT_FALSE(fs_.HasFile("prog/debug.log"));
}

// The end of the usage screen (its whole text is held by the executable's
// tests alone).
const char kUsageEnd[] =
    "  --help - show this screen\n"
    "  --version - show the version\n";

TEST_F(RunTest, EarlyEnds) {
  struct Case {
    std::vector<std::string> arguments;
    Status::Code code;
    std::string console_end;
  };
  // A call with no directories is a success that shows the usage. A missing directory is an error
  // told on the console. "missing" is shown with a separator added, while "gone/" already ends in
  // one and gets no second.
  const Case cases[] = {
      {{"+D"}, Status::Code::kOk, kUsageEnd},
      {{"+D", "missing"},
       Status::Code::kInvalidDirectory,
       "\n\nSource directory not exists:\nmissing" + testing::kSeparator + "\n"},
      {{"+D", "docs", "gone/"},
       Status::Code::kInvalidDirectory,
       "\n\nDestination directory not exists:\ngone/\n"},
  };
  for (const Case& c : cases) {
    Status status = RunWith(c.arguments);
    EXPECT_EQ(status.code(), c.code);
    std::string console = console_.str();
    EXPECT_EQ(console.substr(console.size() - c.console_end.size()), c.console_end);
    // +D is given in each case, yet a run that ends this early must leave no log.
    EXPECT_FALSE(fs_.HasFile("prog/debug.log"));
  }
}

TEST_F(RunTest, NoPagesEndsAfterSayingSo) {
  fs_.AddFile("docs/notes.txt", "n");
  ASSERT_TRUE(RunWith({"+D", "+S", "docs", "out"}).ok());
  EXPECT_EQ(Progress(), "Reading files list...\nNo project files found in specified directory.\n");
  // Finding no pages is a success but ends the run at once: notes.txt is not copied, and +S
  // creates no style sheet.
  EXPECT_FALSE(fs_.HasFile("out/notes.txt"));
  EXPECT_FALSE(fs_.HasFile("out/SorwenPages.css"));
  const std::string& log = fs_.File("prog/debug.log");
  const std::string end =
      "Reading files list...\r\nNo project files found in specified directory.\r\n";
  // Guards the subtraction below, which is unsigned and would wrap round if the log were shorter
  // than the expected end.
  ASSERT_GT(log.size(), end.size());
  EXPECT_EQ(log.substr(log.size() - end.size()), end);
}

TEST_F(RunTest, AncestorTraceNamesTheBaseClass) {
  // P_U_B_Run is what makes P_U_B count as a class: without a member page it would not be taken as
  // a base, as the next test shows.
  for (const char* name : {"P", "P_U", "P_U_A", "P_U_B", "P_U_B_Run"}) {
    fs_.AddFile("docs/" + std::string(name) + ".htm", "text");
  }
  // Replaces the plain text the loop gave this page. The base is written as a small b and still
  // has to be found as B, the name taken from the page P_U_B.
  fs_.AddFile("docs/P_U_A.htm", std::string("x") + std::string(kClassHierarchyMarker) + "b</td>");
  ASSERT_TRUE(RunWith({"+D", "-C", "docs"}).ok());
  EXPECT_NE(fs_.File("prog/debug.log").find("\r\n     [P_U_A] read, ancestor=B\r\n"),
            std::string::npos);
}

TEST_F(RunTest, DebugLogOfTheExampleTree) {
  for (const char* name : {"P", "P_U", "P_U_A", "P_U_A_Run", "P_U_B", "P_V"}) {
    fs_.AddFile("docs/" + std::string(name) + ".htm", "text");
  }
  // P_U_B has no member pages, so it is no base class.
  fs_.AddFile("docs/P_U_A.htm", std::string("x") + std::string(kClassHierarchyMarker) + "b</td>");
  ASSERT_TRUE(RunWith({"+D", "-C", "docs"}).ok());
  std::string log = fs_.File("prog/debug.log");
  std::string header = log.substr(0, log.find("\r\n"));
  EXPECT_EQ(header.rfind("KESTRIL v2.0 debug log created at ", 0), 0u) << header;
  // Drops the header line, which holds the date and time of the run; the cut below drops the
  // elapsed time, leaving text that can be compared whole.
  std::string body = log.substr(log.find("\r\n") + 2);
  body = body.substr(0, body.find("\r\nFinished in"));
  // Pages are logged in tree order, each parent before its children, indented by three spaces plus
  // the owner count: P_U_A_Run has ownercount 3 and so six spaces. The last step lists just P, P_U
  // and P_U_A, the pages that have pages beneath them. P_U_A is logged as read without an
  // ancestor, because P_U_B has no members.
  const std::string expected =
      "\r\nUsing directories:\r\n  From: docs" + testing::kSeparator + "\r\n  To: docs" +
      testing::kSeparator +
      "\r\n\r\nUsing options:\r\n"
      "  +D log debug to debug.log\r\n\r\n"
      "Reading files list...\r\n"
      "Creating objects...\r\n"
      "   [P] create, name=P, ownercount=0, no owner\r\n"
      "    [P_U] create, name=U, ownercount=1, owner=P\r\n"
      "     [P_U_A] create, name=A, ownercount=2, owner=U\r\n"
      "      [P_U_A_Run] create, name=Run, ownercount=3, owner=A\r\n"
      "     [P_U_B] create, name=B, ownercount=2, owner=U\r\n"
      "    [P_V] create, name=V, ownercount=1, owner=P\r\n"
      "Reading files...\r\n"
      "   [P] read\r\n    [P_U] read\r\n     [P_U_A] read\r\n"
      "      [P_U_A_Run] read\r\n     [P_U_B] read\r\n    [P_V] read\r\n"
      "Parsing files...\r\n"
      "   [P] parse\r\n    [P_U] parse\r\n     [P_U_A] parse\r\n      [P_U_A_Run] parse\r\n"
      "     [P_U_B] parse\r\n    [P_V] parse\r\n"
      "Writing parsed files...\r\n"
      "   [P] write\r\n    [P_U] write\r\n     [P_U_A] write\r\n      [P_U_A_Run] write\r\n"
      "     [P_U_B] write\r\n    [P_V] write\r\n"
      "Destroying objects...\r\n"
      "   [P] destroy item list\r\n    [P_U] destroy item list\r\n"
      "     [P_U_A] destroy item list\r\n";
  EXPECT_EQ(body, expected);
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
}

TEST_F(RunTest, AWriteFailureStopsAtThatPage) {
  // Pages are parsed eight at a time and committed one by one: a failure
  // within the first group, on the first page of the next, and within it.
  // In place, each page replaces its old file in its turn; into a fresh
  // destination, workers put pages in place ahead of their turn, and those
  // from the failed one on must be taken back.
  const std::vector<std::string> pages = {"P",   "P_A", "P_B", "P_C", "P_D", "P_E", "P_F",
                                          "P_G", "P_H", "P_I", "P_J", "P_K", "P_L"};
  for (const std::string dest : {"docs", "out"}) {
    // With thirteen pages in groups of eight, index 2 lies inside the first group (0 to 7), 8
    // opens the second (8 to 12) and 10 lies inside it.
    for (size_t failing : {2, 8, 10}) {
      for (unsigned threads : {1u, 2u, 4u}) {
        for (const std::string& page : pages) {
          // Undoes the round before: a run in place has turned pages into "old\r\n", and a run
          // into out/ has left files that would make the destination no longer fresh.
          fs_.AddFile("docs/" + page + ".htm", "old");
          fs_.RemoveFile("out/" + page + ".htm");
        }
        fs_.FailWritesTo(dest + "/" + pages[failing] + ".htm", ENOSPC);
        Status status = RunWith({"+D", "docs", dest}, threads);
        ASSERT_EQ(status.code(), Status::Code::kIoError);
        EXPECT_NE(status.message().find(dest + "/" + pages[failing] + ".htm"), std::string::npos)
            << status.message();
        for (size_t i = 0; i < pages.size(); ++i) {
          // No page after the failed one is written.
          const std::string path = dest + "/" + pages[i] + ".htm";
          if (i < failing) {
            // A written page gains a line end, so "old\r\n" tells a page that was written from an
            // untouched "old".
            EXPECT_EQ(fs_.File(path), "old\r\n")
                << path << " with " << pages[failing] << " failing";
          } else if (dest == "docs") {
            EXPECT_EQ(fs_.File(path), "old") << path << " with " << pages[failing] << " failing";
          } else {
            EXPECT_FALSE(fs_.HasFile(path)) << path << " with " << pages[failing] << " failing";
          }
        }
        // Temporaries of pages that were prepared but not committed must be gone too, whichever
        // directory was the destination.
        for (const auto& [path, contents] : fs_.files()) {
          EXPECT_EQ(path.find(".tmp"), std::string::npos) << path << " left behind";
        }
        EXPECT_EQ(Progress().find("Destroying"), std::string::npos);
        const std::string& log = fs_.File("prog/debug.log");
        // The log names a page before its commit is known to have worked, so the failed page has a
        // "write" line and the one after it has none.
        EXPECT_NE(log.find("[" + pages[failing] + "] write\r\n"), std::string::npos);
        EXPECT_EQ(log.find("[" + pages[failing + 1] + "] write"), std::string::npos);
        // Otherwise the error would stay on this path and stop a later round at the wrong page.
        fs_.ClearWriteFailures();
      }
    }
  }
}

// Runs out of memory on writing the page at `path`.
class OutOfMemoryOnAPage : public FileSystemWrapper {
 public:
  OutOfMemoryOnAPage(FileSystem& base, std::string path)
      : FileSystemWrapper(base), path_(std::move(path)) {}
  Status WriteTemporary(const std::string& target, std::string_view contents,
                        std::optional<Permissions> permissions,
                        std::unique_ptr<PendingFile>* file) override {
    // The path may arrive with either separator, depending on the platform, while path_ is written
    // with forward slashes.
    std::string slashed = target;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    // Thrown before the base class is called, so no temporary exists for this page. The run must
    // turn the exception into a failed status even when a worker thread meets it.
    if (slashed == path_) throw std::bad_alloc();
    return FileSystemWrapper::WriteTemporary(target, contents, permissions, file);
  }

 private:
  std::string path_;
};

// A debug log that cannot take the "write" line of the page at `failing` in
// tree order: the page's commit fails after its worker may have put it in
// place.
class LogFullAtAWrite : public FileSystemWrapper {
 public:
  LogFullAtAWrite(FileSystem& base, int failing) : FileSystemWrapper(base), failing_(failing) {}
  Status CreateFile(const std::string& path, std::unique_ptr<WritableFile>* file) override {
    // If the log cannot be created there is nothing to wrap, and the error goes straight back to
    // the caller.
    RETURN_IF_ERROR(FileSystemWrapper::CreateFile(path, file));
    *file = std::make_unique<Log>(std::move(*file), failing_);
    return Status::Ok();
  }

 private:
  class Log : public WritableFile {
   public:
    Log(std::unique_ptr<WritableFile> file, int failing) : file_(std::move(file)), left_(failing) {}
    Status Append(std::string_view data) override {
      // Text that does not end in "] write" leaves the count alone, because && stops at the first
      // test. With failing 19, the lines of pages 0 to 18 bring left_ from 19 down to 0, and the
      // line of page 19 finds 0 and fails. This relies on the text reaching Append without its
      // line break.
      if (data.ends_with("] write") && left_-- == 0) return Status::IoError("the log is full");
      return file_->Append(data);
    }
    Status Flush() override { return file_->Flush(); }
    Status Close() override { return file_->Close(); }

   private:
    std::unique_ptr<WritableFile> file_;
    int left_;
  };
  // Kept here as well as in Log so that each file created starts with a count of its own.
  int failing_;
};

TEST_F(RunTest, AFailureOfAnyKindWhileWritingLeavesOnlyThePagesBeforeIt) {
  // Into a fresh destination workers put pages in place ahead of their
  // turn; whatever ends the run, those not committed are taken back, so the
  // pages written are always the first ones in tree order.
  std::vector<std::string> pages = {"P"};
  // Numbers of three digits keep the names' alphabetical order the same as their numeric order, so
  // the index in this vector is the place in the tree. Index 19 is P_X118.
  for (int i = 100; i < 140; ++i) pages.push_back("P_X" + std::to_string(i));
  for (const std::string& page : pages) fs_.AddFile("docs/" + page + ".htm", "page");
  const size_t failing = 19;  // within a group of eight, with pages after it
  for (bool out_of_memory : {true, false}) {
    for (unsigned threads : {1u, 2u, 4u}) {
      for (const std::string& page : pages) fs_.RemoveFile("out/" + page + ".htm");
      OutOfMemoryOnAPage no_memory(fs_, "out/" + pages[failing] + ".htm");
      LogFullAtAWrite full_log(fs_, static_cast<int>(failing));
      // The cast gives both branches the common type FileSystem&, since neither wrapper converts
      // to the other. Both are built anew in each round, so the log's count starts afresh.
      FileSystem& fs = out_of_memory ? static_cast<FileSystem&>(no_memory) : full_log;
      RunEnvironment env{&fs, &console_, "prog/", threads};
      Status status = kestril::Run({"+D", "docs", "out"}, env);
      EXPECT_FALSE(status.ok());
      EXPECT_NE(status.message().find(out_of_memory ? "out of memory" : "the log is full"),
                std::string::npos)
          << status.message();
      size_t written = 0;
      while (written < pages.size() && fs_.HasFile("out/" + pages[written] + ".htm")) ++written;
      // The count above stops at the first page that is absent; a page found after that point
      // would be a gap, one put in place ahead of its turn and not taken back.
      for (size_t i = written; i < pages.size(); ++i) {
        EXPECT_FALSE(fs_.HasFile("out/" + pages[i] + ".htm"))
            << pages[i] << " written after " << pages[written] << " was not, on " << threads
            << " threads, " << (out_of_memory ? "out of memory" : "with the log full");
      }
      // Out of memory, no page of the failed one's group is committed, and
      // those before it may not all be yet; a failed commit leaves every
      // page before it.
      if (out_of_memory) {
        // Integer division rounds down to the start of the group: 19 / 8 * 8 is 16, so at most
        // pages 0 to 15 may be there.
        EXPECT_LE(written, failing / 8 * 8) << threads << " threads";
      } else {
        // The log fails at the commit of page 19 itself, so pages 0 to 18 are already committed
        // and must stay.
        EXPECT_EQ(written, failing);
      }
    }
  }
}

TEST_F(RunTest, AReadFailureStopsBeforeParsing) {
  for (const char* name : {"P", "P_A", "P_B", "P_C"})
    fs_.AddFile("docs/" + std::string(name) + ".htm", "x");
  // Two pages fail with different errors, so the status shows which one was chosen: the first in
  // tree order, not whichever a thread happened to meet first.
  fs_.FailOn("docs/P_B.htm", EACCES);
  fs_.FailOn("docs/P_C.htm", EIO);
  Status status = RunWith({"+D", "docs", "out"});
  ASSERT_EQ(status.code(), Status::Code::kIoError);
  EXPECT_NE(status.message().find("docs/P_B.htm"), std::string::npos);  // the first in tree order
  const std::string& log = fs_.File("prog/debug.log");
  EXPECT_NE(log.find("[P_A] read\r\n"), std::string::npos);
  EXPECT_EQ(log.find("[P_B] read"), std::string::npos);
  EXPECT_EQ(log.find("Parsing"), std::string::npos);
  EXPECT_FALSE(fs_.HasFile("out/P.htm"));
}

TEST_F(RunTest, CopiesWhatDidNotBecomeAPage) {
  // P.htm and P_U.htm form the tree. The others fall outside it by name, letter case or extension.
  // Each file holds its own name as its text, which lets the check below recognise a plain copy.
  for (const char* name : {"P.htm", "P_U.htm", "p_u.htm", "Q.htm", "logo.gif", "x.HTM", "notes",
                           "page.html", "archive.htm.bak"}) {
    fs_.AddFile("docs/" + std::string(name), name);
  }
  fs_.AddDirectory("docs/sub/");
  fs_.AddFile("docs/sub/inner.gif", "i");
  ASSERT_TRUE(RunWith({"docs", "out"}).ok());
  std::vector<std::string> copied;
  for (const auto& [path, contents] : fs_.files()) {
    // A copy still equals its name, whereas a page has gained a line end and so does not match.
    // The rfind with position 0 tests for the prefix "out/".
    if (path.rfind("out/", 0) == 0 && contents == path.substr(4)) copied.push_back(path.substr(4));
  }
  // In byte order, capitals before small letters. x.HTM has to stay last, because pop_back below
  // removes it.
  std::vector<std::string> expected = {"Q.htm",   "archive.htm.bak", "logo.gif", "notes",
                                       "p_u.htm", "page.html",       "x.HTM"};
  // Where names ignore case, x.HTM is a page (outside P's tree, so copied as x.htm).
  if (kFileNamesIgnoreCase) expected.pop_back();
  EXPECT_EQ(copied, expected);
  // Directories inside the source are not entered.
  EXPECT_FALSE(fs_.HasFile("out/sub/inner.gif"));
  EXPECT_EQ(fs_.File("out/P.htm"), "P.htm\r\n");
}

// Asking whether a target holds its page already costs a look at the
// target: only pages whose file was in the destination when the run began
// are asked after, so a fresh destination costs none.
TEST_F(RunTest, OnlyTargetsTheDestinationHeldAreCompared) {
  class CountingComparisons : public FileSystemWrapper {
   public:
    using FileSystemWrapper::FileSystemWrapper;
    void FindUnchanged(std::span<FileToWrite> files) override {
      for (const FileToWrite& file : files) {
        std::string path = file.path;
        std::replace(path.begin(), path.end(), '\\', '/');  // as the system may write it
        asked.insert(path);
      }
      // Passes the question on after noting it, so the run behaves as it would without the
      // wrapper.
      FileSystemWrapper::FindUnchanged(files);
    }
    std::set<std::string> asked;
  };
  for (const char* name : {"P", "P_A", "P_B", "P_C"}) {
    fs_.AddFile("docs/" + std::string(name) + ".htm", std::string("See A, B and C in ") + name);
  }
  CountingComparisons counting(fs_);
  RunEnvironment env{&counting, &console_, "prog/", 2};
  ASSERT_TRUE(kestril::Run({"-S", "docs", "out"}, env).ok());
  // The message reads the first element only when the check fails, and then the set is not empty.
  EXPECT_TRUE(counting.asked.empty()) << *counting.asked.begin();
  std::string linked = fs_.File("out/P_A.htm");

  // Again with one page there: its group is compared, and it is left as it was.
  for (const char* name : {"out/P.htm", "out/P_B.htm", "out/P_C.htm"}) fs_.RemoveFile(name);
  counting.asked.clear();
  ASSERT_TRUE(kestril::Run({"-S", "docs", "out"}, env).ok());
  EXPECT_EQ(counting.asked.count("out/P_A.htm"), 1u);
  std::vector<std::string> written = fs_.written();
  // The list of writes covers both runs. P_A.htm was found unchanged the second time and counts
  // once; P_B.htm had been removed and counts twice.
  EXPECT_EQ(std::count(written.begin(), written.end(), "out/P_A.htm"), 1);  // the first run's
  EXPECT_EQ(std::count(written.begin(), written.end(), "out/P_B.htm"), 2);
  EXPECT_EQ(fs_.File("out/P_A.htm"), linked);
}

TEST_F(RunTest, CompanionFilesFollowTheOptions) {
  fs_.AddFile("docs/P.htm", "p");
  fs_.AddFile("docs/logo.gif", "g");
  fs_.AddFile("docs/SorwenPages.css", "mine");
  ASSERT_TRUE(RunWith({"-C", "docs", "out"}).ok());
  // Copying is on by default, so -C leaves the list of options empty.
  EXPECT_NE(console_.str().find("Using options:\n\nReading files list...\n"), std::string::npos);
  ASSERT_TRUE(RunWith({"-C", "+S", "docs", "out"}).ok());
  EXPECT_FALSE(fs_.HasFile("out/logo.gif"));
  EXPECT_EQ(Progress().find("Copying"), std::string::npos);
  ASSERT_TRUE(RunWith({"+S", "docs"}).ok());  // in place: nothing to copy
  EXPECT_EQ(Progress().find("Copying"), std::string::npos);
  // +S replaces a style sheet that is already there, here the one holding "mine".
  EXPECT_EQ(fs_.File("docs/SorwenPages.css").substr(0, 26), "a {text-decoration: none}\r");
  // An error on the style sheet's path must fail the whole run, even though the pages themselves
  // can be written, and the time report must not appear.
  fs_.FailOn("out/SorwenPages.css", EROFS);
  Status status = RunWith({"+S", "docs", "out"});
  EXPECT_EQ(status.code(), Status::Code::kIoError);
  EXPECT_EQ(Progress().find("Finished"), std::string::npos);
}

TEST_F(RunTest, ExitStatuses) {
  std::ostringstream errors;
  EXPECT_EQ(ExitStatusOf(Status::Ok(), errors), kExitSuccess);
  EXPECT_EQ(ExitStatusOf(Status::InvalidDirectory(), errors), kExitFailure);
  // Neither success nor a bad directory writes a line: the console has already told of the
  // directory.
  EXPECT_EQ(errors.str(), "");
  EXPECT_EQ(ExitStatusOf(Status::FromErrno("write", "out/P.htm", ENOSPC), errors), kExitFailure);
  EXPECT_EQ(errors.str(), "kestril: cannot write 'out/P.htm': No space left on device\n");
  // The milliseconds are padded to three digits, so 2050 gives 2 and 050. Seconds are not split
  // into minutes, as 63200 shows.
  EXPECT_EQ(FormatElapsed(std::chrono::milliseconds(2050)), "2.050");
  EXPECT_EQ(FormatElapsed(std::chrono::milliseconds(63200)), "63.200");
  EXPECT_EQ(FormatElapsed(std::chrono::milliseconds(5)), "0.005");
}

// A few hundred pages with classes, members, shared names and base classes.
void AddGeneratedSet(MemoryFileSystem& fs, unsigned random_state) {
  // The seed fixes the sequence, so a failing set can be made again. pick(n) gives 0 to n - 1 and
  // needs n above zero.
  std::mt19937 random(random_state);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const char* members[] = {"Create", "Destroy", "Assign", "Run", "Count", "Items"};
  fs.AddFile("docs/Lib.htm", "<title>Lib</title>Units: Core, Extra.");
  for (int u = 0; u < 4; ++u) {
    std::string unit = "Lib_U" + std::to_string(u);
    fs.AddFile("docs/" + unit + ".htm", "Unit U" + std::to_string(u) + " has C1 and Create.");
    for (int c = 0; c < 12; ++c) {
      // Class names repeat in all four units, so a bare C1 could mean four different pages, which
      // puts the choice between shared names to work.
      std::string cls = unit + "_C" + std::to_string(c);
      std::string text = "<title>C</title>\r\n";
      if (pick(2) == 0) {
        // About half the classes name a base from C0 to C11, which may be the class itself or one
        // that drew no member pages.
        text.append(kClassHierarchyMarker).append("C").append(std::to_string(pick(12)));
        text += "</td>\r\n";
      }
      for (int w = 0; w < 30; ++w) {
        text += std::string(members[pick(6)]) + (pick(3) == 0 ? ". " : " ");
        if (pick(5) == 0)
          text.append("C")
              .append(std::to_string(pick(12)))
              .append(".")
              .append(members[pick(6)])
              .append(" ");
      }
      fs.AddFile("docs/" + cls + ".htm", text);
      for (int m = 0; m < 6; ++m) {
        // Drops the title line, which is 18 characters with its line end, and the two characters
        // after it. Thirty words follow the title, so the text is long enough for the cut.
        if (pick(2) == 0) fs.AddFile("docs/" + cls + "_" + members[m] + ".htm", text.substr(20));
      }
    }
  }
}

TEST_F(RunTest, ParallelRunsWriteWhatOneThreadWrites) {
  AddGeneratedSet(fs_, 7);
  fs_.AddDirectory("one/");
  fs_.AddDirectory("two/");
  for (bool uncertain : {false, true}) {
    // On the second pass both destinations already hold pages from the first, so existing targets
    // are covered as well as fresh ones.
    ASSERT_TRUE(RunWith({"+D", uncertain ? "+L" : "-L", "docs", "one"}, 1).ok());
    std::string log_one = fs_.File("prog/debug.log");
    ASSERT_TRUE(RunWith({"+D", uncertain ? "+L" : "-L", "docs", "two"}, 4).ok());
    std::string log_two = fs_.File("prog/debug.log");
    auto without_times = [](std::string log) {
      log = log.substr(log.find("\r\n"));
      // Removes the destination, the one setting that differs: "To: " and a three-letter name with
      // its separator make eight characters. Another directory name here must be just as long.
      log.replace(log.find("To: "), 8, "To: ");
      return log.substr(0, log.find("Finished in"));
    };
    EXPECT_EQ(without_times(log_one), without_times(log_two));
    size_t pages = 0;
    for (const auto& [path, contents] : fs_.files()) {
      if (path.rfind("one/", 0) != 0) continue;
      ++pages;
      EXPECT_EQ(contents, fs_.File("two/" + path.substr(4))) << path;
    }
    // Guards against comparing next to nothing. 53 pages are certain (the library, 4 units and 48
    // classes), so at least 148 of the 288 possible member pages must have been drawn.
    EXPECT_GT(pages, 200u);
  }
}

// Notes the threads that read, write and copy files.
class ThreadNotingFileSystem : public MemoryFileSystem {
 public:
  Status ReadFile(const std::string& path, std::string* contents,
                  Permissions* permissions) override {
    // Noted before the work is done, so a call that fails is counted too.
    Note();
    return MemoryFileSystem::ReadFile(path, contents, permissions);
  }
  Status WriteTemporary(const std::string& target, std::string_view contents,
                        std::optional<Permissions> permissions,
                        std::unique_ptr<PendingFile>* file) override {
    Note();
    return MemoryFileSystem::WriteTemporary(target, contents, permissions, file);
  }
  Status CopyFile(const std::string& from, const std::string& to, bool* unchanged) override {
    Note();
    return MemoryFileSystem::CopyFile(from, to, unchanged);
  }
  std::set<std::thread::id> threads() {
    // Returns a copy made under the lock, so the caller can read it without holding the mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  void Note() {
    // Workers may call this at the same moment, and a std::set must not be changed by two threads
    // at once.
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.insert(std::this_thread::get_id());
  }
  std::mutex mutex_;
  std::set<std::thread::id> threads_;
};

TEST(RunThreadsTest, OneThreadReadsWritesAndCopiesEverythingItself) {
  ThreadNotingFileSystem fs;
  for (const char* dir : {"docs/", "out/", "prog/"}) fs.AddDirectory(dir);
  AddGeneratedSet(fs, 3);
  // Gives the copying step something to do; the generated set consists of pages alone.
  fs.AddFile("docs/logo.gif", "GIF");
  std::ostringstream console;
  RunEnvironment env{&fs, &console, "prog/", 1};
  ASSERT_TRUE(kestril::Run({"-S", "docs", "out"}, env).ok());
  // Equality asks for two things: that the operations were noted at all, and that no thread but
  // the caller's took part in them.
  EXPECT_EQ(fs.threads(), std::set<std::thread::id>{std::this_thread::get_id()});
}

}  // namespace
}  // namespace kestril
