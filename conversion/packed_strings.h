// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Room for `strings` more strings of `bytes` in all.
struct StringsRoom {
  size_t strings = 0;
  size_t bytes = 0;
};

// Byte strings kept end to end in one buffer, found by their place: beside
// its bytes a string costs the 4 bytes of its end, where a std::string
// alone takes 32.
class StringsEndToEnd {
 public:
  size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  size_t bytes() const { return bytes_.size(); }  // of all the strings
  std::string_view operator[](size_t index) const {
    const size_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(bytes_).substr(begin, ends_[index] - begin);
  }
  void Reserve(const StringsRoom& more);
  // Gives back the room reserved beyond what is held.
  void ShrinkToFit();
  // Adds `text` at the end; returns its index. Throws std::bad_alloc past
  // 4 GiB of bytes.
  size_t Append(std::string_view text);
  bool operator==(const StringsEndToEnd&) const = default;

 private:
  std::string bytes_;
  std::vector<uint32_t> ends_;  // where each string ends in bytes_
};

// Byte strings kept end to end in one buffer, each found again through an
// open-addressed index by a hash the caller gives it (of whatever key it
// derives from the string). Beside its bytes a string costs about 16 bytes
// (its end, its hash, its share of the index), where a std::string alone
// takes 32 and a node of a map 48 more: in a folder of a million files the
// difference is a hundred megabytes.
class PackedStrings {
 public:
  size_t size() const { return strings_.size(); }
  std::string_view operator[](size_t index) const { return strings_[index]; }

  // Makes room for `strings` more strings of `bytes` in all, so that the
  // table reaches that size without growing (a copy of it, for a moment,
  // beside it) and without room to spare.
  using Room = StringsRoom;
  void Reserve(const Room& more);
  // Adds `text` under `hash`; returns its index. Throws std::bad_alloc past
  // 4 GiB of bytes.
  size_t Add(std::string_view text, uint64_t hash);

  // Calls visit(index) for each string added under `hash`, and perhaps for
  // some whose hash only agrees in part: the caller compares the keys.
  // Stops where visit returns false.
  template <class Visit>
  void ForEachUnder(uint64_t hash, Visit&& visit) const {
    if (slots_.empty()) return;
    const size_t mask = slots_.size() - 1;
    const auto short_hash = static_cast<uint32_t>(hash);
    for (size_t slot = hash & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
      const uint32_t index = slots_[slot] - 1;
      if (hashes_[index] == short_hash && !visit(static_cast<size_t>(index))) return;
    }
  }

 private:
  void Grow(size_t slots);

  StringsEndToEnd strings_;
  std::vector<uint32_t> hashes_;  // each one's hash, its low 32 bits
  // A string's index + 1, or 0 for none, at the slot its hash gives or
  // the first free one after it; a power of 2 of them, at most half used.
  std::vector<uint32_t> slots_;
};

}  // namespace morvane
