#include "os/io_ring.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "test_util.h"

namespace kestril {
namespace {

using testing::TempDir;
using testing::WriteBytes;

// Opens `path` into fixed slot `slot`, reads it into `buffer` and closes it,
// as one chain whose results land at 3 * id .. 3 * id + 2.
void QueueRead(IoRing& ring, const std::string& path, unsigned slot, std::string& buffer,
               uint64_t id) {
  io_uring_sqe& open = ring.Queue(3 * id);
  open.opcode = IORING_OP_OPENAT;
  open.fd = AT_FDCWD;
  open.addr = reinterpret_cast<uintptr_t>(path.c_str());
  open.open_flags = O_RDONLY;
  open.file_index = slot + 1;
  open.flags = IOSQE_IO_LINK;
  io_uring_sqe& read = ring.Queue(3 * id + 1);
  read.opcode = IORING_OP_READ;
  read.fd = static_cast<int>(slot);
  read.addr = reinterpret_cast<uintptr_t>(buffer.data());
  read.len = static_cast<uint32_t>(buffer.size());
  read.flags = IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
  io_uring_sqe& close = ring.Queue(3 * id + 2);
  close.opcode = IORING_OP_CLOSE;
  close.file_index = slot + 1;
}

TEST(IoRingTest, RunsChainsOfFileOperationsBatchAfterBatch) {
  std::unique_ptr<IoRing> ring = IoRing::Create(16, 3);
  if (!ring) GTEST_SKIP() << "the kernel gives no io_uring here; files are read one by one";
  TempDir dir;
  // The ring reads the paths when the batch is submitted.
  const std::string a_path = dir.path() + "a.htm", b_path = dir.path() + "b.htm",
                    missing_path = dir.path() + "missing.htm";
  WriteBytes(a_path, "first");
  WriteBytes(b_path, "second page");
  // The same ring and slots serve one batch after the other.
  for (int round = 0; round < 3; ++round) {
    std::string a(64, '\0'), b(64, '\0');
    std::vector<int> results(9, -ECANCELED);
    QueueRead(*ring, a_path, 0, a, 0);
    QueueRead(*ring, b_path, 1, b, 1);
    QueueRead(*ring, missing_path, 2, a, 2);
    ASSERT_TRUE(ring->SubmitAndWait(results));
    EXPECT_EQ(results[1], 5);
    EXPECT_EQ(a.substr(0, 5), "first");
    EXPECT_EQ(results[4], 11);
    EXPECT_EQ(b.substr(0, 11), "second page");
    EXPECT_EQ(results[2], 0);  // closed after a short read
    EXPECT_EQ(results[6], -ENOENT);
    EXPECT_EQ(results[7], -ECANCELED);  // nothing is read once the open failed
  }
}

TEST(IoRingTest, APoolHandsOutRingsAgain) {
  IoRingPool pool(4, 0);
  std::unique_ptr<IoRing> ring = pool.Take();
  if (!ring) GTEST_SKIP() << "the kernel gives no io_uring here";
  IoRing* first = ring.get();
  pool.Return(std::move(ring));
  std::unique_ptr<IoRing> again = pool.Take();
  EXPECT_EQ(again.get(), first);
  std::unique_ptr<IoRing> second = pool.Take();
  EXPECT_NE(second.get(), nullptr);
  EXPECT_NE(second.get(), first);
}

}  // namespace
}  // namespace kestril
