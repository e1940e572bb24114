// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

#include "folder.h"
#include "packed_strings.h"

namespace morvane {

// One entry of the file list: the name shown (single-byte text, only a-z
// upper-cased) and the disk name of the directory entry it came from, which
// is the file that is read (see folder.h).
struct ListedFile {
  std::string disk_name;

  // Its name as the list shows it (ListedNameOf), made when asked for: a
  // listing of a million files then holds each name once.
  std::string listed_name() const { return ListedNameOf(disk_name); }
  bool operator==(const ListedFile&) const = default;
};

// A file list, its disk names packed end to end: about 16 bytes a file
// where a list of ListedFile takes 32 (a folder of a million files holds
// its listing for the whole run). Its entries are made when asked for.
class ListedFiles {
 public:
  ListedFiles() = default;
  ListedFiles(std::initializer_list<ListedFile> files);

  size_t size() const { return disk_names_.size(); }
  bool empty() const { return disk_names_.empty(); }
  size_t name_bytes() const { return disk_names_.bytes(); }  // of all the disk names
  std::string_view disk_name(size_t position) const { return disk_names_[position]; }
  ListedFile operator[](size_t position) const { return ListedFile{std::string(disk_name(position))}; }
  ListedFile front() const { return (*this)[0]; }

  // Room for more files, named in so many bytes.
  void Reserve(const StringsRoom& more) { disk_names_.Reserve(more); }
  void ShrinkToFit() { disk_names_.ShrinkToFit(); }
  void Add(std::string_view disk_name) { disk_names_.Append(disk_name); }
  bool operator==(const ListedFiles&) const = default;

  // The entries in turn, each made as it is reached.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = ListedFile;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = ListedFile;
    const_iterator() = default;
    const_iterator(const ListedFiles& files, size_t position) : files_(&files), position_(position) {}
    ListedFile operator*() const { return (*files_)[position_]; }
    const_iterator& operator++() {
      ++position_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++position_;
      return before;
    }
    bool operator==(const const_iterator& other) const { return position_ == other.position_; }

   private:
    const ListedFiles* files_ = nullptr;
    size_t position_ = 0;
  };
  using iterator = const_iterator;
  using value_type = ListedFile;
  const_iterator begin() const { return {*this, 0}; }
  const_iterator end() const { return {*this, size()}; }

 private:
  StringsEndToEnd disk_names_;
};

}  // namespace morvane
