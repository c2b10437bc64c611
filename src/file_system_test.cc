/*
 * Runs RealFileSystem on temporary directories and checks what ends up on disk. The parameterized
 * tests hold each way of writing pending files to the same expectations: nothing visible before a
 * commit, links replaced instead of followed, exact permission bits and no leftovers after a
 * failure. The plain tests cover listing and copying. Several tests compare the names in the
 * directory as a whole, so a stray temporary file fails them too.
 */
#include "file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "test_util.h"

namespace kestril {
namespace {

using testing::DirectoryNames;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Every way of writing pending files must behave alike, whichever of them
// the system allows.
using PendingFiles = RealFileSystem::PendingFiles;

class PendingFileTest : public ::testing::TestWithParam<PendingFiles> {
 protected:
  // gtest builds a new fixture for each test, so what one instance has learned about falling back
  // does not carry over to the next test.
  RealFileSystem fs{GetParam()};
};

// The generator's strings become part of the test names, so they must be unique and hold only
// characters gtest accepts there.
INSTANTIATE_TEST_SUITE_P(EveryWay, PendingFileTest,
                         ::testing::Values(PendingFiles::kUnnamedLinkedByDescriptor,
                                           PendingFiles::kUnnamedLinkedByProcEntry,
                                           PendingFiles::kNamed),
                         [](const ::testing::TestParamInfo<PendingFiles>& info) {
                           switch (info.param) {
                             case PendingFiles::kUnnamedLinkedByDescriptor:
                               return "UnnamedLinkedByDescriptor";
                             case PendingFiles::kUnnamedLinkedByProcEntry:
                               return "UnnamedLinkedByProcEntry";
                             case PendingFiles::kNamed:
                               return "Named";
                           }
                           // Reached only for a value outside the enumerators; without it the
                           // lambda could run off its end.
                           return "";
                         });

TEST_P(PendingFileTest, NothingAppearsBeforeCommitAndNothingStaysWhenDiscarded) {
  TempDir dir;
  WriteBytes(dir.path() + "old.htm", "old");
  // The first round drops each pending file uncommitted, once for a target that does not exist and
  // once for one that does.
  for (const char* name : {"new.htm", "old.htm"}) {
    std::string target = dir.path() + name;
    std::unique_ptr<PendingFile> file;
    ASSERT_TRUE(fs.WriteTemporary(target, "pending", std::nullopt, &file).ok());
    EXPECT_NE(ReadBytes(dir.path() + "old.htm"), "pending");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "new.htm"));
    file.reset();
    EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{"old.htm"})) << name;
  }
  for (const char* name : {"new.htm", "old.htm"}) {
    std::unique_ptr<PendingFile> file;
    ASSERT_TRUE(fs.WriteTemporary(dir.path() + name, name, std::nullopt, &file).ok());
    ASSERT_TRUE(file->Commit().ok());
    // Destroying a committed file must not take away what it put in place, so the contents are
    // read after the reset.
    file.reset();
    EXPECT_EQ(ReadBytes(dir.path() + name), name);
  }
  EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{"new.htm", "old.htm"}));
}

TEST_P(PendingFileTest, ReplacingAFileNeverWritesThroughALink) {
  TempDir dir;
  WriteBytes(dir.path() + "elsewhere", "keep me");
  ASSERT_EQ(::symlink((dir.path() + "elsewhere").c_str(), (dir.path() + "page.htm").c_str()), 0);
  ASSERT_TRUE(fs.ReplaceFile(dir.path() + "page.htm", "new").ok());
  // Opening page.htm for writing would follow the link and overwrite this file; replacing the
  // directory entry leaves it untouched.
  EXPECT_EQ(ReadBytes(dir.path() + "elsewhere"), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(dir.path() + "page.htm"));
  EXPECT_EQ(ReadBytes(dir.path() + "page.htm"), "new");
  EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{"elsewhere", "page.htm"}));
}

TEST_P(PendingFileTest, PermissionsAreReadAndGivenExactly) {
  TempDir dir;
  std::string path = dir.path() + "page.htm";
  WriteBytes(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
  std::string contents;
  Permissions permissions = 0;
  ASSERT_TRUE(fs.ReadFile(path, &contents, &permissions).ok());
  EXPECT_EQ(permissions, 0664u);
  // Under this umask a file merely created with 0664 would end up as 0644 (0664 & ~022), so the
  // check below passes only if the bits are given in spite of it.
  mode_t old_umask = ::umask(022);
  std::unique_ptr<PendingFile> file;
  ASSERT_TRUE(fs.WriteTemporary(path, "new", 0664, &file).ok());
  ASSERT_TRUE(file->Commit().ok());
  ::umask(old_umask);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
  EXPECT_EQ(ReadBytes(path), "new");
}

TEST_P(PendingFileTest, FailuresNameTheFileAndLeaveNothingBehind) {
  TempDir dir;
  // A file cannot take the place of a directory, so the replacement fails even though its parent
  // directory is writable.
  std::filesystem::create_directory(dir.path() + "taken.htm");
  Status status = fs.ReplaceFile(dir.path() + "taken.htm", "x");
  EXPECT_EQ(status.code(), Status::Code::kIoError);
  EXPECT_NE(status.message().find("taken.htm"), std::string::npos);
  EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{"taken.htm"}));

  std::string contents;
  // POSIX lets a directory be opened for reading, so a successful open alone must not count as a
  // successful read.
  EXPECT_FALSE(fs.ReadFile(dir.path() + "taken.htm", &contents, nullptr).ok());
  status = fs.ReadFile(dir.path() + "missing.htm", &contents, nullptr);
  EXPECT_NE(status.message().find("No such file or directory"), std::string::npos);
  EXPECT_FALSE(fs.ReplaceFile(dir.path() + "no/such/dir.htm", "x").ok());
}

TEST(RealFileSystemTest, ListsEntriesAndTellsDirectories) {
  TempDir dir;
  RealFileSystem fs;
  WriteBytes(dir.path() + "a.htm", "");
  std::filesystem::create_directory(dir.path() + "old.htm");
  // The link's text is relative and resolves from the link's own directory. The link must be
  // listed as a directory, which the type of the entry itself would not tell.
  ASSERT_EQ(::symlink("old.htm", (dir.path() + "link.htm").c_str()), 0);
  std::vector<DirEntry> entries;
  ASSERT_TRUE(fs.ListDirectory(dir.path(), &entries).ok());
  std::map<std::string, bool> is_directory;
  for (const DirEntry& entry : entries) is_directory[entry.name] = entry.is_directory;
  EXPECT_EQ(is_directory,
            (std::map<std::string, bool>{{"a.htm", false}, {"link.htm", true}, {"old.htm", true}}));
  EXPECT_TRUE(fs.IsDirectory(dir.path() + "old.htm"));
  EXPECT_FALSE(fs.IsDirectory(dir.path() + "a.htm"));
}

TEST(RealFileSystemTest, CopyLeavesASameFileAlone) {
  TempDir dir;
  RealFileSystem fs;
  WriteBytes(dir.path() + "logo.gif", std::string(200000, 'g'));
  // The two paths differ as strings but name one file, so comparing the text would not be enough
  // to notice it.
  EXPECT_TRUE(fs.CopyFile(dir.path() + "logo.gif", dir.path() + "./logo.gif"));
  EXPECT_EQ(ReadBytes(dir.path() + "logo.gif"), std::string(200000, 'g'));
  std::filesystem::create_directory(dir.path() + "out");
  EXPECT_TRUE(fs.CopyFile(dir.path() + "logo.gif", dir.path() + "out/logo.gif"));
  EXPECT_EQ(ReadBytes(dir.path() + "out/logo.gif"), std::string(200000, 'g'));
  // A missing source must fail without leaving an empty file at the destination, which the listing
  // below confirms.
  EXPECT_FALSE(fs.CopyFile(dir.path() + "missing", dir.path() + "out/missing"));
  EXPECT_EQ(DirectoryNames(dir.path() + "out"), (std::vector<std::string>{"logo.gif"}));
}

}  // namespace
}  // namespace kestril
