// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

#include "failure.h"
#include "folder.h"

namespace morvane::test {

// Sets one of the platform's test hooks (platform_testing.h) for the life of
// the object and puts it back to none (or false) when it goes, also when a
// check fails on the way.
template <class Hook>
class ScopedHook {
 public:
  ScopedHook(void (*set)(Hook), std::type_identity_t<Hook> hook) : set_(set) { set_(std::move(hook)); }
  ~ScopedHook() { set_(Hook{}); }
  ScopedHook(const ScopedHook&) = delete;
  ScopedHook& operator=(const ScopedHook&) = delete;

 private:
  void (*set_)(Hook);
};

// A directory-read fault (SetDirectoryReadFaultForTesting) that lets
// `good_entries` entries through, then fails every read with `error`.
inline std::function<int()> DirectoryReadsFailingAfter(size_t good_entries, int error) {
  return [left = good_entries, error]() mutable {
    if (left == 0) return error;
    --left;
    return 0;
  };
}

// A fresh directory that becomes the current directory for one test.
class TempDir {
 public:
  TempDir() {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = std::filesystem::temp_directory_path() /
            ("morvane-test-" + std::to_string(stamp) + "-" + std::to_string(counter.fetch_add(1)));
    if (!std::filesystem::create_directory(path_)) throw std::runtime_error("cannot make " + path_.string());
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    // Read-only entries (tests make some) must be writable again to go.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
      if (!entry.is_symlink()) std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                                            std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

inline void WriteFile(const std::filesystem::path& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + name.string());
}

inline std::string ReadFile(const std::filesystem::path& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + name.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of a text, each without its line feed.
inline std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

inline bool Exists(const std::filesystem::path& name) {
  std::error_code ignored;
  return std::filesystem::symlink_status(name, ignored).type() != std::filesystem::file_type::not_found;
}

// No write permission for anyone (on Windows: the read-only attribute).
inline void MakeReadOnly(const std::filesystem::path& name) {
  using std::filesystem::perms;
  std::filesystem::permissions(name, perms::owner_write | perms::group_write | perms::others_write,
                               std::filesystem::perm_options::remove);
}

// Runs `step` and returns the message of the failure it raises, or
// "(no failure)".
template <class Step>
std::string FailureMessageOf(Step&& step) {
  try {
    step();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "(no failure)";
}

// The current directory as a folder, which the tests hand to the runs as
// the windows and the batch tool hand theirs.
inline Folder Here() { return Folder::Open("."); }

// Whether the tests run in Wine rather than in Windows itself, for the few
// cases where Wine does less than Windows, each named where it is used.
bool RunsUnderWine();

// The names in a directory, or in the current one.
inline std::set<std::string> NamesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}
inline std::set<std::string> DirectoryNames() { return NamesIn("."); }

}  // namespace morvane::test
