/*
 * Hands out consecutive pieces of large blocks, adding a block when the current one lacks room and
 * freeing them all in the destructor.
 */
#include "pages/text_arena.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "os/platform.h"

namespace kestril {

namespace {

constexpr size_t kBlockSize = size_t{32} << 20;

}  // namespace

TextArena::~TextArena() {
  for (const Block& block : blocks_) FreeLargeBlock(block.data, block.size);
}

std::string_view TextArena::Store(std::string_view text) {
  if (text.empty()) return {};
  char* copy = Reserve(text.size());
  // Copying needs no lock, as Reserve gives each caller bytes of its own.
  std::memcpy(copy, text.data(), text.size());
  return {copy, text.size()};
}

char* TextArena::Reserve(size_t size) {
  MutexLock lock(&mutex_);
  // The rest of the old block stays unused; a text above 32 MiB gets a block of exactly its size.
  if (blocks_.empty() || blocks_.back().size - used_ < size) {
    size_t block_size = std::max(kBlockSize, size);
    char* data = AllocateLargeBlock(block_size);
    if (data == nullptr) throw std::bad_alloc();
    blocks_.push_back({data, block_size});
    used_ = 0;
  }
  char* room = blocks_.back().data + used_;
  used_ += size;
  return room;
}

}  // namespace kestril
