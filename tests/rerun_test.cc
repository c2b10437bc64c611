// Runs over a destination that already holds files: a page, copy or style
// sheet whose target holds exactly what would be written, with the same
// permissions, is left alone (its time and identity kept); anything else is
// written as on a first run.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_util.h"

namespace kestril {
namespace {

namespace fs = std::filesystem;
using testing::DirectoryNames;
using testing::FsPath;
using testing::Outcome;
using testing::ReadBytes;
using testing::RunKestril;
using testing::TempDir;
using testing::WriteBytes;

// What identifies a file and its last change: its last-write time and, where
// the system tells it, its inode.
struct Stamp {
  fs::file_time_type time;
  unsigned long long inode = 0;
  bool operator==(const Stamp&) const = default;
};

Stamp StampOf(const std::string& path) {
  Stamp stamp{fs::last_write_time(FsPath(path))};
#ifndef _WIN32
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) stamp.inode = st.st_ino;
#endif
  return stamp;
}

// A day ago: a file written by the run under test is newer.
void MakeOld(const std::string& path) {
  fs::last_write_time(FsPath(path), fs::file_time_type::clock::now() - std::chrono::hours(24));
}

unsigned ModeOf(const std::string& path) {
#ifdef _WIN32
  (void)path;
  return 0;
#else
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
#endif
}

// Windows has no permission bits (and the standard library would make a
// file read-only there for want of a write bit).
void SetMode(const std::string& path, unsigned mode) {
  if (kPathSeparator == '/') fs::permissions(FsPath(path), fs::perms(mode));
}

// A small set: pages that link to each other, a picture to copy, and (with
// +S) the style sheet.
void WriteSource(const std::string& dir) {
  WriteBytes(dir + "P.htm", "<title>P</title>Units A and B.\n");
  WriteBytes(dir + "P_A.htm", "<title>A</title>A belongs to P, beside B.\n");
  WriteBytes(dir + "P_B.htm", "<title>B</title>B follows A.\n");
  WriteBytes(dir + "logo.gif", std::string("GIF89a\0\x01\x02\xff", 10) + std::string(3000, 'g'));
#ifndef _WIN32
  SetMode(dir + "P_A.htm", 0640);
  SetMode(dir + "logo.gif", 0600);
#endif
}

enum class Kind { kPage, kCopy, kStyleSheet };
enum class Target {
  kMissing,
  kIdentical,
  kSameLengthOtherBytes,
  kOtherLength,
  kOtherPermissions,
  kLink,
  kDirectory
};
enum class Expect { kWritten, kKept, kRunFails, kCopySkipped };

const char* NameOf(Kind kind) {
  switch (kind) {
    case Kind::kPage:
      return "P_A.htm";
    case Kind::kCopy:
      return "logo.gif";
    case Kind::kStyleSheet:
      return "SorwenPages.css";
  }
  return "";
}

// Every kind of file against every state of its target.
TEST(RerunTest, AFileIsKeptExactlyWhenItsTargetHoldsItAlready) {
  TempDir source, expected;
  WriteSource(source.path());
  ASSERT_EQ(RunKestril({"+S", source.path(), expected.path()}).exit_status, 0);
  struct Case {
    Kind kind;
    Target target;
    Expect expect;
  };
  const Case cases[] = {
      {Kind::kPage, Target::kMissing, Expect::kWritten},
      {Kind::kPage, Target::kIdentical, Expect::kKept},
      {Kind::kPage, Target::kSameLengthOtherBytes, Expect::kWritten},
      {Kind::kPage, Target::kOtherLength, Expect::kWritten},
      {Kind::kPage, Target::kOtherPermissions, Expect::kWritten},
      {Kind::kPage, Target::kLink, Expect::kWritten},
      {Kind::kPage, Target::kDirectory, Expect::kRunFails},
      {Kind::kCopy, Target::kMissing, Expect::kWritten},
      {Kind::kCopy, Target::kIdentical, Expect::kKept},
      {Kind::kCopy, Target::kSameLengthOtherBytes, Expect::kWritten},
      {Kind::kCopy, Target::kOtherLength, Expect::kWritten},
      {Kind::kCopy, Target::kOtherPermissions, Expect::kWritten},
      {Kind::kCopy, Target::kLink, Expect::kWritten},
      {Kind::kCopy, Target::kDirectory, Expect::kCopySkipped},
      {Kind::kStyleSheet, Target::kMissing, Expect::kWritten},
      {Kind::kStyleSheet, Target::kIdentical, Expect::kKept},
      {Kind::kStyleSheet, Target::kSameLengthOtherBytes, Expect::kWritten},
      {Kind::kStyleSheet, Target::kOtherLength, Expect::kWritten},
      {Kind::kStyleSheet, Target::kOtherPermissions, Expect::kWritten},
      {Kind::kStyleSheet, Target::kLink, Expect::kWritten},
      {Kind::kStyleSheet, Target::kDirectory, Expect::kRunFails},
  };
  for (const Case& c : cases) {
    const std::string name = NameOf(c.kind);
    SCOPED_TRACE(name + " case " + std::to_string(static_cast<int>(c.target)));
    TempDir dest, elsewhere;
    const std::string target = dest.path() + name;
    const std::string wanted = ReadBytes(expected.path() + name);
    const unsigned wanted_mode = ModeOf(expected.path() + name);
    switch (c.target) {
      case Target::kMissing:
        break;
      case Target::kIdentical:
        WriteBytes(target, wanted);
        break;
      case Target::kSameLengthOtherBytes: {
        std::string other = wanted;
        other[other.size() / 2] ^= 1;
        WriteBytes(target, other);
        break;
      }
      case Target::kOtherLength:
        WriteBytes(target, wanted + "x");
        break;
      case Target::kOtherPermissions:
        // Windows has no permission bits, and a read-only file there is
        // never replaced.
        if (kPathSeparator == '\\') continue;
        WriteBytes(target, wanted);
        break;
      case Target::kLink:
        // The link leads to the very bytes that would be written: it is
        // still replaced, and what it leads to is left alone.
        WriteBytes(elsewhere.path() + name, wanted);
        MakeOld(elsewhere.path() + name);
        if (!testing::MakeSymlink(elsewhere.path() + name, target)) continue;
        break;
      case Target::kDirectory:
        fs::create_directory(FsPath(target));
        break;
    }
    if (c.target != Target::kMissing && c.target != Target::kLink &&
        c.target != Target::kDirectory) {
      SetMode(target, c.target == Target::kOtherPermissions ? wanted_mode ^ 0100 : wanted_mode);
      MakeOld(target);
    }
    const Stamp before = c.target == Target::kMissing ? Stamp{} : StampOf(target);

    Outcome outcome = RunKestril({"+S", source.path(), dest.path()});

    switch (c.expect) {
      case Expect::kKept:
      case Expect::kWritten:
        EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
        EXPECT_FALSE(fs::is_symlink(FsPath(target)));
        EXPECT_EQ(ReadBytes(target), wanted);
        EXPECT_EQ(ModeOf(target), wanted_mode);
        if (c.expect == Expect::kKept) {
          EXPECT_EQ(StampOf(target), before);
        } else if (c.target != Target::kMissing) {
          Stamp after = StampOf(target);
          EXPECT_NE(after.time, before.time);
          if (kPathSeparator == '/') {
            EXPECT_NE(after.inode, before.inode);
          }
        }
        break;
      case Expect::kRunFails:
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_NE(outcome.err.find(target), std::string::npos) << outcome.err;
        EXPECT_TRUE(fs::is_directory(FsPath(target)));
        break;
      case Expect::kCopySkipped:
        EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
        EXPECT_TRUE(fs::is_directory(FsPath(target)));
        break;
    }
    if (c.target == Target::kLink) {
      EXPECT_EQ(ReadBytes(elsewhere.path() + name), wanted);
      EXPECT_LT(fs::last_write_time(FsPath(elsewhere.path() + name)),
                fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    // The files around the one under test are written whole all the same.
    if (c.expect != Expect::kRunFails) {
      EXPECT_EQ(DirectoryNames(dest.path()), DirectoryNames(expected.path()));
      EXPECT_EQ(ReadBytes(dest.path() + "P.htm"), ReadBytes(expected.path() + "P.htm"));
    }
  }
}

// The stamps of every file in `dir`.
std::map<std::string, Stamp> StampsIn(const std::string& dir) {
  std::map<std::string, Stamp> stamps;
  for (const std::string& name : DirectoryNames(dir)) stamps[name] = StampOf(dir + name);
  return stamps;
}

void MakeAllOld(const std::string& dir) {
  for (const std::string& name : DirectoryNames(dir)) MakeOld(dir + name);
}

// One page's prose changes, no name with it: that page alone is written
// again, and the report counts the others as left as they were.
TEST(RerunTest, AfterOnePageChangesOnlyThatPageIsWritten) {
  TempDir source, dest, work;
  WriteSource(source.path());
  ASSERT_EQ(RunKestril({"+S", source.path(), dest.path()}).exit_status, 0);
  MakeAllOld(dest.path());
  std::map<std::string, Stamp> before = StampsIn(dest.path());
  WriteBytes(source.path() + "P_B.htm", "<title>B</title>B follows A, and then some.\n");

  const std::string report = work.path() + "r.json";
  Outcome outcome = RunKestril({"+S", "--report=" + report, source.path(), dest.path()});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  std::map<std::string, Stamp> after = StampsIn(dest.path());
  for (const auto& [name, stamp] : before) {
    if (name == "P_B.htm") {
      EXPECT_NE(after[name], stamp) << name;
    } else {
      EXPECT_EQ(after[name], stamp) << name;
    }
  }
  EXPECT_NE(ReadBytes(dest.path() + "P_B.htm").find("and then some"), std::string::npos);
  std::string json = ReadBytes(report);
  EXPECT_NE(json.find("\"pages\": 3,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"unchanged_pages\": 2, \"unchanged_files\": 2,"), std::string::npos)
      << json;
}

// In place, a page is left alone when its linked text is exactly what its
// file held; a page whose file differs only in how its lines end is written.
TEST(RerunTest, InPlaceOnlyPagesWhoseLinkedTextChangesAreWritten) {
  TempDir dir, work;
  WriteSource(dir.path());
  ASSERT_EQ(RunKestril({dir.path()}).exit_status, 0);
  const std::string linked_b = ReadBytes(dir.path() + "P_B.htm");
  // The same text with LF line ends and without its last line end.
  std::string lf = linked_b.substr(0, linked_b.size() - 2);
  for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
  WriteBytes(dir.path() + "P_B.htm", lf);
  MakeAllOld(dir.path());
  std::map<std::string, Stamp> before = StampsIn(dir.path());

  const std::string report = work.path() + "r.json";
  Outcome outcome = RunKestril({"--report=" + report, dir.path()});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  std::map<std::string, Stamp> after = StampsIn(dir.path());
  EXPECT_EQ(after["P.htm"], before["P.htm"]);
  EXPECT_EQ(after["P_A.htm"], before["P_A.htm"]);
  EXPECT_NE(after["P_B.htm"], before["P_B.htm"]);
  EXPECT_EQ(ReadBytes(dir.path() + "P_B.htm"), linked_b);
  EXPECT_NE(ReadBytes(report).find("\"unchanged_pages\": 2,"), std::string::npos);
}

}  // namespace
}  // namespace kestril
