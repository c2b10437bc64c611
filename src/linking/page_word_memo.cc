#include "linking/page_word_memo.h"

#include <cstring>

namespace kestril {

namespace {

uint64_t Mix(uint64_t h, uint64_t bytes) {
  h = (h ^ bytes) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 32);
}

}  // namespace

uint64_t WordBytesHash(std::string_view word) {
  uint64_t h = word.size();
  size_t at = 0;
  for (; at + 8 <= word.size(); at += 8) {
    uint64_t bytes;
    std::memcpy(&bytes, word.data() + at, 8);
    h = Mix(h, bytes);
  }
  if (at < word.size()) {
    uint64_t bytes = 0;
    std::memcpy(&bytes, word.data() + at, word.size() - at);
    h = Mix(h, bytes);
  }
  return h;
}

void PageWordMemo::BeginPage() {
  for (uint32_t slot : used_) slots_[slot] = kEmpty;
  used_.clear();
  outcomes_.clear();
  link_text_.clear();
}

PageWordMemo::Outcome* PageWordMemo::Find(std::string_view word, uint64_t hash) {
  size_t mask = slots_.size() - 1;
  for (size_t slot = hash & mask; slots_[slot] != kEmpty; slot = (slot + 1) & mask) {
    Outcome& outcome = outcomes_[slots_[slot]];
    if (outcome.hash == hash && outcome.word == word) return &outcome;
  }
  return nullptr;
}

PageWordMemo::Outcome& PageWordMemo::Add(std::string_view word, uint64_t hash) {
  if (outcomes_.size() >= kMaxOutcomes || link_text_.size() >= kMaxLinkBytes) BeginPage();
  if (2 * (outcomes_.size() + 1) > slots_.size()) Grow();
  size_t mask = slots_.size() - 1;
  size_t slot = hash & mask;
  while (slots_[slot] != kEmpty) slot = (slot + 1) & mask;
  slots_[slot] = static_cast<uint32_t>(outcomes_.size());
  used_.push_back(static_cast<uint32_t>(slot));
  Outcome& outcome = outcomes_.emplace_back();
  outcome.word = word;
  outcome.hash = hash;
  return outcome;
}

void PageWordMemo::Grow() {
  for (uint32_t slot : used_) slots_[slot] = kEmpty;
  used_.clear();
  slots_.assign(2 * slots_.size(), kEmpty);
  size_t mask = slots_.size() - 1;
  for (uint32_t i = 0; i < outcomes_.size(); ++i) {
    size_t slot = outcomes_[i].hash & mask;
    while (slots_[slot] != kEmpty) slot = (slot + 1) & mask;
    slots_[slot] = i;
    used_.push_back(static_cast<uint32_t>(slot));
  }
}

}  // namespace kestril
