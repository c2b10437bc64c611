// The choices the Linux file system makes for itself, which tests force one
// by one so that every way of writing and reading is checked.
#ifndef KESTRIL_OS_FILE_SYSTEM_LINUX_H_
#define KESTRIL_OS_FILE_SYSTEM_LINUX_H_

#include <memory>

#include "os/file_system.h"

namespace kestril {

// How pending files are written, from the cheapest to the most portable;
// each falls back to the next where the system does not allow it.
enum class PendingFiles {
  kUnnamedLinkedByDescriptor,  // without a name, linked in by linkat(AT_EMPTY_PATH)
  kUnnamedLinkedByProcEntry,   // without a name, linked in through /proc/self/fd
  kNamed,                      // under a temporary name, renamed over the target
};

// How batches of files are read and compared: through the kernel's io_uring
// where it allows, or one call at a time.
enum class Batches { kRing, kOneByOne };

// The Linux file system, starting from the given ways; NewRealFileSystem()
// starts from the cheapest.
std::unique_ptr<FileSystem> NewLinuxFileSystem(PendingFiles pending_files, Batches batches);

}  // namespace kestril

#endif  // KESTRIL_OS_FILE_SYSTEM_LINUX_H_
