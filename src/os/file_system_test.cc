/*
 * Runs the real file system against a fresh temporary directory in each test and checks the result
 * on disk with separate helpers, so a write is not judged by the code that made it. The
 * pending-file tests run once for each way of writing the platform offers. The batch tests compare
 * reading through the kernel's ring with reading one by one, taking single reads or a table of
 * expected answers as the measure. A pending file goes from WriteTemporary to Commit, or is
 * dropped or withdrawn, and the directory listing afterwards shows whether anything was left
 * behind.
 */
#include "os/file_system.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "os/file_system_linux.h"
#include "os/io_ring.h"
#endif

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "test_util.h"

namespace kestril {
namespace {

using testing::DirectoryNames;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Every way of writing pending files must behave alike, whichever of them
// the system allows.
#ifdef _WIN32
// Windows has one way: under a temporary name, moved over the target.
enum class PendingFiles { kNamed };

// The parameter only selects the expectations here, since the file system is built without it.
class PendingFileTest : public ::testing::TestWithParam<PendingFiles> {
 protected:
  std::unique_ptr<FileSystem> owned_fs = NewRealFileSystem();
  // Bound to what owned_fs holds, so it must stay declared after it: members are initialised in
  // order of declaration.
  FileSystem& fs = *owned_fs;
};

INSTANTIATE_TEST_SUITE_P(EveryWay, PendingFileTest, ::testing::Values(PendingFiles::kNamed),
                         [](const ::testing::TestParamInfo<PendingFiles>&) { return "Named"; });

// The system's texts vary with its language (and with Wine): only the file is
// checked, and that a reason follows.
const char kNoSuchFile[] = "missing.htm': ";
#else
// Each test gets its own file system, started from the way under test. GetParam() may be used in a
// member initialiser because gtest sets the parameter before it constructs the fixture.
class PendingFileTest : public ::testing::TestWithParam<PendingFiles> {
 protected:
  std::unique_ptr<FileSystem> owned_fs = NewLinuxFileSystem(GetParam(), Batches::kRing);
  FileSystem& fs = *owned_fs;
};

INSTANTIATE_TEST_SUITE_P(EveryWay, PendingFileTest,
                         ::testing::Values(PendingFiles::kUnnamedLinkedByDescriptor,
                                           PendingFiles::kUnnamedLinkedByProcEntry,
                                           PendingFiles::kNamed),
                         [](const ::testing::TestParamInfo<PendingFiles>& info) {
                           // The returned text becomes the suffix of the test's name, so it must
                           // be unique and made only of letters, digits and underscores. With no
                           // default case, a compiler can warn when an enumerator is added without
                           // a name.
                           switch (info.param) {
                             case PendingFiles::kUnnamedLinkedByDescriptor:
                               return "UnnamedLinkedByDescriptor";
                             case PendingFiles::kUnnamedLinkedByProcEntry:
                               return "UnnamedLinkedByProcEntry";
                             case PendingFiles::kNamed:
                               return "Named";
                           }
                           return "";
                         });

// The system's text for ENOENT, searched for anywhere in the message.
const char kNoSuchFile[] = "No such file or directory";
#endif

// The first loop drops each pending file uncommitted, once with a free target and once with an
// existing one. The second commits both, and the final listing shows that no temporary name
// outlives a commit.
TEST_P(PendingFileTest, NothingAppearsBeforeCommitAndNothingStaysWhenDiscarded) {
  TempDir dir;
  WriteBytes(dir.path() + "old.htm", "old");
  for (const char* name : {"new.htm", "old.htm"}) {
    std::string target = dir.path() + name;
    std::unique_ptr<PendingFile> file;
    ASSERT_TRUE(fs.WriteTemporary(target, "pending", std::nullopt, &file).ok());
    EXPECT_NE(ReadBytes(dir.path() + "old.htm"), "pending");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "new.htm"));
    // Destroying an uncommitted file is what discards it; nothing else is called.
    file.reset();
    EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{"old.htm"})) << name;
  }
  for (const char* name : {"new.htm", "old.htm"}) {
    std::unique_ptr<PendingFile> file;
    ASSERT_TRUE(fs.WriteTemporary(dir.path() + name, name, std::nullopt, &file).ok());
    ASSERT_TRUE(file->Commit().ok());
    // Destruction after a commit must leave the target alone, which is why the bytes are read only
    // after the reset.
    file.reset();
    EXPECT_EQ(ReadBytes(dir.path() + name), name);
  }
  EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{"new.htm", "old.htm"}));
}

TEST_P(PendingFileTest, APlacedFileIsTakenBackOnlyWhileItIsTheOneThere) {
  // A file is put in place ahead of its turn only where nothing stands (a
  // way of writing that cannot tell places none), and taking it back
  // removes it only while its target is still that file.
  const bool places = GetParam() != PendingFiles::kNamed;
  TempDir dir;
  WriteBytes(dir.path() + "old.htm", "old");
  // The contents are the file's own name, so each later read tells which pending file wrote what
  // stands there.
  auto write = [&](const char* name) {
    std::unique_ptr<PendingFile> file;
    EXPECT_TRUE(fs.WriteTemporary(dir.path() + name, name, std::nullopt, &file).ok());
    return file;
  };
  // An occupied target refuses early placing in every way of writing, yet the refusal must not
  // spoil the pending file: Commit still replaces "old" with "old.htm".
  std::unique_ptr<PendingFile> over = write("old.htm");
  EXPECT_FALSE(over->PlaceIfVacant());
  EXPECT_EQ(ReadBytes(dir.path() + "old.htm"), "old");
  ASSERT_TRUE(over->Commit().ok());
  EXPECT_EQ(ReadBytes(dir.path() + "old.htm"), "old.htm");

  std::unique_ptr<PendingFile> kept = write("kept.htm");
  EXPECT_EQ(kept->PlaceIfVacant(), places);
  EXPECT_EQ(std::filesystem::exists(dir.path() + "kept.htm"), places);
  // Commit must succeed from both states: already in place, or still pending because this way
  // places nothing early.
  ASSERT_TRUE(kept->Commit().ok());
  kept.reset();
  EXPECT_EQ(ReadBytes(dir.path() + "kept.htm"), "kept.htm");

  std::unique_ptr<PendingFile> withdrawn = write("withdrawn.htm");
  EXPECT_EQ(withdrawn->PlaceIfVacant(), places);
  withdrawn->Withdraw();
  // A second Withdraw, and the destructor after it, must find nothing more to do.
  withdrawn->Withdraw();
  withdrawn.reset();
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "withdrawn.htm"));

  std::unique_ptr<PendingFile> replaced = write("replaced.htm");
  EXPECT_EQ(replaced->PlaceIfVacant(), places);
  WriteBytes(dir.path() + "other", "another program's");
  // Renaming puts a different file under the name, where overwriting in place would have left the
  // same file with new bytes. Withdraw therefore has to compare which file stands there, not just
  // whether the name exists.
  std::filesystem::rename(testing::FsPath(dir.path() + "other"),
                          testing::FsPath(dir.path() + "replaced.htm"));
  replaced->Withdraw();
  replaced.reset();
  EXPECT_EQ(ReadBytes(dir.path() + "replaced.htm"), "another program's");
  EXPECT_EQ(DirectoryNames(dir.path()),
            (std::vector<std::string>{"kept.htm", "old.htm", "replaced.htm"}));
}

TEST_P(PendingFileTest, ReplacingAFileNeverWritesThroughALink) {
  TempDir dir;
  WriteBytes(dir.path() + "elsewhere", "keep me");
  if (!testing::MakeSymlink(dir.path() + "elsewhere", dir.path() + "page.htm"))
    GTEST_SKIP() << "this system makes no symbolic links";
  // The link itself is replaced by a regular file. Opening page.htm for writing would instead have
  // followed the link and overwritten "elsewhere".
  ASSERT_TRUE(fs.ReplaceFile(dir.path() + "page.htm", "new").ok());
  EXPECT_EQ(ReadBytes(dir.path() + "elsewhere"), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(dir.path() + "page.htm"));
  EXPECT_EQ(ReadBytes(dir.path() + "page.htm"), "new");
  EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{"elsewhere", "page.htm"}));
}

TEST_P(PendingFileTest, PermissionsAreReadAndGivenExactly) {
#ifdef _WIN32
  GTEST_SKIP() << "needs POSIX permissions, which Windows lacks";
#else
  TempDir dir;
  std::string path = dir.path() + "page.htm";
  WriteBytes(path, "old");
  // Set by chmod because the mode a file is created with is cut down by the umask.
  ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
  std::string contents;
  Permissions permissions = 0;
  ASSERT_TRUE(fs.ReadFile(path, &contents, &permissions).ok());
  EXPECT_EQ(permissions, 0664u);
  // With this umask a file created with mode 0664 would end up as 0664 & ~022 = 0644, so the final
  // check passes only if the permissions are applied regardless of the umask.
  mode_t old_umask = ::umask(022);
  std::unique_ptr<PendingFile> file;
  ASSERT_TRUE(fs.WriteTemporary(path, "new", 0664, &file).ok());
  ASSERT_TRUE(file->Commit().ok());
  ::umask(old_umask);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0664u);
  EXPECT_EQ(ReadBytes(path), "new");
#endif
}

TEST_P(PendingFileTest, FailuresNameTheFileAndLeaveNothingBehind) {
  TempDir dir;
  // A directory at the target makes the final step fail, since a file cannot be renamed over a
  // directory. By then the new contents may already be written under a temporary name, which the
  // listing below would reveal.
  std::filesystem::create_directory(dir.path() + "taken.htm");
  Status status = fs.ReplaceFile(dir.path() + "taken.htm", "x");
  EXPECT_EQ(status.code(), Status::Code::kIoError);
  EXPECT_NE(status.message().find("taken.htm"), std::string::npos);
  EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{"taken.htm"}));

  std::string contents;
  EXPECT_FALSE(fs.ReadFile(dir.path() + "taken.htm", &contents, nullptr).ok());
  status = fs.ReadFile(dir.path() + "missing.htm", &contents, nullptr);
  EXPECT_NE(status.message().find(kNoSuchFile), std::string::npos) << status.message();
  // Missing parent directories are an error and are not created on the way.
  EXPECT_FALSE(fs.ReplaceFile(dir.path() + "no/such/dir.htm", "x").ok());
}

#ifndef _WIN32
// A batch gives for each file exactly what reading it alone gives, whether
// the kernel's ring reads it or not, across more files than one ring round
// holds and whatever kind of file a name turns out to be.
TEST(RealFileSystemTest, ABatchReadsEveryFileAsReadingItAloneDoes) {
  TempDir dir;
  std::vector<std::string> paths;
  // Returns a copy of the path, so a later push_back that reallocates the vector does not affect
  // it. The order of the calls fixes the indexes checked at the end: 0 to 39 are the pages, 40 is
  // empty, 41 large, 42 private, 43 missing, 44 the directory, 45 the FIFO, 46 and 47 the links.
  auto add = [&](const std::string& name) {
    paths.push_back(dir.path() + name);
    return paths.back();
  };
  // Sizes run from 3 bytes for page0 to 3 + 39 * 97 = 3786 for page39, so no two pages are alike
  // and contents handed to the wrong entry would show.
  for (int i = 0; i < 40; ++i) {
    WriteBytes(add("page" + std::to_string(i) + ".htm"),
               "<p>" + std::string(static_cast<size_t>(i) * 97, 'x'));
  }
  WriteBytes(add("empty.htm"), "");
  WriteBytes(add("large.htm"), std::string(300000, 'L'));
  WriteBytes(add("private.htm"), "private");
  ::chmod(paths.back().c_str(), 0640);
  add("missing.htm");
  std::filesystem::create_directory(add("directory.htm"));
  ASSERT_EQ(::mkfifo(add("fifo.htm").c_str(), 0644), 0);
  std::filesystem::create_symlink(dir.path() + "large.htm", add("link.htm"));
  std::filesystem::create_symlink(dir.path() + "nowhere.htm", add("dangling.htm"));
  ::chmod(paths[3].c_str(), 04751);

  bool ring_refused = IoRing::Create(8, 8) == nullptr;
  for (Batches way : {Batches::kRing, Batches::kOneByOne}) {
    // Without a ring, this round would not exercise what it is named for, so it is left out and
    // the test reports itself skipped at the end, after the other way has been checked.
    if (way == Batches::kRing && ring_refused) continue;
    std::unique_ptr<FileSystem> owned_fs =
        NewLinuxFileSystem(PendingFiles::kUnnamedLinkedByDescriptor, way);
    FileSystem& fs = *owned_fs;
    std::vector<FileToRead> batch(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
      batch[i].path = paths[i];
      // Reading must replace what the string held, not append to it; the empty file is the case
      // that would show a leftover.
      batch[i].contents = "left over from an earlier batch";
    }
    fs.ReadFiles(batch);
    for (size_t i = 0; i < paths.size(); ++i) {
      std::string contents;
      Permissions permissions = 0;
      Status alone = fs.ReadFile(paths[i], &contents, &permissions);
      SCOPED_TRACE(paths[i]);
      EXPECT_EQ(batch[i].status.message(), alone.message());
      // After a failure only the messages are compared; contents and permissions are not looked
      // at.
      if (!alone.ok()) continue;
      EXPECT_EQ(batch[i].contents, contents);
      EXPECT_EQ(batch[i].permissions, permissions);
    }
    // Fixed expectations, because the comparison above would also pass if both ways were wrong
    // alike. The file was given mode 04751, and the set-user-ID bit is not reported.
    EXPECT_EQ(batch[3].permissions, 0751u);
    EXPECT_EQ(batch[40].contents, "");
    EXPECT_EQ(batch[41].contents, std::string(300000, 'L'));
    EXPECT_FALSE(batch[44].status.ok());  // a directory
    EXPECT_FALSE(batch[45].status.ok());  // a FIFO is never read
  }
  if (ring_refused)
    GTEST_SKIP() << "the kernel gives no io_uring here: only reading one by one was checked";
}
// Comparing a batch gives for each file what its bytes and permissions say,
// whether the kernel's ring reads it or not, across more files than one ring
// round holds; a link or anything but a regular file is never unchanged.
TEST(RealFileSystemTest, FindsExactlyTheTargetsThatHoldWhatWouldBeWritten) {
  TempDir dir;
  const std::string large(300000, 'L');
  std::string large_other_end = large;
  // Same size and same bytes up to the last one, so neither a size check nor comparing only the
  // first part can tell the two apart.
  large_other_end.back() = 'M';
  struct Case {
    std::string name;
    std::string standing;  // what the file holds, when it is a file
    std::string contents;  // what would be written
    bool unchanged;
  };
  std::vector<Case> cases;
  for (int i = 0; i < 40; ++i) {
    std::string text = "<p>" + std::string(static_cast<size_t>(i) * 97, 'x');
    cases.push_back({"same" + std::to_string(i), text, text, true});
  }
  // Each case differs from a match in one respect. All are compared against mode 0640, so
  // "private" (0600) and "setuid" (04640) fail on permissions alone. The FIFO is paired with empty
  // contents because its size can look like that of an empty file, leaving only its type to tell
  // them apart.
  std::vector<Case> others = {
      {"empty", "", "", true},
      {"large", large, large, true},
      {"large-other-end", large, large_other_end, false},
      {"other-byte", "abc", "abd", false},
      {"longer", "abc", "abcd", false},
      {"shorter", "abcd", "abc", false},
      {"missing", "", "abc", false},
      {"private", "abc", "abc", false},
      {"setuid", "abc", "abc", false},
      {"link", "", "abc", false},
      {"directory", "", "abc", false},
      {"fifo", "", "", false},
  };
  cases.insert(cases.end(), others.begin(), others.end());
  for (const Case& c : cases) {
    const std::string path = dir.path() + c.name;
    if (c.name == "missing") continue;
    if (c.name == "link") {
      // The file behind the link has the right bytes and mode, so following the link would wrongly
      // give a match.
      WriteBytes(dir.path() + "linked", c.contents);
      ::chmod((dir.path() + "linked").c_str(), 0640);
      std::filesystem::create_symlink(dir.path() + "linked", path);
    } else if (c.name == "directory") {
      std::filesystem::create_directory(path);
    } else if (c.name == "fifo") {
      ASSERT_EQ(::mkfifo(path.c_str(), 0640), 0);
    } else {
      WriteBytes(path, c.standing);
      ::chmod(path.c_str(), c.name == "private" ? 0600 : c.name == "setuid" ? 04640 : 0640);
    }
  }
  bool ring_refused = IoRing::Create(8, 8) == nullptr;
  for (Batches way : {Batches::kRing, Batches::kOneByOne}) {
    if (way == Batches::kRing && ring_refused) continue;
    std::unique_ptr<FileSystem> owned_fs =
        NewLinuxFileSystem(PendingFiles::kUnnamedLinkedByDescriptor, way);
    std::vector<FileToWrite> batch;
    batch.reserve(cases.size());
    // The flag starts as the opposite of the expected answer, so FindUnchanged has to write it for
    // every entry, true as well as false.
    for (const Case& c : cases)
      batch.push_back({dir.path() + c.name, c.contents, 0640, !c.unchanged});
    owned_fs->FindUnchanged(batch);
    for (size_t i = 0; i < cases.size(); ++i) {
      EXPECT_EQ(batch[i].unchanged, cases[i].unchanged)
          << cases[i].name << (way == Batches::kRing ? " in the ring" : " one by one");
    }
    // Without permissions given, a file is compared with the bits a new one gets.
    mode_t umask = ::umask(0);
    ::umask(umask);
    WriteBytes(dir.path() + "new", "abc");
    ::chmod((dir.path() + "new").c_str(), 0666 & ~umask);
    // With no permissions given, a umask of 022 makes the expected mode 0666 & ~022 = 0644, which
    // the file was just given.
    FileToWrite fresh{dir.path() + "new", "abc", std::nullopt};
    owned_fs->FindUnchanged({&fresh, 1});
    EXPECT_TRUE(fresh.unchanged);
  }
  if (ring_refused)
    GTEST_SKIP() << "the kernel gives no io_uring here: only one by one was checked";
}

#endif

TEST(RealFileSystemTest, ListsEntriesAndTellsDirectories) {
  TempDir dir;
  std::unique_ptr<FileSystem> owned_fs = NewRealFileSystem();
  FileSystem& fs = *owned_fs;
  WriteBytes(dir.path() + "a.htm", "");
  std::filesystem::create_directory(dir.path() + "old.htm");
  std::map<std::string, bool> expected{{"a.htm", false}, {"old.htm", true}};
  // A link to a directory counts as a directory. It is expected only where the system could make
  // the link.
  if (testing::MakeSymlink(dir.path() + "old.htm", dir.path() + "link.htm"))
    expected["link.htm"] = true;
  std::vector<DirEntry> entries;
  ASSERT_TRUE(fs.ListDirectory(dir.path(), &entries).ok());
  std::map<std::string, bool> is_directory;
  // Collected in a map because a listing has no promised order. The comparison also fails if "."
  // or ".." is listed.
  for (const DirEntry& entry : entries) is_directory[entry.name] = entry.is_directory;
  EXPECT_EQ(is_directory, expected);
  EXPECT_TRUE(fs.IsDirectory(dir.path() + "old.htm"));
  EXPECT_FALSE(fs.IsDirectory(dir.path() + "a.htm"));
}

TEST(RealFileSystemTest, CopyLeavesASameFileAlone) {
  TempDir dir;
  std::unique_ptr<FileSystem> owned_fs = NewRealFileSystem();
  FileSystem& fs = *owned_fs;
  WriteBytes(dir.path() + "logo.gif", std::string(200000, 'g'));
  bool unchanged = false;
  // The two spellings differ as text but name one file, so comparing the strings would not be
  // enough. Opening the target for writing with truncation would destroy the source before it was
  // read.
  EXPECT_TRUE(fs.CopyFile(dir.path() + "logo.gif", dir.path() + "./logo.gif", &unchanged).ok());
  EXPECT_TRUE(unchanged);
  EXPECT_EQ(ReadBytes(dir.path() + "logo.gif"), std::string(200000, 'g'));
  std::filesystem::create_directory(dir.path() + "out");
  // The flag is still true from the copy above, so this call must actively clear it.
  EXPECT_TRUE(fs.CopyFile(dir.path() + "logo.gif", dir.path() + "out/logo.gif", &unchanged).ok());
  EXPECT_FALSE(unchanged);
  EXPECT_EQ(ReadBytes(dir.path() + "out/logo.gif"), std::string(200000, 'g'));
  // The flag may be null, and a failed copy must leave no empty target in "out".
  EXPECT_FALSE(fs.CopyFile(dir.path() + "missing", dir.path() + "out/missing", nullptr).ok());
  EXPECT_EQ(DirectoryNames(dir.path() + "out"), (std::vector<std::string>{"logo.gif"}));
}

// Another program (a browser, an editor, a virus scanner) may hold a page
// open for a moment: the write waits for it, and fails only when it stays.
TEST(RealFileSystemTest, AHeldTargetIsWaitedForThenFailsNamingIt) {
  TempDir dir;
  std::unique_ptr<FileSystem> owned_fs = NewRealFileSystem();
  FileSystem& fs = *owned_fs;
  WriteBytes(dir.path() + "page.htm", "old");
  auto held = std::make_unique<testing::HeldFile>(dir.path() + "page.htm");
  if (!held->held()) GTEST_SKIP() << "only Windows lets a program hold a file against others";
  // Nothing releases the file during this call, so it returns only because the wait has a limit.
  Status status = fs.ReplaceFile(dir.path() + "page.htm", "new");
  EXPECT_EQ(status.code(), Status::Code::kIoError);
  // rfind with position 0 tests for a prefix; the system's own reason follows it and is not
  // compared.
  EXPECT_EQ(status.message().rfind("cannot write '" + dir.path() + "page.htm': ", 0), 0u)
      << status.message();
  // Let go before reading, since the hold could keep the test itself from opening the page.
  held.reset();
  EXPECT_EQ(ReadBytes(dir.path() + "page.htm"), "old");
  EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{"page.htm"}));

  held = std::make_unique<testing::HeldFile>(dir.path() + "page.htm");
  // Releases the file while ReplaceFile is waiting on the main thread, so the wait has to last
  // longer than 300 ms. The join comes before the checks, so the thread is finished with `held` by
  // then.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    held->Release();
  });
  status = fs.ReplaceFile(dir.path() + "page.htm", "new");
  release.join();
  EXPECT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(ReadBytes(dir.path() + "page.htm"), "new");
}

TEST(RealFileSystemTest, LongPathsAndUnicodeNames) {
  TempDir base;
  std::unique_ptr<FileSystem> owned_fs = NewRealFileSystem();
  FileSystem& fs = *owned_fs;
  std::string dir = base.path();
  // Each name is 60 letters plus characters of 2, 3 and 4 UTF-8 bytes: 69 bytes, well within the
  // usual limit of 255 for one name. Five levels make 345 bytes, or 320 UTF-16 units, beyond the
  // classic Windows path limit of 260. The last character lies outside the basic plane and needs a
  // surrogate pair in UTF-16.
  for (int level = 0; level < 5; ++level) {
    dir += std::string(60, static_cast<char>('a' + level)) + "\u00e9\u4e2d\U0001F600" +
           testing::kSeparator;
    std::filesystem::create_directory(testing::FsPath(dir));
  }
  const std::string name = "\u0421\u0442\u0440\u0430\u043d\u0438\u0446\u0430.htm";  // Страница.htm
  ASSERT_GT((dir + name).size(), 300u);
  EXPECT_TRUE(fs.IsDirectory(dir));
  ASSERT_TRUE(fs.ReplaceFile(dir + name, "text").ok());
  std::string contents;
  ASSERT_TRUE(fs.ReadFile(dir + name, &contents, nullptr).ok());
  EXPECT_EQ(contents, "text");
  std::vector<DirEntry> entries;
  ASSERT_TRUE(fs.ListDirectory(dir, &entries).ok());
  // One entry means the replacement left no temporary file, and its name must come back byte for
  // byte as it was given.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, name);
  EXPECT_TRUE(fs.CopyFile(dir + name, dir + "copy.gif", nullptr).ok());
  EXPECT_EQ(ReadBytes(dir + "copy.gif"), "text");
}

}  // namespace
}  // namespace kestril
