// Runs the built kestril executable on small directories and checks what a
// user sees: console text, exit status, files written and the debug log.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>

#include "pages/page_text.h"
#include "test_util.h"

namespace kestril {
namespace {

using testing::DirectoryNames;
using testing::FsPath;
using testing::kSeparator;
using testing::Outcome;
using testing::ReadBytes;
using testing::RunKestril;
using testing::TempDir;
using testing::WriteBytes;

// Expects `err` to be the one line "kestril: " + `start` + the system's
// reason: `posix_reason` on POSIX systems; on Windows, whose texts vary with
// the language (and with Wine), any.
void ExpectErrorLine(const std::string& err, const std::string& start,
                     const std::string& posix_reason) {
  // The separator tells the two platforms apart. With '/' the whole text is known, so it is
  // compared in full and the looser checks below are skipped.
  if (kPathSeparator == '/') {
    EXPECT_EQ(err, "kestril: " + start + posix_reason + "\n");
    return;
  }
  // Searching backwards from position 0 can match only at position 0, so this is a prefix test.
  // The tests below use the same form on console output and on the log.
  EXPECT_EQ(err.rfind("kestril: " + start, 0), 0u) << err;
  // "kestril: " has 9 characters and the line feed is 1, so a length above start.size() + 10 means
  // that at least one character of reason follows the expected start.
  EXPECT_GT(err.size(), start.size() + 10);
  // The first line feed must also be the last character, which makes the message exactly one line.
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

// Compared as a prefix of the console output, line feed included, so nothing may be printed ahead
// of it.
const char kBanner[] = "KESTRIL for SORWEN 0.8 version 2.0 by the KESTRIL authors\n";

// The block the usage screen ends with.
const char kLongOptions[] =
    "\nLong options:\n"
    "  --report=FILE - write the words left undecided to FILE (HTML if it ends in .html, else "
    "JSON)\n"
    "  --ignore=FILE - never link the words listed in FILE, one per line (may be given more "
    "than once)\n"
    "  --dry-run - read, resolve and report, but write no page, copy or style sheet\n"
    "  --baseline=REPORT - count the ties listed in REPORT (JSON, of an earlier run) as known\n"
    "  --fail-on-ambiguous - exit with status 3 when any word was left undecided (any new one)\n"
    "  --debug-log=FILE - log debug to FILE (turns D on)\n"
    "  --inventory=FILE - write an inventory of the pages (objects.inv) to FILE\n"
    "  --external=INVENTORY[=LOCATION] - link words naming no page here to the set of INVENTORY "
    "(objects.inv) under LOCATION (default: its directory; may be given more than once)\n"
    "  --help - show this screen\n"
    "  --version - show the version\n";

// Checks the start and the end of the console text and leaves the middle open. The usage screen
// counts as success (0) and a bad directory as failure (1), yet both are printed to standard
// output.
TEST(CliTest, UsageAndDirectoryMessages) {
  TempDir dir;
  // A plain file, so that one case names a path that exists but is no directory.
  WriteBytes(dir.path() + "file", "x");
  struct Case {
    std::vector<std::string> arguments;
    int exit_status;
    // The text the output must end with; what comes between the banner and this is not compared.
    std::string out_end;
  };
  // Options without a directory still give the usage screen, which then shows the changed setting
  // as the default: after +S the line for S reads "default on". The directories are passed without
  // a trailing separator, and the messages show them with one added.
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
      {{dir.path() + "missing"},
       1,
       "\nSource directory not exists:\n" + dir.path() + "missing" + kSeparator + "\n"},
      {{dir.path() + "file"},
       1,
       "\nSource directory not exists:\n" + dir.path() + "file" + kSeparator + "\n"},
      {{dir.path(), dir.path() + "gone"},
       1,
       "\nDestination directory not exists:\n" + dir.path() + "gone" + kSeparator + "\n"},
  };
  for (const Case& c : cases) {
    Outcome outcome = RunKestril(c.arguments);
    EXPECT_EQ(outcome.exit_status, c.exit_status);
    EXPECT_EQ(outcome.out.rfind(kBanner, 0), 0u);
    // Must stop the test on failure: with output shorter than out_end the subtraction below would
    // wrap around, and substr would throw instead of reporting a mismatch.
    ASSERT_GE(outcome.out.size(), c.out_end.size());
    EXPECT_EQ(outcome.out.substr(outcome.out.size() - c.out_end.size()), c.out_end);
    // Even the runs that exit with 1 leave standard error empty, because the directory messages
    // belong to the console text.
    EXPECT_EQ(outcome.err, "");
  }
}

// Several hundred pages over four levels, LF line ends, no word naming a page.
std::vector<std::string> WriteManyPages(const std::string& dir) {
  // The loops make 1 + 6 * (1 + 10 * (1 + 6)) = 427 names. The list is returned so that the caller
  // can check the pages one by one.
  std::vector<std::string> names = {"Root"};
  for (int u = 0; u < 6; ++u) {
    std::string unit = "Root_u" + std::to_string(u);
    names.push_back(unit);
    for (int c = 0; c < 10; ++c) {
      std::string cls = unit + "_c" + std::to_string(c);
      names.push_back(cls);
      // The deepest names look like Root_u0_c0_m0_x. There is no page Root_u0_c0_m0, so these
      // pages lack a direct parent page.
      for (int m = 0; m < 6; ++m) names.push_back(cls + "_m" + std::to_string(m) + "_x");
    }
  }
  for (size_t i = 0; i < names.size(); ++i) {
    // The text mixes a bare LF with a CR LF, and the running number makes the pages differ, so a
    // page written under the wrong name shows up in a comparison.
    std::string text = "<p>plain words only\nline two " + std::to_string(i) + "\r\nend";
    // Pages 0, 3, 6 and so on end with a line feed and the others stop in the middle of a line, so
    // both kinds of file ending are covered.
    if (i % 3 == 0) text += "\n";
    WriteBytes(dir + names[i] + ".htm", text);
  }
  return names;
}

// No word here names a page, so the output must be the input with its line ends normalized. With
// several hundred pages, a lost, swapped or mixed-up page would show.
TEST(CliTest, ManyPagesComeOutPageForPageWithCrLf) {
  TempDir source, dest;
  std::vector<std::string> names = WriteManyPages(source.path());
  Outcome outcome = RunKestril({source.path(), dest.path()});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("\nFinished in "), std::string::npos);
  // The equal count rules out extra files in the destination; the loop below then proves that the
  // expected ones are there.
  EXPECT_EQ(DirectoryNames(dest.path()).size(), names.size());
  for (const std::string& name : names) {
    // The expected bytes come from the program's own PageTextFromFile plus a closing CR LF, so
    // this test checks the way from source file to written file and not the rules of that
    // function.
    std::string expected = PageTextFromFile(ReadBytes(source.path() + name + ".htm")) + "\r\n";
    ASSERT_EQ(ReadBytes(dest.path() + name + ".htm"), expected) << name;
  }
}

TEST(CliTest, DebugLogLiesBesideTheExecutable) {
  TempDir program, source;
  // The program runs from a copy in its own directory because the log is written next to the
  // executable. The log's place is then known, and a debug.log near the built program can't
  // disturb the check that none exists.
  std::string copy = program.path() + FsPath(KESTRIL_BINARY).filename().string();
  std::filesystem::copy_file(KESTRIL_BINARY, FsPath(copy));
  for (const char* name : {"P", "P_U", "P_U_A", "P_U_A_Run", "P_U_B", "P_V"}) {
    WriteBytes(source.path() + name + ".htm", "x\n");
  }
  // A run without +D must come first: the check for a missing log means nothing once the second
  // run has created one. A single directory argument makes both runs work in place, so the second
  // reads what the first wrote.
  Outcome outcome = RunKestril({"-C", source.path()}, copy);
  ASSERT_EQ(outcome.exit_status, 0);
  EXPECT_FALSE(std::filesystem::exists(FsPath(program.path() + "debug.log")));

  outcome = RunKestril({"+D", source.path()}, copy);
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  std::string log = ReadBytes(program.path() + "debug.log");
  EXPECT_EQ(log.rfind("KESTRIL v2.0 debug log created at ", 0), 0u);
  // A name is split at its last underscore: P_U becomes object U owned by P, with an ownercount of
  // 1. Each level indents its trace line by one more space.
  EXPECT_NE(log.find("\r\nCreating objects...\r\n   [P] create, name=P, ownercount=0, no owner\r\n"
                     "    [P_U] create, name=U, ownercount=1, owner=P\r\n"),
            std::string::npos);
  // The expected text is unbroken from the heading to "Finished in", so it also proves what is
  // absent. Of the six pages just P, P_U and P_U_A own another page, and these three alone have an
  // item list to destroy.
  EXPECT_NE(log.find("Destroying objects...\r\n   [P] destroy item list\r\n"
                     "    [P_U] destroy item list\r\n     [P_U_A] destroy item list\r\n\r\n"
                     "Finished in "),
            std::string::npos);
  // Every console line after the banner is in the log, with CR LF.
  std::string console = outcome.out.substr(outcome.out.find('\n') + 1);
  // The console text is rewritten with CR LF line by line, so that it can be compared with the log
  // as a whole. The loop steps past the line feed it found, and so relies on the last line being
  // ended too.
  std::string console_in_log;
  for (size_t at = 0; at < console.size();) {
    size_t end = console.find('\n', at);
    console_in_log += console.substr(at, end - at) + "\r\n";
    at = end + 1;
  }
  std::string log_without_trace;
  // Starts after the log's first line, the one with the creation time. It has no counterpart on
  // the console, just as the banner, cut off above, has none in the log.
  for (size_t at = log.find("\r\n") + 2; at < log.size();) {
    size_t end = log.find("\r\n", at);
    std::string line = log.substr(at, end - at);
    // Trace lines such as "[P] create" contain "] " and are dropped. The comparison therefore
    // depends on console lines not containing these two characters.
    if (line.find("] ") == std::string::npos) log_without_trace += line + "\r\n";
    at = end + 2;
  }
  EXPECT_EQ(log_without_trace, console_in_log);
}

TEST(CliTest, AnUnwritablePageEndsTheRunAndNothingIsHalfWritten) {
  TempDir source, dest;
  for (const char* name : {"P", "P_A", "P_B", "P_C"})
    WriteBytes(source.path() + name + ".htm", "page\n");
  // A directory under the page's name can't be replaced by a file. Unlike a permission bit, this
  // also stops a run as root.
  std::filesystem::create_directory(FsPath(dest.path() + "P_B.htm"));
  Outcome outcome = RunKestril({source.path(), dest.path()});
  EXPECT_EQ(outcome.exit_status, 1);
  ExpectErrorLine(outcome.err, "cannot write '" + dest.path() + "P_B.htm': ", "Is a directory");
  EXPECT_NE(outcome.out.find("Writing parsed files...\n"), std::string::npos);
  // The run ends at the failed page and never reaches the clean-up stage, which would announce
  // itself on the console.
  EXPECT_EQ(outcome.out.find("Destroying"), std::string::npos);
  // Pages are written in name order: P and P_A are finished, P_B.htm is still the directory made
  // above, and P_C was not reached. An unfinished temporary file would show up here as an extra
  // name.
  EXPECT_EQ(DirectoryNames(dest.path()), (std::vector<std::string>{"P.htm", "P_A.htm", "P_B.htm"}));
  EXPECT_EQ(ReadBytes(dest.path() + "P_A.htm"), "page\r\n");
}

TEST(CliTest, AnUnreadablePageEndsTheRun) {
  TempDir source, dest;
  WriteBytes(source.path() + "P.htm", "page\n");
#ifdef _WIN32
  // Held by another program for longer than kestril waits.
  WriteBytes(source.path() + "P_A.htm", "page\n");
  // The object has to stay in scope until the run is over, since it is what keeps the file held.
  testing::HeldFile held(source.path() + "P_A.htm");
  ASSERT_TRUE(held.held());
  const std::string reason = "(a sharing violation)";
#else
  // A link to nothing is listed in the directory but fails to open, which works for root too,
  // where removing the read permission would not.
  ASSERT_EQ(::symlink("nowhere", (source.path() + "P_A.htm").c_str()), 0);
  const std::string reason = "No such file or directory";
#endif
  Outcome outcome = RunKestril({source.path(), dest.path()});
  EXPECT_EQ(outcome.exit_status, 1);
  ExpectErrorLine(outcome.err, "cannot read '" + source.path() + "P_A.htm': ", reason);
  // P.htm could be read and still was not written: a read error ends the run before the first page
  // reaches the destination.
  EXPECT_TRUE(DirectoryNames(dest.path()).empty());
}

// kestril may start itself again at once to change how it allocates memory.
// Named to the system's loader on a command line it must not: the loader
// would take its first argument for the program.
TEST(CliTest, StartedByItsLoaderByNameItRunsAsUsual) {
#if defined(_WIN32)
  GTEST_SKIP() << "needs the system's program loader by name, which Windows lacks";
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' runtimes expect the program where the system puts it";
#else
  const std::string loader = "/lib64/ld-linux-x86-64.so.2";
  // The path belongs to 64-bit x86 Linux. Elsewhere the test is skipped, not failed.
  if (::access(loader.c_str(), X_OK) != 0) GTEST_SKIP() << "no loader at " << loader;
  TempDir source, dest;
  for (const char* name : {"P", "P_A"}) WriteBytes(source.path() + name + ".htm", "page\n");
  // The third argument goes in front of the program, so the shell replaces itself with the loader,
  // which receives the program's path and then the two directories.
  Outcome outcome =
      RunKestril({source.path(), dest.path()}, KESTRIL_BINARY, "exec " + loader + " ");
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_EQ(DirectoryNames(dest.path()), (std::vector<std::string>{"P.htm", "P_A.htm"}));
#endif
}

// Opening a FIFO for reading normally waits until someone opens it for writing. Nobody does here,
// so a plain open would hang the run and the test with it.
TEST(CliTest, SpecialFilesNeverBlockTheRun) {
#ifdef _WIN32
  GTEST_SKIP() << "needs FIFOs, which Windows lacks";
#else
  TempDir source, dest;
  WriteBytes(source.path() + "P.htm", "page\n");
  ASSERT_EQ(::mkfifo((source.path() + "pipe.gif").c_str(), 0644), 0);  // skipped when copying
  Outcome outcome = RunKestril({source.path(), dest.path()});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_EQ(DirectoryNames(dest.path()), (std::vector<std::string>{"P.htm"}));

  // The same kind of file under a page's name is an error and not skipped, because a page that
  // can't be read must not go missing silently.
  ASSERT_EQ(::mkfifo((source.path() + "P_A.htm").c_str(), 0644), 0);
  outcome = RunKestril({source.path(), dest.path()});
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.err,
            "kestril: cannot read '" + source.path() + "P_A.htm': not a regular file\n");
#endif
}

// With one directory the source is also the destination. The pages are replaced where they lie and
// the step that copies other files is left out.
TEST(CliTest, InPlaceRunReplacesThePages) {
  TempDir dir;
  WriteBytes(dir.path() + "P.htm", "See Q\n");
  WriteBytes(dir.path() + "P_Q.htm", "Back to P\n");
  Outcome outcome = RunKestril({"+S", dir.path()});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_EQ(outcome.out.find("Copying other files"), std::string::npos);
  // The word Q in P.htm is resolved to its member page P_Q. The link uses the file name, and the
  // title shows the same name with a dot for the underscore.
  EXPECT_EQ(ReadBytes(dir.path() + "P.htm"), "See <a href=\"P_Q.htm\" title=\"P.Q\">Q</a>\r\n");
  EXPECT_EQ(ReadBytes(dir.path() + "P_Q.htm"), "Back to <a href=\"P.htm\" title=\"P\">P</a>\r\n");
  // The full listing also shows that no temporary file stays behind; the style sheet is there
  // because of +S.
  EXPECT_EQ(DirectoryNames(dir.path()),
            (std::vector<std::string>{"P.htm", "P_Q.htm", "SorwenPages.css"}));
}

TEST(CliTest, ALinkAtADestinationPageIsReplacedNotFollowed) {
  TempDir source, dest, elsewhere;
  WriteBytes(source.path() + "P.htm", "page\n");
  // The file lies outside the destination, so a write that went through the link would change
  // these bytes.
  WriteBytes(elsewhere.path() + "target", "untouched");
  if (!testing::MakeSymlink(elsewhere.path() + "target", dest.path() + "P.htm"))
    GTEST_SKIP() << "this system makes no symbolic links";
  Outcome outcome = RunKestril({source.path(), dest.path()});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_EQ(ReadBytes(elsewhere.path() + "target"), "untouched");
  // The link itself must be gone. Reading P.htm alone could not tell a new file from a link whose
  // target had been overwritten.
  EXPECT_FALSE(std::filesystem::is_symlink(FsPath(dest.path() + "P.htm")));
  EXPECT_EQ(ReadBytes(dest.path() + "P.htm"), "page\r\n");
}

// A junction points to a directory, so following it would put files into `elsewhere`. Its listing
// must therefore still hold nothing but "kept".
TEST(CliTest, AJunctionAtADestinationPageIsReplacedNotFollowed) {
  TempDir source, dest, elsewhere;
  WriteBytes(source.path() + "P.htm", "page\n");
  WriteBytes(elsewhere.path() + "kept", "untouched");
  if (!testing::MakeJunction(elsewhere.path(), dest.path() + "P.htm"))
    GTEST_SKIP() << "this system makes no junctions (only Windows does, and Wine does not)";
  Outcome outcome = RunKestril({source.path(), dest.path()});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_EQ(DirectoryNames(elsewhere.path()), (std::vector<std::string>{"kept"}));
  EXPECT_EQ(ReadBytes(dest.path() + "P.htm"), "page\r\n");
}

TEST(CliTest, TheSampleDocumentationLinks) {
  TempDir dest;
  Outcome outcome = RunKestril({"+S", KESTRIL_SOURCE_DIR "/sample/docs", dest.path()});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  std::string circle = ReadBytes(dest.path() + "Demo_Shapes_TCircle.htm");
  // The title is the page's file name without its extension and with dots for underscores.
  EXPECT_NE(circle.find("<title>Demo.Shapes.TCircle</title>"), std::string::npos);
  // TCircle has no Create of its own: it inherits TShape's.
  EXPECT_NE(circle.find("<a href=\"Demo_Shapes_TShape_Create.htm\" "
                        "title=\"Demo.Shapes.TShape.Create\">Create</a>"),
            std::string::npos);
  EXPECT_NE(circle.find("<a href=\"Demo_Shapes_TShape.htm\">the base class TShape</a>"),
            std::string::npos);
  // Files that are no pages are copied byte for byte, without the change of line ends that pages
  // get.
  EXPECT_EQ(ReadBytes(dest.path() + "logo.gif"),
            ReadBytes(KESTRIL_SOURCE_DIR "/sample/docs/logo.gif"));
  EXPECT_TRUE(std::filesystem::exists(dest.path() + "SorwenPages.css"));
}

#ifndef _WIN32
// Runs `binary` with `arguments` and its standard output on `stdout_fd`;
// only standard error is captured.
Outcome RunWithStdoutOn(int stdout_fd, const std::vector<std::string>& arguments,
                        const std::string& binary = KESTRIL_BINARY) {
  TempDir capture;
  std::string err_path = capture.path() + "err";
  std::vector<std::string> words = {binary};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The extra place is for the null pointer that execv needs at the end of the array.
  argv.reserve(words.size() + 1);
  // The pointers refer to the strings inside `words`, so that vector must not grow or change from
  // here until the child has called execv.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A failed open gives -1, which makes the second dup2 fail as well. The codes 126 and 127
    // differ from the status 1 the caller expects, so a broken setup can't pass for a refusal by
    // kestril. _exit leaves without flushing output buffers inherited from the test program.
    if (::dup2(stdout_fd, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Outcome outcome;
  // A child ended by a signal has no exit status and is reported as -1. A run killed by SIGPIPE
  // thus differs from one that noticed the failed write and exited with 1.
  outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Read after waitpid, when the child has finished writing, and before `capture` goes out of
  // scope.
  outcome.err = ReadBytes(err_path);
  return outcome;
}
#endif

TEST(CliTest, AConsoleThatCannotBeWrittenStopsTheRun) {
#ifdef _WIN32
  GTEST_SKIP() << "needs /dev/full and a pipe without a reader by descriptor, which Windows lacks";
#else
  TempDir source, dest;
  for (const char* name : {"P", "P_A"}) WriteBytes(source.path() + name + ".htm", "page\n");
  // This device opens normally and then fails every write as if the disk were full, so the error
  // appears at the first output and not at start-up.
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
  // The usage screen normally exits with 0 and must now give 1. A missing directory gives 1
  // anyway, so there it is the text on standard error that shows the failed write was noticed.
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
    // Both directories are valid in the first and last case, and still no page may be written once
    // the console has failed.
    EXPECT_TRUE(DirectoryNames(dest.path()).empty()) << c.reason;
  }
  ::close(full);
  ::close(pipe_ends[1]);
#endif
}

TEST(CliTest, ADebugLogThatCannotBeWrittenStopsTheRunAtOnce) {
#ifdef _WIN32
  GTEST_SKIP() << "needs /dev/full, which Windows lacks";
#else
  TempDir program, source, dest;
  std::string copy = program.path() + "kestril";
  std::filesystem::copy_file(KESTRIL_BINARY, copy);
  ::chmod(copy.c_str(), 0755);
  // The program finds its log file through this link, so opening it succeeds and writing to it
  // fails. The copy in a directory of its own keeps the link away from the built program.
  ASSERT_EQ(::symlink("/dev/full", (program.path() + "debug.log").c_str()), 0);
  // Makes P and P_1 to P_48, so there is real work that the run must not begin.
  for (int i = 0; i < 49; ++i) {
    WriteBytes(source.path() + (i == 0 ? "P" : "P_" + std::to_string(i)) + ".htm", "page\n");
  }
  Outcome outcome = RunKestril({"+D", source.path(), dest.path()}, copy);
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.err,
            "kestril: cannot write '" + program.path() + "debug.log': No space left on device\n");
  // Neither the reading nor the closing message may appear: the failure has to end the run at the
  // start of the log, not when the log is closed.
  EXPECT_EQ(outcome.out.find("Reading files"), std::string::npos);
  EXPECT_EQ(outcome.out.find("Finished in"), std::string::npos);
  EXPECT_TRUE(DirectoryNames(dest.path()).empty());
#endif
}

TEST(CliTest, WrittenFilesNeverTakeSetuidSetgidOrStickyBits) {
#ifdef _WIN32
  GTEST_SKIP() << "needs POSIX permission bits, which Windows lacks";
#else
  TempDir source, dest;
  // The mask can be read only by setting it, so it is set to 0 and put back at once, before any
  // file is created.
  mode_t umask = ::umask(0);
  ::umask(umask);
  struct Case {
    const char* name;
    mode_t source_mode;
    mode_t written_mode;
  };
  // Pages keep the ordinary permission bits of their source whatever the umask: 04755 becomes
  // 0755. A copied file ignores its source's bits: with a umask of 077, tool.sh gets 0755 & ~077 =
  // 0700.
  const Case cases[] = {
      {"P.htm", 04755, 0755},
      {"P_A.htm", 02750, 0750},
      {"P_B.htm", 01644, 0644},
      {"tool.sh", 06755, 0755 & ~umask},  // copies get the bits a new file gets
  };
  for (const Case& c : cases) {
    WriteBytes(source.path() + c.name, "page\n");
    // Set after the content, because writing to a file may clear its setuid and setgid bits.
    // Unlike the mode given when a file is created, chmod is not reduced by the umask.
    ASSERT_EQ(::chmod((source.path() + c.name).c_str(), c.source_mode), 0);
  }
  Outcome outcome = RunKestril({source.path(), dest.path()});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  for (const Case& c : cases) {
    struct stat st;
    ASSERT_EQ(::stat((dest.path() + c.name).c_str(), &st), 0) << c.name;
    // The mask 07777 drops the file type but keeps the three special bits, so one left over makes
    // the comparison fail.
    EXPECT_EQ(st.st_mode & 07777, c.written_mode) << c.name;
  }
#endif
}

TEST(CliTest, AQuotedAngleBracketKeepsItsTagWhole) {
  TempDir source, dest;
  // If the tag ended at the first '>', the second Widget in alt would count as text and become a
  // link. In the title tag, b"> would be taken for part of the title and be replaced with it. Only
  // the Widget after the image is real text.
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
  // An existing file, a directory, a missing name and the very file being copied. Writing through
  // the third link would create its target; through the last it could empty the source before it
  // was read.
  const std::string targets[] = {elsewhere.path() + "file", elsewhere.path() + "dir",
                                 elsewhere.path() + "missing", source.path() + "logo.gif"};
  for (const std::string& target : targets) {
    // A fresh destination for each target, so that no link or copy from the round before is in the
    // way.
    TempDir dest;
    std::string link = dest.path() + "logo.gif";
    if (!testing::MakeSymlink(target, link)) GTEST_SKIP() << "this system makes no symbolic links";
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

TEST(CliTest, UnicodeNamesAreReadLinkedWrittenAndPrinted) {
  TempDir base;
  // Cyrillic, CJK and an emoji outside the Basic Multilingual Plane.
  const std::string source = base.path() + "\u0438\u0441\u0442\u043e\u0447\u043d\u0438\u043a";
  // The emoji takes four bytes in UTF-8 and two units in UTF-16, so code that counts one unit per
  // character would fail on it.
  const std::string dest = base.path() + "\u51fa\u529b\U0001F600";
  // FsPath turns the UTF-8 string into a path the system understands; the directory names carry no
  // trailing separator, so the lines below add it.
  std::filesystem::create_directory(FsPath(source));
  std::filesystem::create_directory(FsPath(dest));
  const std::string root = "\u041f\u0440\u043e\u0435\u043a\u0442";  // Проект
  const std::string unit = "\u5355\u5143\U0001F680";                // 单元🚀
  WriteBytes(source + kSeparator + root + ".htm", "See " + unit + "\n");
  WriteBytes(source + kSeparator + root + "_" + unit + ".htm", "Back to " + root + "\n");
  WriteBytes(source + kSeparator + "\u56fe.gif", "GIF");
  Outcome outcome = RunKestril({source, dest});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_NE(
      outcome.out.find("  From: " + source + kSeparator + "\n  To: " + dest + kSeparator + "\n"),
      std::string::npos);
  // The names are expected in byte order: '.' sorts before '_', which puts a page ahead of its
  // members, and the Cyrillic letters come before the CJK one.
  EXPECT_EQ(DirectoryNames(dest),
            (std::vector<std::string>{root + ".htm", root + "_" + unit + ".htm", "\u56fe.gif"}));
  // Links name the file in UTF-8, whatever the system's names are made of.
  EXPECT_EQ(ReadBytes(dest + kSeparator + root + ".htm"), "See <a href=\"" + root + "_" + unit +
                                                              ".htm\" title=\"" + root + "." +
                                                              unit + "\">" + unit + "</a>\r\n");
  EXPECT_EQ(ReadBytes(dest + kSeparator + "\u56fe.gif"), "GIF");
}

TEST(CliTest, PathsLongerThanTheOldLimitWork) {
  TempDir base;
  // Windows once limited paths to 260 characters; kestril must not be.
  std::string source = base.path();
  // Six levels of 60 letters and a separator add 366 characters. Each name stays well below the
  // usual limit of 255 for a single component, so it is the whole path that is put to the test.
  // create_directory makes one level at a time, hence the call inside the loop.
  for (int level = 0; level < 6; ++level) {
    source += std::string(60, static_cast<char>('a' + level)) + kSeparator;
    std::filesystem::create_directory(FsPath(source));
  }
  std::string dest = source + "out" + kSeparator;
  std::filesystem::create_directory(FsPath(dest));
  const std::string long_name = "P_" + std::string(150, 'U');
  // This 150-letter word names the page P_UUU..., so resolving and writing are exercised with the
  // long name and not just reading.
  WriteBytes(source + "P.htm", "See " + std::string(150, 'U') + "\n");
  WriteBytes(source + long_name + ".htm", "Back to P\n");
  WriteBytes(source + "logo.gif", "GIF");
  ASSERT_GT((source + long_name + ".htm").size(), 400u);
  Outcome outcome = RunKestril({"+S", source, dest});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  // Capitals sort before small letters in this listing, so the style sheet comes ahead of
  // logo.gif.
  EXPECT_EQ(DirectoryNames(dest),
            (std::vector<std::string>{"P.htm", long_name + ".htm", "SorwenPages.css", "logo.gif"}));
  EXPECT_EQ(ReadBytes(dest + long_name + ".htm"),
            "Back to <a href=\"P.htm\" title=\"P\">P</a>\r\n");
}

// Where file names ignore case (Windows), ".HTM" marks a page like ".htm"
// does, and the page is written under the name its links use; elsewhere such
// a file is another file and copied. ".html" is never a page.
TEST(CliTest, TheCaseOfThePageExtension) {
  TempDir source, dest, in_place;
  // The same four files go into both directories, since a run in place has to rename P_A.HTM to
  // P_A.htm while a run into another directory simply writes the new name.
  for (const std::string& dir : {source.path(), in_place.path()}) {
    WriteBytes(dir + "P.htm", "See A and B\n");
    WriteBytes(dir + "P_A.HTM", "A\n");
    WriteBytes(dir + "P_B.Htm", "B\n");
    WriteBytes(dir + "P_C.html", "C\n");
  }
  ASSERT_EQ(RunKestril({source.path(), dest.path()}).exit_status, 0);
  ASSERT_EQ(RunKestril({in_place.path()}).exit_status, 0);
  const std::string linked =
      "See <a href=\"P_A.htm\" title=\"P.A\">A</a> and "
      "<a href=\"P_B.htm\" title=\"P.B\">B</a>\r\n";
  if (kFileNamesIgnoreCase) {
    for (const std::string& dir : {dest.path(), in_place.path()}) {
      // The old spelling must be gone in place as well: a leftover P_A.HTM would show in the list.
      EXPECT_EQ(DirectoryNames(dir),
                (std::vector<std::string>{"P.htm", "P_A.htm", "P_B.htm", "P_C.html"}));
      EXPECT_EQ(ReadBytes(dir + "P.htm"), linked);
      EXPECT_EQ(ReadBytes(dir + "P_A.htm"), "A\r\n");
      EXPECT_EQ(ReadBytes(dir + "P_C.html"), "C\n");
    }
  } else {
    EXPECT_EQ(DirectoryNames(dest.path()),
              (std::vector<std::string>{"P.htm", "P_A.HTM", "P_B.Htm", "P_C.html"}));
    // With P_A.HTM and P_B.Htm not taken as pages, the words A and B name nothing and stay plain
    // text. The line ends tell the two treatments apart: the page gets CR LF, the copied file
    // keeps its LF.
    EXPECT_EQ(ReadBytes(dest.path() + "P.htm"), "See A and B\r\n");
    EXPECT_EQ(ReadBytes(dest.path() + "P_A.HTM"), "A\n");
  }
}

TEST(CliTest, DirectoryArgumentsEndingInEitherSeparator) {
  if (kPathSeparator == '/') GTEST_SKIP() << "only Windows has two separators";
  TempDir dir;
  WriteBytes(dir.path() + "P.htm", "page\n");
  // path() ends with a separator; without it the loop can try no ending, a backslash and a slash
  // on the same directory.
  std::string bare = dir.path().substr(0, dir.path().size() - 1);
  for (const std::string& argument : {bare, bare + "\\", bare + "/"}) {
    Outcome outcome = RunKestril({"-C", argument});
    ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
    // A missing separator is added as a backslash and one already there is kept: "dir" and "dir\"
    // are both shown as "dir\", while "dir/" stays "dir/".
    std::string expected = argument.back() == '/' ? argument : bare + "\\";
    EXPECT_NE(outcome.out.find("  From: " + expected + "\n  To: " + expected + "\n"),
              std::string::npos)
        << outcome.out;
  }
}

}  // namespace
}  // namespace kestril
