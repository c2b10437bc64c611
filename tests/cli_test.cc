// Runs the built kestril executable on small directories and checks what a
// user sees: console text, exit status, files written and the debug log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "page_text.h"
#include "test_util.h"

namespace kestril {
namespace {

using testing::DirectoryNames;
using testing::Outcome;
using testing::ReadBytes;
using testing::RunKestril;
using testing::TempDir;
using testing::WriteBytes;

const char kBanner[] = "KESTRIL for SORWEN 0.8 version 2.0 by the KESTRIL authors\n";

// The block the usage screen ends with.
const char kLongOptions[] =
    "\nLong options:\n"
    "  --report=FILE - write the words left undecided to FILE (HTML if it ends in .html, else "
    "JSON)\n"
    "  --ignore=FILE - never link the words listed in FILE, one per line\n"
    "  --dry-run - read, resolve and report, but write no page, copy or style sheet\n";

TEST(CliTest, UsageAndDirectoryMessages) {
  TempDir dir;
  WriteBytes(dir.path() + "file", "x");
  struct Case {
    std::vector<std::string> arguments;
    int exit_status;
    std::string out_end;
  };
  const Case cases[] = {
      {{},
       0,
       "Options:\n"
       "  D - log debug to debug.log (default off)\n"
       "  L - create uncertain links (default off)\n"
       "  C - copy other (non-html) files from source to destination (default on)\n"
       "  S - create default CSS file (default off)\n" +
           std::string(kLongOptions)},
      {{"+L", "+S"}, 0, "  S - create default CSS file (default on)\n" + std::string(kLongOptions)},
      {{dir.path() + "missing"}, 1, "\nSource directory not exists:\n" + dir.path() + "missing/\n"},
      {{dir.path() + "file"}, 1, "\nSource directory not exists:\n" + dir.path() + "file/\n"},
      {{dir.path(), dir.path() + "gone"},
       1,
       "\nDestination directory not exists:\n" + dir.path() + "gone/\n"},
  };
  for (const Case& c : cases) {
    Outcome outcome = RunKestril(c.arguments);
    EXPECT_EQ(outcome.exit_status, c.exit_status);
    EXPECT_EQ(outcome.out.rfind(kBanner, 0), 0u);
    ASSERT_GE(outcome.out.size(), c.out_end.size());
    EXPECT_EQ(outcome.out.substr(outcome.out.size() - c.out_end.size()), c.out_end);
    EXPECT_EQ(outcome.err, "");
  }
}

// Several hundred pages over four levels, LF line ends, no word naming a page.
std::vector<std::string> WriteManyPages(const std::string& dir) {
  std::vector<std::string> names = {"Root"};
  for (int u = 0; u < 6; ++u) {
    std::string unit = "Root_u" + std::to_string(u);
    names.push_back(unit);
    for (int c = 0; c < 10; ++c) {
      std::string cls = unit + "_c" + std::to_string(c);
      names.push_back(cls);
      for (int m = 0; m < 6; ++m) names.push_back(cls + "_m" + std::to_string(m) + "_x");
    }
  }
  for (size_t i = 0; i < names.size(); ++i) {
    std::string text = "<p>plain words only\nline two " + std::to_string(i) + "\r\nend";
    if (i % 3 == 0) text += "\n";
    WriteBytes(dir + names[i] + ".htm", text);
  }
  return names;
}

TEST(CliTest, ManyPagesComeOutPageForPageWithCrLf) {
  TempDir source, dest;
  std::vector<std::string> names = WriteManyPages(source.path());
  Outcome outcome = RunKestril({source.path(), dest.path()});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("\nFinished in "), std::string::npos);
  EXPECT_EQ(DirectoryNames(dest.path()).size(), names.size());
  for (const std::string& name : names) {
    std::string expected = PageTextFromFile(ReadBytes(source.path() + name + ".htm")) + "\r\n";
    ASSERT_EQ(ReadBytes(dest.path() + name + ".htm"), expected) << name;
  }
}

TEST(CliTest, DebugLogLiesBesideTheExecutable) {
  TempDir program, source;
  std::string copy = program.path() + "kestril";
  std::filesystem::copy_file(KESTRIL_BINARY, copy);
  ::chmod(copy.c_str(), 0755);
  for (const char* name : {"P", "P_U", "P_U_A", "P_U_A_Run", "P_U_B", "P_V"}) {
    WriteBytes(source.path() + name + ".htm", "x\n");
  }
  Outcome outcome = RunKestril({"-C", source.path()}, copy);
  ASSERT_EQ(outcome.exit_status, 0);
  EXPECT_FALSE(std::filesystem::exists(program.path() + "debug.log"));

  outcome = RunKestril({"+D", source.path()}, copy);
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  std::string log = ReadBytes(program.path() + "debug.log");
  EXPECT_EQ(log.rfind("KESTRIL v2.0 debug log created at ", 0), 0u);
  EXPECT_NE(log.find("\r\nCreating objects...\r\n   [P] create, name=P, ownercount=0, no owner\r\n"
                     "    [P_U] create, name=U, ownercount=1, owner=P\r\n"),
            std::string::npos);
  EXPECT_NE(log.find("Destroying objects...\r\n   [P] destroy item list\r\n"
                     "    [P_U] destroy item list\r\n     [P_U_A] destroy item list\r\n\r\n"
                     "Finished in "),
            std::string::npos);
  // Every console line after the banner is in the log, with CR LF.
  std::string console = outcome.out.substr(outcome.out.find('\n') + 1);
  std::string console_in_log;
  for (size_t at = 0; at < console.size();) {
    size_t end = console.find('\n', at);
    console_in_log += console.substr(at, end - at) + "\r\n";
    at = end + 1;
  }
  std::string log_without_trace;
  for (size_t at = log.find("\r\n") + 2; at < log.size();) {
    size_t end = log.find("\r\n", at);
    std::string line = log.substr(at, end - at);
    if (line.find("] ") == std::string::npos) log_without_trace += line + "\r\n";
    at = end + 2;
  }
  EXPECT_EQ(log_without_trace, console_in_log);
}

TEST(CliTest, AnUnwritablePageEndsTheRunAndNothingIsHalfWritten) {
  TempDir source, dest;
  for (const char* name : {"P", "P_A", "P_B", "P_C"})
    WriteBytes(source.path() + name + ".htm", "page\n");
  std::filesystem::create_directory(dest.path() + "P_B.htm");
  Outcome outcome = RunKestril({source.path(), dest.path()});
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.err, "kestril: cannot write '" + dest.path() + "P_B.htm': Is a directory\n");
  EXPECT_NE(outcome.out.find("Writing parsed files...\n"), std::string::npos);
  EXPECT_EQ(outcome.out.find("Destroying"), std::string::npos);
  EXPECT_EQ(DirectoryNames(dest.path()), (std::vector<std::string>{"P.htm", "P_A.htm", "P_B.htm"}));
  EXPECT_EQ(ReadBytes(dest.path() + "P_A.htm"), "page\r\n");
}

TEST(CliTest, AnUnreadablePageEndsTheRun) {
  TempDir source, dest;
  WriteBytes(source.path() + "P.htm", "page\n");
  ASSERT_EQ(::symlink("nowhere", (source.path() + "P_A.htm").c_str()), 0);
  Outcome outcome = RunKestril({source.path(), dest.path()});
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.err,
            "kestril: cannot read '" + source.path() + "P_A.htm': No such file or directory\n");
  EXPECT_TRUE(DirectoryNames(dest.path()).empty());
}

TEST(CliTest, SpecialFilesNeverBlockTheRun) {
  TempDir source, dest;
  WriteBytes(source.path() + "P.htm", "page\n");
  ASSERT_EQ(::mkfifo((source.path() + "pipe.gif").c_str(), 0644), 0);  // skipped when copying
  Outcome outcome = RunKestril({source.path(), dest.path()});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_EQ(DirectoryNames(dest.path()), (std::vector<std::string>{"P.htm"}));

  ASSERT_EQ(::mkfifo((source.path() + "P_A.htm").c_str(), 0644), 0);
  outcome = RunKestril({source.path(), dest.path()});
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.err,
            "kestril: cannot read '" + source.path() + "P_A.htm': not a regular file\n");
}

TEST(CliTest, InPlaceRunReplacesThePages) {
  TempDir dir;
  WriteBytes(dir.path() + "P.htm", "See Q\n");
  WriteBytes(dir.path() + "P_Q.htm", "Back to P\n");
  Outcome outcome = RunKestril({"+S", dir.path()});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_EQ(outcome.out.find("Copying other files"), std::string::npos);
  EXPECT_EQ(ReadBytes(dir.path() + "P.htm"), "See <a href=\"P_Q.htm\" title=\"P.Q\">Q</a>\r\n");
  EXPECT_EQ(ReadBytes(dir.path() + "P_Q.htm"), "Back to <a href=\"P.htm\" title=\"P\">P</a>\r\n");
  EXPECT_EQ(DirectoryNames(dir.path()),
            (std::vector<std::string>{"P.htm", "P_Q.htm", "SorwenPages.css"}));
}

TEST(CliTest, ALinkAtADestinationPageIsReplacedNotFollowed) {
  TempDir source, dest, elsewhere;
  WriteBytes(source.path() + "P.htm", "page\n");
  WriteBytes(elsewhere.path() + "target", "untouched");
  ASSERT_EQ(::symlink((elsewhere.path() + "target").c_str(), (dest.path() + "P.htm").c_str()), 0);
  Outcome outcome = RunKestril({source.path(), dest.path()});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_EQ(ReadBytes(elsewhere.path() + "target"), "untouched");
  EXPECT_FALSE(std::filesystem::is_symlink(dest.path() + "P.htm"));
  EXPECT_EQ(ReadBytes(dest.path() + "P.htm"), "page\r\n");
}

TEST(CliTest, TheSampleDocumentationLinks) {
  TempDir dest;
  Outcome outcome = RunKestril({"+S", KESTRIL_SOURCE_DIR "/sample/docs", dest.path()});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  std::string circle = ReadBytes(dest.path() + "Demo_Shapes_TCircle.htm");
  EXPECT_NE(circle.find("<title>Demo.Shapes.TCircle</title>"), std::string::npos);
  // TCircle has no Create of its own: it inherits TShape's.
  EXPECT_NE(circle.find("<a href=\"Demo_Shapes_TShape_Create.htm\" "
                        "title=\"Demo.Shapes.TShape.Create\">Create</a>"),
            std::string::npos);
  EXPECT_NE(circle.find("<a href=\"Demo_Shapes_TShape.htm\">the base class TShape</a>"),
            std::string::npos);
  EXPECT_EQ(ReadBytes(dest.path() + "logo.gif"),
            ReadBytes(KESTRIL_SOURCE_DIR "/sample/docs/logo.gif"));
  EXPECT_TRUE(std::filesystem::exists(dest.path() + "SorwenPages.css"));
}

// Runs `binary` with `arguments` and its standard output on `stdout_fd`;
// only standard error is captured.
Outcome RunWithStdoutOn(int stdout_fd, const std::vector<std::string>& arguments,
                        const std::string& binary = KESTRIL_BINARY) {
  TempDir capture;
  std::string err_path = capture.path() + "err";
  std::vector<std::string> words = {binary};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::dup2(stdout_fd, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Outcome outcome;
  outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.err = ReadBytes(err_path);
  return outcome;
}

TEST(CliTest, AConsoleThatCannotBeWrittenStopsTheRun) {
  TempDir source, dest;
  for (const char* name : {"P", "P_A"}) WriteBytes(source.path() + name + ".htm", "page\n");
  int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ::close(pipe_ends[0]);  // nobody reads: every write fails
  struct Case {
    int fd;
    std::vector<std::string> arguments;
    std::string reason;
  };
  const Case cases[] = {
      {full, {source.path(), dest.path()}, "No space left on device"},
      {full, {}, "No space left on device"},  // the usage screen
      {full, {source.path() + "missing"}, "No space left on device"},
      {pipe_ends[1], {source.path(), dest.path()}, "Broken pipe"},
  };
  for (const Case& c : cases) {
    Outcome outcome = RunWithStdoutOn(c.fd, c.arguments);
    EXPECT_EQ(outcome.exit_status, 1) << c.reason;
    EXPECT_EQ(outcome.err, "kestril: cannot write to standard output: " + c.reason + "\n");
    EXPECT_TRUE(DirectoryNames(dest.path()).empty()) << c.reason;
  }
  ::close(full);
  ::close(pipe_ends[1]);
}

TEST(CliTest, ADebugLogThatCannotBeWrittenStopsTheRunAtOnce) {
  TempDir program, source, dest;
  std::string copy = program.path() + "kestril";
  std::filesystem::copy_file(KESTRIL_BINARY, copy);
  ::chmod(copy.c_str(), 0755);
  ASSERT_EQ(::symlink("/dev/full", (program.path() + "debug.log").c_str()), 0);
  for (int i = 0; i < 49; ++i) {
    WriteBytes(source.path() + (i == 0 ? "P" : "P_" + std::to_string(i)) + ".htm", "page\n");
  }
  Outcome outcome = RunKestril({"+D", source.path(), dest.path()}, copy);
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.err,
            "kestril: cannot write '" + program.path() + "debug.log': No space left on device\n");
  EXPECT_EQ(outcome.out.find("Reading files"), std::string::npos);
  EXPECT_EQ(outcome.out.find("Finished in"), std::string::npos);
  EXPECT_TRUE(DirectoryNames(dest.path()).empty());
}

TEST(CliTest, WrittenFilesNeverTakeSetuidSetgidOrStickyBits) {
  TempDir source, dest;
  mode_t umask = ::umask(0);
  ::umask(umask);
  struct Case {
    const char* name;
    mode_t source_mode;
    mode_t written_mode;
  };
  const Case cases[] = {
      {"P.htm", 04755, 0755},
      {"P_A.htm", 02750, 0750},
      {"P_B.htm", 01644, 0644},
      {"tool.sh", 06755, 0755 & ~umask},  // copies get the bits a new file gets
  };
  for (const Case& c : cases) {
    WriteBytes(source.path() + c.name, "page\n");
    ASSERT_EQ(::chmod((source.path() + c.name).c_str(), c.source_mode), 0);
  }
  Outcome outcome = RunKestril({source.path(), dest.path()});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  for (const Case& c : cases) {
    struct stat st;
    ASSERT_EQ(::stat((dest.path() + c.name).c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mode & 07777, c.written_mode) << c.name;
  }
}

TEST(CliTest, AQuotedAngleBracketKeepsItsTagWhole) {
  TempDir source, dest;
  WriteBytes(source.path() + "P.htm",
             "<img alt=\"Widget > Widget\" src=\"w.png\"> Widget\n"
             "<title lang=\"a>b\">X</title>\n");
  WriteBytes(source.path() + "P_Widget.htm", "page\n");
  Outcome outcome = RunKestril({source.path(), dest.path()});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_EQ(ReadBytes(dest.path() + "P.htm"),
            "<img alt=\"Widget > Widget\" src=\"w.png\"> "
            "<a href=\"P_Widget.htm\" title=\"P.Widget\">Widget</a>\r\n"
            "<title lang=\"a>b\">P</title>\r\n");
}

TEST(CliTest, ACopyReplacesALinkAtItsTargetNeverWritingThroughIt) {
  TempDir source, elsewhere;
  WriteBytes(source.path() + "P.htm", "page\n");
  WriteBytes(source.path() + "logo.gif", "GIF89a");
  WriteBytes(elsewhere.path() + "file", "untouched");
  std::filesystem::create_directory(elsewhere.path() + "dir");
  const std::string targets[] = {elsewhere.path() + "file", elsewhere.path() + "dir",
                                 elsewhere.path() + "missing", source.path() + "logo.gif"};
  for (const std::string& target : targets) {
    TempDir dest;
    std::string link = dest.path() + "logo.gif";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    Outcome outcome = RunKestril({source.path(), dest.path()});
    ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
    EXPECT_FALSE(std::filesystem::is_symlink(link)) << target;
    EXPECT_EQ(ReadBytes(link), "GIF89a") << target;
  }
  EXPECT_EQ(ReadBytes(elsewhere.path() + "file"), "untouched");
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path() + "dir"));
  EXPECT_FALSE(std::filesystem::exists(elsewhere.path() + "missing"));
  EXPECT_EQ(ReadBytes(source.path() + "logo.gif"), "GIF89a");
}

}  // namespace
}  // namespace kestril
