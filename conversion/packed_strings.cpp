// SPDX-License-Identifier: MIT
#include "packed_strings.h"

#include <algorithm>
#include <limits>
#include <new>

namespace morvane {

// Appends strings to one shared buffer and enters each in a linear-probing index. Adding grows the
// index first if needed, then stores text, hash and slot, so one index finds a string and its
// hash. Nothing is removed, so a probe can end at the first zero slot.
void StringsEndToEnd::Reserve(const StringsRoom& more) {
  bytes_.reserve(bytes_.size() + more.bytes);
  ends_.reserve(ends_.size() + more.strings);
}

void StringsEndToEnd::ShrinkToFit() {
  bytes_.shrink_to_fit();
  ends_.shrink_to_fit();
}

size_t StringsEndToEnd::Append(std::string_view text) {
  // Checked before anything changes, so a refused text leaves the strings as they were.
  if (bytes_.size() + text.size() > std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
  bytes_.append(text);
  ends_.push_back(static_cast<uint32_t>(bytes_.size()));
  return ends_.size() - 1;
}

void PackedStrings::Reserve(const Room& more) {
  strings_.Reserve(more);
  hashes_.reserve(hashes_.size() + more.strings);
  // Room for 20 strings in an empty table: 40 exceeds 16 and 32, giving 64 slots.
  size_t slots = std::max<size_t>(16, slots_.size());
  while ((strings_.size() + more.strings) * 2 > slots) slots *= 2;
  if (slots > slots_.size()) Grow(slots);
}

size_t PackedStrings::Add(std::string_view text, uint64_t hash) {
  // The ninth string turns 16 slots into 32; a free slot must remain or the probe below never
  // ends.
  if ((strings_.size() + 1) * 2 > slots_.size()) Grow(std::max<size_t>(16, slots_.size() * 2));
  const size_t index = strings_.Append(text);
  hashes_.push_back(static_cast<uint32_t>(hash));
  const size_t mask = slots_.size() - 1;
  size_t slot = hash & mask;
  while (slots_[slot] != 0) slot = (slot + 1) & mask;
  slots_[slot] = static_cast<uint32_t>(index + 1);
  return index;
}

// The index is rebuilt from the strings' own hashes. Only the low 32 bits
// are kept, which place a string as well in any index of up to 2^32 slots.
void PackedStrings::Grow(size_t slot_count) {
  // Built aside: if this allocation throws, the old index still stands.
  std::vector<uint32_t> slots(slot_count, 0);
  const size_t mask = slots.size() - 1;
  for (size_t index = 0; index < hashes_.size(); ++index) {
    size_t slot = hashes_[index] & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = static_cast<uint32_t>(index + 1);
  }
  slots_ = std::move(slots);
}

}  // namespace morvane
