/*
 * Copies texts into large memory mappings, from which Reserve cuts pieces one after another under
 * the lock. Nothing is moved or freed before the arena is destroyed, so views from Store stay
 * valid until then.
 */
#include "text_arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace kestril {

namespace {

constexpr size_t kBlockSize = size_t{32} << 20;

}  // namespace

TextArena::~TextArena() {
  for (const Block& block : blocks_) ::munmap(block.data, block.size);
}

std::string_view TextArena::Store(std::string_view text) {
  if (text.empty()) return {};
  char* copy = Reserve(text.size());
  std::memcpy(copy, text.data(), text.size());
  return {copy, text.size()};
}

char* TextArena::Reserve(size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  // What is left of the old block stays unused. A text above 32 MiB gets a block of exactly its
  // size.
  if (blocks_.empty() || blocks_.back().size - used_ < size) {
    size_t block_size = std::max(kBlockSize, size);
    void* data =
        ::mmap(nullptr, block_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) throw std::bad_alloc();
    // Huge pages where the system offers them: far fewer faults and TLB misses.
    ::madvise(data, block_size, MADV_HUGEPAGE);
    blocks_.push_back({static_cast<char*>(data), block_size});
    used_ = 0;
  }
  char* room = blocks_.back().data + used_;
  used_ += size;
  return room;
}

}  // namespace kestril
