// Runs the built executable with the files a user names: the report and the
// debug log never replace what the run reads or writes, nor a device or a
// pipe; ignore lists come from files and pipes; other sets' inventories are
// read before any page is written; out of memory and odd bytes
// in paths each end in one line.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <map>

#include "inventory_files.h"
#include "linking/inventory.h"
#include "test_util.h"

namespace kestril {
namespace {

using testing::DirectoryNames;
using testing::FsPath;
using testing::MakeSymlink;
using testing::Outcome;
using testing::ReadBytes;
using testing::RunKestril;
using testing::TempDir;
using testing::WriteBytes;
using testing::ZlibCompressed;

// Every file of a directory tree, by path below it, with its bytes; links as
// "-> target".
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  // Two snapshots are equal only if the tree has the same names, bytes and link targets, so
  // comparing one from before a run with one from after shows a file added, removed or altered.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(FsPath(dir))) {
    std::string relative = entry.path().lexically_relative(FsPath(dir)).generic_string();
    // Links are tested first because is_regular_file follows them: a link to a page would
    // otherwise be recorded as the page's bytes.
    if (entry.is_symlink()) {
      files[relative] = "-> " + std::filesystem::read_symlink(entry.path()).generic_string();
    } else if (entry.is_regular_file()) {
      files[relative] = ReadBytes(entry.path().string());
    } else {
      // A named pipe is only noted, as opening one that has no writer would block.
      files[relative] = entry.is_directory() ? "(directory)" : "(special)";
    }
  }
  return files;
}

// The inventory of a set with the class TCanvas and its member Draw.
std::string CanvasInventory() {
  InventoryWriter writer;
  // The "$" in a location stands for the entry's own name, so TCanvas is found at
  // canvas.html#gfx.TCanvas.
  writer.Add({"gfx.TCanvas", "py", "class", "1", "canvas.html#$", "-"});
  writer.Add({"gfx.TCanvas.Draw", "py", "method", "1", "canvas.html#$", "-"});
  writer.Add({"gfx.Fill", "py", "function", "1", "fill.html#$", "-"});
  return writer.Finish("Graphics", "");
}

// `header`, then `lines` compressed as an inventory's entries are.
std::string InventoryWithLines(const std::string& header, const std::string& lines) {
  return header + ZlibCompressed(lines);
}

// A source with pages and a picture, a destination from an earlier run, an
// ignore list and another set's inventory, all under one directory.
struct Fixture {
  // Declared first because the paths below are built from it in declaration order; it is also
  // destroyed last.
  TempDir root;
  std::string src = root.path() + "src" + testing::kSeparator;
  std::string out = root.path() + "out" + testing::kSeparator;
  std::string ignore = root.path() + "i.txt";
  std::string inventory = root.path() + "gfx.inv";

  Fixture() {
    std::filesystem::create_directories(FsPath(src));
    std::filesystem::create_directories(FsPath(out));
    for (const char* name : {"Demo", "Demo_Shapes", "Demo_Shapes_Draw"}) {
      // Each page's text uses names of the set, so a run that goes ahead has links to write.
      WriteBytes(src + name + ".htm", std::string("<title>x</title>Draw and Shapes in ") + name);
    }
    WriteBytes(src + "logo.gif", "GIF");
    // The old contents differ from what a run would write, so a run that should have been refused
    // shows up in a Snapshot.
    WriteBytes(out + "Demo.htm", "old page");
    WriteBytes(out + "logo.gif", "old GIF");
    WriteBytes(out + "SorwenPages.css", "old css");
    WriteBytes(ignore, "Shapes\n");
    WriteBytes(inventory, CanvasInventory());
  }
};

TEST(NamedFilesCliTest, ANamedOutputNeverReplacesWhatTheRunReadsOrWritesNorASpecialFile) {
  // One refused run. `in_place` leaves the destination off the command line, so the source
  // directory is also where pages would be written.
  struct Case {
    std::vector<std::string> options;  // "S/" and "O/" stand for the source and destination
    std::string path;                  // the one refused, as named
    std::string reason;
    bool in_place = false;
  };
  const std::string kSep = testing::kSeparator;
  const Case cases[] = {
      {{"--report=S/Demo.htm"}, "S/Demo.htm", "it is a page of the source directory"},
      {{"--dry-run", "--report=S/Demo.htm"},
       "S/Demo.htm",
       "it is a page of the source directory",
       true},
      {{"--report=O/Demo.htm"}, "O/Demo.htm", "it is a page of the destination directory"},
      {{"--report=O/Demo_New.htm"}, "O/Demo_New.htm", "it is a page of the destination directory"},
      {{"+S", "--report=O/SorwenPages.css"},
       "O/SorwenPages.css",
       "it is the style sheet of the destination directory"},
      {{"--report=O/logo.gif"},
       "O/logo.gif",
       "it is where the run copies a file of the source directory"},
      {{"--report=S/logo.gif"},
       "S/logo.gif",
       "it is a file the run copies from the source directory"},
      {{"--ignore=R/i.txt", "--report=R/i.txt"}, "R/i.txt", "it is the ignore list"},
      {{"--report=R/r.json", "--debug-log=R/r.json"}, "R/r.json", "it is the report"},
      {{"--external=R/gfx.inv=http://x", "--inventory=R/gfx.inv"},
       "R/gfx.inv",
       "it is the inventory of another set"},
      {{"--external=R/gfx.inv", "--report=R/gfx.inv"},
       "R/gfx.inv",
       "it is the inventory of another set"},
      {{"--debug-log=S/Demo_Shapes.htm"},
       "S/Demo_Shapes.htm",
       "it is a page of the source directory"},
      {{"--report=R/dir"}, "R/dir", "Is a directory"},
#ifdef _WIN32
      // Names in any letter case, and "\" (every "/" here) as the separator.
      {{"--report=S/DEMO.HTM"}, "S/DEMO.HTM", "it is a page of the source directory"},
      {{"--ignore=R/i.txt", "--report=R/I.TXT"}, "R/I.TXT", "it is the ignore list"},
      {{"+S", "--report=O/sorwenpages.css"},
       "O/sorwenpages.css",
       "it is the style sheet of the destination directory"},
#else
      // Through links: to a page, into the source, to a stream, to a device.
      {{"--report=R/to_page.json"}, "R/to_page.json", "it is a page of the source directory"},
      {{"--report=R/to_src/Demo.htm"}, "R/to_src/Demo.htm", "it is a page of the source directory"},
      {{"--report=R/stdout"}, "R/stdout", "not a regular file"},
      {{"--report=R/null"}, "R/null", "not a regular file"},
      {{"--report=R/fifo"}, "R/fifo", "not a regular file"},
      {{"--debug-log=R/fifo"}, "R/fifo", "not a regular file"},
#endif
  };
  for (const Case& c : cases) {
    // A fixture per case, so that a run that did write something cannot affect the next case.
    Fixture f;
    std::filesystem::create_directories(FsPath(f.root.path() + "dir"));
#ifndef _WIN32
    // These serve the cases that reach a file by another name: the run has to judge what a path
    // leads to, not how it is spelled.
    ASSERT_TRUE(MakeSymlink(f.src + "Demo_Shapes.htm", f.root.path() + "to_page.json"));
    ASSERT_TRUE(MakeSymlink(f.src, f.root.path() + "to_src"));
    ASSERT_TRUE(MakeSymlink("/proc/self/fd/1", f.root.path() + "stdout"));
    ASSERT_TRUE(MakeSymlink("/dev/null", f.root.path() + "null"));
    ASSERT_EQ(::mkfifo((f.root.path() + "fifo").c_str(), 0600), 0);
#endif
    // Puts the fixture's directories in place of the marks, so "R/r.json" becomes a path below the
    // root. Just the first of each mark is replaced, so a case must not use one twice in the same
    // option.
    auto expand = [&](std::string text) {
      for (auto [mark, dir] : {std::pair<std::string, std::string>{"S/", f.src},
                               {"O/", f.out},
                               {"R/", f.root.path()}}) {
        if (text.find(mark) != std::string::npos) text.replace(text.find(mark), 2, dir);
      }
      // Done after the marks, so that the "/" written in the cases becomes the system's separator
      // too and the expected path matches the message byte for byte.
      std::replace(text.begin(), text.end(), '/', testing::kSeparator[0]);
      return text;
    };
    std::vector<std::string> arguments;
    for (const std::string& option : c.options) arguments.push_back(expand(option));
    arguments.push_back(f.src);
    if (!c.in_place) arguments.push_back(f.out);
    // Taken once the links and the pipe are there, so they are part of what must not change.
    std::map<std::string, std::string> before = Snapshot(f.root.path());
    Outcome outcome = RunKestril(arguments);
    std::string path = expand(c.path);
    EXPECT_EQ(outcome.exit_status, 1) << path;
    // With "\" as the separator the system words this error differently, so only the start of the
    // line is compared.
    if (c.reason == "Is a directory" && kPathSeparator == '\\') {
      EXPECT_EQ(outcome.err.rfind("kestril: cannot write '" + path + "': ", 0), 0u) << outcome.err;
    } else {
      EXPECT_EQ(outcome.err, "kestril: cannot write '" + path + "': " + c.reason + "\n");
    }
    // No progress line yet: the refusal must come before the run starts on the files.
    EXPECT_EQ(outcome.out.find("Reading files list"), std::string::npos) << path;
    EXPECT_EQ(Snapshot(f.root.path()), before) << path;
  }
}

TEST(NamedFilesCliTest, AnotherSetsInventoryIsReadWholeBeforeAnyPageIsWritten) {
  const std::string inventory = CanvasInventory();
  // Everything up to and including "zlib.\n", which is six bytes long; the compressed entries
  // begin right after it.
  const std::string header = inventory.substr(0, inventory.find("zlib.\n") + 6);
  struct Case {
    std::string bytes;  // of R/bad.inv; "" for none there
    std::string reason;
  };
  // Each row fails at a later point: no file, the wrong version, bytes that are no zlib stream, a
  // stream without its last six bytes, and an entry line of a single word. A zlib stream ends with
  // a four-byte checksum, so cutting six bytes takes that and the end of the data. "%" stands for
  // the path.
  const Case cases[] = {
      {"", "cannot read '%': "},
      {"# Sphinx inventory version 1\n# Project: x\n# Version: 1\nfw.Draw mod fw.html\n",
       "cannot read inventory '%': not an inventory of version 2 (its header does not say so)"},
      {header + "not zlib at all", "cannot read inventory '%': its compressed entries are corrupt"},
      {inventory.substr(0, inventory.size() - 6),
       "cannot read inventory '%': its compressed entries are cut short"},
      {InventoryWithLines(header, "gfx.Ok py:class 1 ok.html -\nno-role-here\n"),
       "cannot read inventory '%': line 2 of its entries does not parse"},
  };
  for (const Case& c : cases) {
    Fixture f;
    std::string bad = f.root.path() + "bad.inv";
    if (!c.bytes.empty()) WriteBytes(bad, c.bytes);
    std::map<std::string, std::string> before = Snapshot(f.root.path());
    // The good inventory comes first: every one is read before the run starts.
    Outcome outcome =
        RunKestril({"--external=" + f.inventory, "--external=" + bad + "=http://x", f.src, f.out});
    std::string reason = c.reason;
    reason.replace(reason.find('%'), 1, bad);
    EXPECT_EQ(outcome.exit_status, 1) << reason;
    // Compared as a prefix, since the reason for a missing file goes on after the colon.
    EXPECT_EQ(outcome.err.rfind("kestril: " + reason, 0), 0u) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_EQ(outcome.out.find("Reading files list"), std::string::npos) << reason;
    EXPECT_EQ(Snapshot(f.root.path()), before) << reason;
  }
}

TEST(NamedFilesCliTest, WordsNamingNoPageHereLinkToTheOtherSetUnderItsLocation) {
  struct Case {
    std::string external;  // "R/" stands for the root directory
    std::string href;      // of the link to TCanvas
  };
  const Case cases[] = {
      {"--external=R/gfx.inv=https://example.org/gfx",
       "https://example.org/gfx/canvas.html#gfx.TCanvas"},
      {"--external=R/gfx.inv=../other docs/", "../other%20docs/canvas.html#gfx.TCanvas"},
      // Without a location, the directory of the inventory as written.
      {"--external=R/gfx.inv", "R/canvas.html#gfx.TCanvas"},
  };
  for (const Case& c : cases) {
    Fixture f;
    // Replaces the fixture's page with words of three kinds: names only the other set has, a name
    // only this set has, and Draw, which both have.
    WriteBytes(f.src + "Demo_Shapes_Draw.htm",
               "Draw on TCanvas with TCanvas.Draw; see Shapes and Fill.");
    // An href uses "/" on every system, while the root path has the system's own separator.
    std::string root = f.root.path();
    std::replace(root.begin(), root.end(), '\\', '/');
    std::string external = c.external;
    external.replace(external.find("R/"), 2, f.root.path());
    std::string href = c.href;
    if (href.rfind("R/", 0) == 0) href.replace(0, 2, root);
    Outcome outcome = RunKestril({external, "--report=" + f.root.path() + "r.json", f.src, f.out});
    ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
    std::string page = ReadBytes(f.out + "Demo_Shapes_Draw.htm");
    const std::string canvas = "<a href=\"" + href + "\" title=\"gfx.TCanvas\">TCanvas</a>";
    // Draw names the page itself: it stays plain, qualified or not, as a
    // word naming a page here always resolves as it would without other sets.
    EXPECT_NE(
        page.find("Draw on " + canvas + " with TCanvas.Draw; see <a href=\"Demo_Shapes.htm\""),
        std::string::npos)
        << page;
    // The last word of the page, with its full stop left outside the link.
    EXPECT_NE(page.find("title=\"gfx.Fill\">Fill</a>."), std::string::npos) << page;
    std::string report = ReadBytes(f.root.path() + "r.json");
    // The two external links are the first TCanvas and Fill; TCanvas.Draw stayed plain and adds
    // none.
    EXPECT_NE(report.find("\"links\": 4, \"external_links\": 2,"), std::string::npos) << report;
  }
}

TEST(NamedFilesCliTest, ALinkAtANamedOutputIsReplacedNeverWrittenThrough) {
  Fixture f;
  // The targets exist and hold known text, so writing through a link would change them.
  WriteBytes(f.root.path() + "elsewhere.txt", "keep me");
  WriteBytes(f.root.path() + "elsewhere.log", "keep me too");
  std::string report = f.root.path() + "r.json";
  std::string log = f.root.path() + "k.log";
  if (!MakeSymlink(f.root.path() + "elsewhere.txt", report) ||
      !MakeSymlink(f.root.path() + "elsewhere.log", log)) {
    GTEST_SKIP() << "no symbolic links here";
  }
  // A report beside the pages is fine when it is none of them.
  std::string beside = f.out + "ties.html";
  Outcome outcome = RunKestril({"--report=" + report, "--debug-log=" + log, f.src, f.out});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err << outcome.out;
  EXPECT_EQ(ReadBytes(f.root.path() + "elsewhere.txt"), "keep me");
  EXPECT_EQ(ReadBytes(f.root.path() + "elsewhere.log"), "keep me too");
  // The link itself must be gone, with a file in its place that holds the output.
  EXPECT_FALSE(std::filesystem::is_symlink(FsPath(report)));
  EXPECT_FALSE(std::filesystem::is_symlink(FsPath(log)));
  EXPECT_NE(ReadBytes(report).find("\"kestril_report\""), std::string::npos);
  EXPECT_EQ(ReadBytes(log).rfind("KESTRIL v2.0 debug log created at ", 0), 0u);
  EXPECT_NE(ReadBytes(log).find("\r\nFinished in "), std::string::npos);
  // Runs over the output of the first run, so the report lands beside pages that are already
  // there.
  outcome = RunKestril({"--report=" + beside, f.src, f.out});
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
}

TEST(NamedFilesCliTest, HelpAndVersionAnswerOnStandardOutput) {
  struct Case {
    std::vector<std::string> arguments;
    std::string out_end;
  };
  // In the second row --help is answered although another option and two directories are on the
  // line, and no run follows.
  const Case cases[] = {
      {{"--help"}, "  --version - show the version\n"},
      {{"+S", "--help", "docs", "out"}, "  --version - show the version\n"},
      {{"--version"}, "KESTRIL for SORWEN 0.8 version 2.0 by the KESTRIL authors\n"},
  };
  for (const Case& c : cases) {
    Outcome outcome = RunKestril(c.arguments);
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    // Stops at a shorter output, for which the subtraction below would wrap round.
    ASSERT_GE(outcome.out.size(), c.out_end.size());
    EXPECT_EQ(outcome.out.substr(outcome.out.size() - c.out_end.size()), c.out_end);
    EXPECT_EQ(outcome.out.find("Reading files"), std::string::npos);
  }
  EXPECT_EQ(RunKestril({"--version"}).out,
            "KESTRIL for SORWEN 0.8 version 2.0 by the KESTRIL authors\n");
  EXPECT_NE(RunKestril({"--help"}).out.find("\n  --debug-log=FILE - "), std::string::npos);
}

TEST(NamedFilesCliTest, IgnoreListsAreTrimmedMergedAndReadFromPipes) {
  struct Case {
    std::vector<std::string> options;
    std::string prefix;  // for the shell: what feeds a pipe
  };
  Fixture f;
  // Vertical tabs and form feeds have to be trimmed too. If they stayed on the word, Draw would
  // not match and would still link.
  WriteBytes(f.root.path() + "draw.txt", "\v\f Draw \f\v\r\n");
  WriteBytes(f.root.path() + "shapes.txt", "Shapes\n");
  std::vector<Case> cases = {
      {{"--ignore=" + f.root.path() + "draw.txt", "--ignore=" + f.root.path() + "shapes.txt"}, ""},
  };
#ifndef _WIN32
  // The shell runs the prefix with kestril after it: printf turns "\n" into line breaks and feeds
  // standard input here, and descriptor 3 in the next case. exec puts kestril in the shell's
  // place, where that descriptor is still open.
  cases.push_back({{"--ignore=/dev/stdin"}, "printf 'Draw\\nShapes\\n' | exec "});
  // What the shell's <(...) gives.
  cases.push_back({{"--ignore=/dev/fd/3"}, "exec 3< <(printf 'Draw\\nShapes\\n'); exec "});
#endif
  for (const Case& c : cases) {
    // A new destination each time, so pages from an earlier case cannot pass for this one's.
    TempDir dest;
    std::vector<std::string> arguments = c.options;
    arguments.push_back(f.src);
    arguments.push_back(dest.path());
    Outcome outcome = RunKestril(arguments, KESTRIL_BINARY, c.prefix);
    ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
    // Neither word links anywhere: both lists were read, whole.
    for (const std::string& name : DirectoryNames(dest.path())) {
      EXPECT_EQ(ReadBytes(dest.path() + name).find("<a "), std::string::npos) << name;
    }
  }
  // Without a list, both link: the check above can fail.
  TempDir dest;
  ASSERT_EQ(RunKestril({f.src, dest.path()}).exit_status, 0);
  EXPECT_NE(ReadBytes(dest.path() + "Demo.htm").find("<a "), std::string::npos);
}

#ifndef _WIN32
TEST(NamedFilesCliTest, AControlCharacterInAPathStaysOnItsLine) {
  TempDir root;
  // Line breaks and tabs are legal in file names here, and would split or shift a message if
  // printed as they are.
  std::string source = root.path() + "src\n2/";
  std::filesystem::create_directories(source);
  WriteBytes(source + "P.htm", "page");
  WriteBytes(source + "P_x\ty.htm", "page");
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
    std::string out_end;
  };
  // The first run fails on its report, in a directory that does not exist, and says so on standard
  // error. The second has no source directory and says so on standard output. Both must show a
  // line break as the two characters "\n".
  const Case cases[] = {
      {{"--report=" + root.path() + "no\ndir/r.json", source},
       "kestril: cannot write '" + root.path() + "no\\ndir/r.json': No such file or directory\n",
       ""},
      {{root.path() + "gone\r\n"},
       "",
       "\nSource directory not exists:\n" + root.path() + "gone\\r\\n/\n"},
  };
  for (const Case& c : cases) {
    Outcome outcome = RunKestril(c.arguments);
    EXPECT_EQ(outcome.err, c.err);
    if (!c.out_end.empty()) {
      EXPECT_NE(outcome.out.find(c.out_end), std::string::npos) << outcome.out;
    }
  }
  // A page that cannot be read, named with a line break.
  ASSERT_EQ(::mkfifo((source + "P_a\nb.htm").c_str(), 0600), 0);
  // The pipe is named like a page and has no writer, so opening it for reading would hang; the run
  // has to refuse it by its kind.
  Outcome outcome = RunKestril({"+D", "--debug-log=" + root.path() + "log", source});
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.err,
            "kestril: cannot read '" + root.path() + "src\\n2/P_a\\nb.htm': not a regular file\n");
  EXPECT_NE(outcome.out.find("  From: " + root.path() + "src\\n2/\n"), std::string::npos);
  std::string log = ReadBytes(root.path() + "log");
  // The log escapes page names in the same way: the tab is written as "\t".
  EXPECT_NE(log.find("[P_x\\ty] create"), std::string::npos) << log;
}

TEST(NamedFilesCliTest, OutOfMemoryIsOneLineAndLeavesEveryPageWhole) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory needs far more address space than the limits here";
#endif
  TempDir source, reference;
  std::string big;
  // Eleven bytes 3,000,000 times make a page of 33 MB, and both words name a page. The link to
  // Big_Small.htm takes 51 bytes in place of the 5 of "Small", so linking needs far more memory
  // than reading.
  for (int i = 0; i < 3000000; ++i) big += "Small word ";
  WriteBytes(source.path() + "Big.htm", "<title>x</title>" + big);
  WriteBytes(source.path() + "Big_Small.htm", "<title>x</title>Big");
  WriteBytes(source.path() + "Big_Word.htm", "<title>x</title>Small");
  // A run without a limit gives the linked pages that the limited runs are measured against.
  ASSERT_EQ(RunKestril({source.path(), reference.path()}).exit_status, 0);
  std::map<std::string, std::string> before = Snapshot(source.path());
  std::map<std::string, std::string> linked = Snapshot(reference.path());
  // Address space in KiB: too little to read the big page, then maybe
  // enough to read it but not to link it.
  for (int limit : {60000, 120000, 160000}) {
    TempDir dest;
    // ulimit lowers the limit of the shell, and exec hands the shell's process over to kestril, so
    // the limit holds for that run and not for this test.
    Outcome outcome = RunKestril({source.path(), dest.path()}, KESTRIL_BINARY,
                                 "ulimit -v " + std::to_string(limit) + "; exec ");
    // At 60000 the run has to fail; with more it may succeed, depending on the system, and then
    // there is no failure to examine.
    if (limit > 60000 && outcome.exit_status == 0) continue;  // enough here after all
    EXPECT_EQ(outcome.exit_status, 1) << limit;
    EXPECT_EQ(outcome.err.rfind("kestril: out of memory", 0), 0u) << limit << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    // Each page written is whole; none is there in part.
    for (const auto& [name, contents] : Snapshot(dest.path())) {
      // at() throws for a name the reference run did not write, so a temporary file left behind
      // fails the test as well.
      EXPECT_EQ(contents, linked.at(name)) << name;
    }
  }
  // In place: every page is as it was, or linked.
  TempDir in_place;
  std::filesystem::copy(FsPath(source.path()), FsPath(in_place.path()));
  // With one directory named, the pages are replaced where they stand, so a page written in part
  // would cost the original.
  Outcome outcome = RunKestril({in_place.path()}, KESTRIL_BINARY, "ulimit -v 120000; exec ");
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.err.rfind("kestril: out of memory while ", 0), 0u) << outcome.err;
  for (const auto& [name, contents] : Snapshot(in_place.path())) {
    // A failed run may have finished some pages and not others, so either state passes, but no
    // mixture within one page.
    EXPECT_TRUE(contents == before.at(name) || contents == linked.at(name)) << name;
  }
}
#endif

}  // namespace
}  // namespace kestril
