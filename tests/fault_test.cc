// Failures while kestril runs: killed midway, out of space, no permission.
// Whatever happens, every page is either its old or its new content.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "test_util.h"

namespace kestril {
namespace {

using testing::DirectoryNames;
using testing::Outcome;
using testing::ReadBytes;
using testing::RunKestril;
using testing::TempDir;
using testing::WriteBytes;

// A few thousand pages that link to each other a lot.
std::map<std::string, std::string> WriteLinkedSet(const std::string& dir, int units, int classes) {
  std::map<std::string, std::string> pages;
  const char* members[] = {"Create", "Destroy", "Assign", "Run", "Count"};
  pages["Lib"] = "<title>Lib</title>Units U0 and U1. Create Destroy Assign\n";
  for (int u = 0; u < units; ++u) {
    std::string unit = "Lib_U" + std::to_string(u);
    pages[unit] = "<title>U</title>Classes C0, C1 and C2; Create, Run.\n";
    for (int c = 0; c < classes; ++c) {
      std::string cls = unit + "_C" + std::to_string(c);
      std::string text = "<title>C</title>\n";
      for (int w = 0; w < 40; ++w)
        text.append(members[(w + c) % 5]).append(w % 7 ? " " : ". C1.Run\n");
      pages[cls] = text;
      for (const char* m : members) pages[cls + "_" + m] = text;
    }
  }
  for (const auto& [name, text] : pages) WriteBytes(dir + name + ".htm", text);
  return pages;
}

void CopyPages(const std::string& from, const std::string& to) {
  for (const std::string& name : DirectoryNames(from)) {
    std::filesystem::copy_file(testing::FsPath(from + name), testing::FsPath(to + name),
                               std::filesystem::copy_options::overwrite_existing);
  }
}

TEST(FaultTest, AKilledInPlaceRunLeavesEveryPageOldOrNew) {
  TempDir original, linked;
  // Under Wine every file operation costs milliseconds: there a tenth of the
  // pages keeps the test to a minute, and the kills still land mid-write.
  const bool slow_files = kPathSeparator == '\\';
  std::map<std::string, std::string> pages =
      WriteLinkedSet(original.path(), slow_files ? 1 : 10, 50);
  ASSERT_GT(pages.size(), slow_files ? 250u : 2500u);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RunKestril({original.path(), linked.path()}).exit_status, 0);
  auto full_run = std::chrono::steady_clock::now() - start;

  int runs_with_old_and_new = 0;
  for (int point = 0; point < 20; ++point) {
    TempDir work;
    CopyPages(original.path(), work.path());
    testing::RunningKestril run({work.path()});
    std::this_thread::sleep_for(full_run * (point + 0.5) / 20);
    run.Kill();
    run.Wait();
    int old_pages = 0, new_pages = 0;
    for (const auto& [name, text] : pages) {
      std::string now = ReadBytes(work.path() + name + ".htm");
      if (now == text) {
        ++old_pages;
      } else {
        ASSERT_EQ(now, ReadBytes(linked.path() + name + ".htm")) << name << " at kill " << point;
        ++new_pages;
      }
    }
    if (old_pages > 0 && new_pages > 0) ++runs_with_old_and_new;
  }
  // The kills must really have landed in the middle of writing, not all before or after.
  EXPECT_GT(runs_with_old_and_new, 0);

  TempDir work;
  CopyPages(original.path(), work.path());
  ASSERT_EQ(RunKestril({work.path()}).exit_status, 0);
  EXPECT_EQ(DirectoryNames(work.path()), DirectoryNames(linked.path()));  // no temporary file left
}

// A re-run into the destination of an earlier run, after every other page's
// prose changed: the pages that stay are left alone, the others replaced,
// and a kill at any moment leaves each page its old or its new bytes.
TEST(FaultTest, AKilledReRunLeavesEveryPageOldOrNew) {
  TempDir original, changed, linked, relinked;
  const bool slow_files = kPathSeparator == '\\';
  // Half the pages are written: under Wine twice as many as in place keep
  // the writing long enough for kills to land in it.
  std::map<std::string, std::string> pages =
      WriteLinkedSet(original.path(), slow_files ? 2 : 10, 50);
  CopyPages(original.path(), changed.path());
  int n = 0;
  for (const auto& [name, text] : pages) {
    if (n++ % 2 == 0) WriteBytes(changed.path() + name + ".htm", text + "More prose here.\n");
  }
  ASSERT_EQ(RunKestril({original.path(), linked.path()}).exit_status, 0);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RunKestril({changed.path(), relinked.path()}).exit_status, 0);
  auto full_run = std::chrono::steady_clock::now() - start;

  int runs_with_old_and_new = 0;
  for (int point = 0; point < 20; ++point) {
    TempDir work;
    CopyPages(linked.path(), work.path());
    testing::RunningKestril run({changed.path(), work.path()});
    std::this_thread::sleep_for(full_run * (point + 0.5) / 20);
    run.Kill();
    run.Wait();
    int old_pages = 0, new_pages = 0;
    for (const auto& [name, text] : pages) {
      std::string now = ReadBytes(work.path() + name + ".htm");
      std::string old_bytes = ReadBytes(linked.path() + name + ".htm");
      if (now == old_bytes) {
        ++old_pages;
      } else {
        ASSERT_EQ(now, ReadBytes(relinked.path() + name + ".htm")) << name << " at kill " << point;
        ++new_pages;
      }
    }
    // Half the pages stay as they are; a kill mid-write leaves more old ones.
    if (static_cast<size_t>(old_pages) > pages.size() / 2 && new_pages > 0) ++runs_with_old_and_new;
  }
  EXPECT_GT(runs_with_old_and_new, 0);
}

TEST(FaultTest, RunningOutOfSpaceEndsTheRunWithoutAPartialPage) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a file size limit (ulimit -f), which Windows lacks";
#endif
  // At most 8 KiB per file: the pages before the large one fit, it does not.
  // The pages after it in its group of eight are put in place ahead of their
  // turn before it fails, and in the larger set, on many cores, those of
  // later groups too: they must all be taken back.
  struct Case {
    int pages_before;
    int pages_after;
  };
  for (Case c : {Case{2, 1}, Case{147, 150}}) {
    TempDir source, dest;
    std::vector<std::string> before = {"P.htm"};
    WriteBytes(source.path() + "P.htm", "small\n");
    auto name = [](int i) {
      std::string digits = std::to_string(1000 + i);
      return "P_X" + digits.substr(1) + ".htm";
    };
    for (int i = 0; i <= c.pages_before + c.pages_after; ++i) {
      if (i < c.pages_before) before.push_back(name(i));
      WriteBytes(source.path() + name(i),
                 i == c.pages_before ? std::string(20000, 'x') + "\n" : "small\n");
    }
    const std::string large = name(c.pages_before);
    Outcome outcome =
        RunKestril({source.path(), dest.path()}, KESTRIL_BINARY, "ulimit -f 8; exec ");
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.err, "kestril: cannot write '" + dest.path() + large + "': File too large\n");
    EXPECT_EQ(DirectoryNames(dest.path()), before);
    EXPECT_EQ(ReadBytes(dest.path() + before.back()), "small\r\n");
    EXPECT_EQ(ReadBytes(source.path() + large), std::string(20000, 'x') + "\n");
  }
}

TEST(FaultTest, FewFileDescriptorsStillWriteEveryPage) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a descriptor limit (ulimit -n), which Windows lacks";
#endif
  TempDir original, linked, dest;
  std::map<std::string, std::string> pages = WriteLinkedSet(original.path(), 2, 20);
  ASSERT_GT(pages.size(), 100u);
  ASSERT_EQ(RunKestril({original.path(), linked.path()}).exit_status, 0);
  // Pages parsed ahead of the one being committed wait in open files; with
  // few descriptors to spare they must still all be written.
  Outcome outcome =
      RunKestril({original.path(), dest.path()}, KESTRIL_BINARY, "ulimit -n 24; exec ");
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_EQ(DirectoryNames(dest.path()), DirectoryNames(linked.path()));
  for (const auto& [name, text] : pages) {
    EXPECT_EQ(ReadBytes(dest.path() + name + ".htm"), ReadBytes(linked.path() + name + ".htm"));
  }
}

TEST(FaultTest, ADestinationWithoutWritePermissionEndsTheRun) {
#ifdef _WIN32
  GTEST_SKIP() << "needs POSIX permissions and setpriv, which Windows lacks";
#else
  TempDir source, dest, program;
  WriteBytes(source.path() + "P.htm", "page\n");
  // Root may write anywhere; the run then goes on as an ordinary user, with
  // a copy of the program that user can reach.
  std::string prefix;
  std::string binary = KESTRIL_BINARY;
  if (::geteuid() == 0) {
    prefix = "exec setpriv --reuid=65534 --regid=65534 --clear-groups ";
    binary = program.path() + "kestril";
    std::filesystem::copy_file(KESTRIL_BINARY, binary);
    for (const std::string& dir : {program.path(), source.path()}) {
      std::filesystem::permissions(dir, std::filesystem::perms(0755));
    }
    std::filesystem::permissions(binary, std::filesystem::perms(0755));
    std::filesystem::permissions(source.path() + "P.htm", std::filesystem::perms(0644));
  }
  std::filesystem::permissions(dest.path(), std::filesystem::perms(0555));
  Outcome outcome = RunKestril({source.path(), dest.path()}, binary, prefix);
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.err, "kestril: cannot write '" + dest.path() + "P.htm': Permission denied\n");
  EXPECT_TRUE(DirectoryNames(dest.path()).empty());
#endif
}

}  // namespace
}  // namespace kestril
