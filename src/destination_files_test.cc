#include "destination_files.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "memory_file_system.h"

namespace kestril {
namespace {

using testing::MemoryFileSystem;

TEST(DestinationFilesTest, OnlyTheFilesListedMayBeThere) {
  MemoryFileSystem fs;
  fs.AddDirectory("out/");
  fs.AddDirectory("out/P_U.htm/");
  fs.AddFile("out/P.htm", "x");
  fs.AddFile("out/P_U_A.htm", "x");
  fs.AddFile("elsewhere/P_V.htm", "x");
  DestinationFiles files = DestinationFiles::List(fs, "out/");
  struct Case {
    const char* name;
    bool may_hold;
  };
  for (Case c : {Case{"P.htm", true}, Case{"P_U_A.htm", true}, Case{"P_V.htm", false},
                 Case{"P_U.htm", false},  // a directory is no file to compare with
                 Case{"P_U_A", false}, Case{"", false}}) {
    EXPECT_EQ(files.MayHold(c.name), c.may_hold) << c.name;
  }
  EXPECT_EQ(files.MayHold("P_u_a.htm"), kFileNamesIgnoreCase);
}

TEST(DestinationFilesTest, AnEmptyDestinationHoldsNothing) {
  MemoryFileSystem fs;
  fs.AddDirectory("out/");
  EXPECT_FALSE(DestinationFiles::List(fs, "out/").MayHold("P.htm"));
}

// A destination that cannot be listed may hold any page: each is compared
// with its target rather than written blindly over it.
TEST(DestinationFilesTest, ADestinationThatCannotBeListedMayHoldAnything) {
  class UnlistableFileSystem : public MemoryFileSystem {
   public:
    Status ListDirectory(const std::string& dir, std::vector<DirEntry>*) override {
      return Status::FromErrno("list directory", dir, EACCES);
    }
  } fs;
  fs.AddDirectory("out/");
  DestinationFiles files = DestinationFiles::List(fs, "out/");
  EXPECT_TRUE(files.MayHold("P.htm"));
  EXPECT_TRUE(files.MayHold("anything"));
}

}  // namespace
}  // namespace kestril
