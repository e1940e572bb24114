// SPDX-License-Identifier: MIT
// One writer at random in a watched tree, as Windows programs write: it
// makes, rewrites (truncating or over the same bytes), appends to, links in
// while still writing, moves in and out, and removes ".aqi" files at random
// pauses, then logs what it left (watch_writers.py --windows reads it).
// Usage: random_writer HOT OUTSIDE NUMBER SEED SECONDS LOG
//   HOT holds the folders ".", "a", "b" and "a\deep"; OUTSIDE is on the same
//   drive, outside it. LOG gets a line for each of its names:
//   NAME TAB VERSIONS TAB FOLDER (FOLDER "-": not in the tree at the end).

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

const wchar_t* const kFolders[] = {L".", L"a", L"b", L"a\\deep"};
constexpr int kNamesPerWriter = 6;
constexpr DWORD kRecordBytes = 15;  // "000000,000,000\r"

class RandomWriter {
 public:
  RandomWriter(std::wstring hot, std::wstring outside, int number, unsigned seed)
      : hot_(std::move(hot)), outside_(std::move(outside)), random_(seed) {
    for (int i = 0; i < kNamesPerWriter; ++i) names_.push_back(L"w" + std::to_wstring(number) + L"_" + std::to_wstring(i) + L".aqi");
  }

  // One step; false where a call failed (its error in `failure`).
  bool Step() {
    const std::wstring name = names_[Below(names_.size())];
    const bool there = where_.contains(name);
    static const char* const kAnywhere[] = {"make", "rewrite", "in_place", "append", "link_open", "rename_in",
                                            "rename_out", "remove"};
    static const char* const kNew[] = {"make", "link_open", "rename_in"};
    const std::string action = there ? kAnywhere[Below(8)] : kNew[Below(3)];
    if (action == "make" || action == "rewrite") {
      if (!there) where_[name] = kFolders[Below(4)];
      return WriteFile(PathOf(name), CREATE_ALWAYS, Content(1 + Below(3))) && Counted(name);
    }
    if (action == "in_place") {
      // The same size, written over without truncating.
      WIN32_FILE_ATTRIBUTE_DATA data{};
      if (!::GetFileAttributesExW(PathOf(name).c_str(), GetFileExInfoStandard, &data)) return Failed("size");
      return WriteFile(PathOf(name), OPEN_EXISTING, Content((data.nFileSizeLow - 2) / kRecordBytes)) && Counted(name);
    }
    if (action == "append") return WriteFile(PathOf(name), OPEN_EXISTING, Content(1).substr(2), true) && Counted(name);
    if (action == "link_open") {
      // Linked in while this writer, outside the tree, still writes it.
      if (there && !Removed(PathOf(name))) return Failed("remove before link");
      where_[name] = kFolders[Below(4)];
      const std::wstring source = outside_ + L"\\" + name;
      const HANDLE file = ::CreateFileW(source.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file == INVALID_HANDLE_VALUE) return Failed("create to link");
      const std::string data = Content(3);
      bool done = Write(file, data.substr(0, 7)) && ::CreateHardLinkW(PathOf(name).c_str(), source.c_str(), nullptr);
      Pause();
      done = done && Write(file, data.substr(7));
      done = ::CloseHandle(file) && done && Removed(source);
      return done ? Counted(name) : Failed("link while open");
    }
    if (action == "rename_in") {
      const std::wstring source = outside_ + L"\\" + name;
      if (!WriteFile(source, CREATE_ALWAYS, Content(1 + Below(3)))) return false;
      if (!there) where_[name] = kFolders[Below(4)];
      if (!Moved(source, PathOf(name))) return Failed("move in");
      return Counted(name);
    }
    if (action == "rename_out") {
      const std::wstring target = outside_ + L"\\" + name;
      if (!Moved(PathOf(name), target) || !Removed(target)) {
        return Failed("move out");
      }
      where_.erase(name);
      return true;
    }
    if (!Removed(PathOf(name))) return Failed("remove");
    where_.erase(name);
    return true;
  }

  void Pause() {
    static const DWORD kPauses[] = {0, 0, 0, 1, 5, 20, 100};
    ::Sleep(kPauses[Below(7)]);
  }

  bool Log(const std::wstring& log) const {
    FILE* file = _wfopen(log.c_str(), L"wb");
    if (file == nullptr) return false;
    for (const std::wstring& name : names_) {
      const auto versions = versions_.find(name);
      const auto folder = where_.find(name);
      std::fprintf(file, "%ls\t%d\t%ls\n", name.c_str(), versions == versions_.end() ? 0 : versions->second,
                   folder == where_.end() ? L"-" : folder->second.c_str());
    }
    return std::fclose(file) == 0;
  }

  std::string failure;

 private:
  size_t Below(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random_); }

  std::wstring PathOf(const std::wstring& name) const { return hot_ + L"\\" + where_.at(name) + L"\\" + name; }

  // A valid input: a heading and `lines` records of fixed width.
  std::string Content(size_t lines) {
    std::string data = "h\r";
    for (size_t i = 0; i < lines; ++i) {
      char record[32];
      std::snprintf(record, sizeof record, "%06zu,%03zu,%03zu\r", Below(1000000), Below(1000), Below(1000));
      data += record;
    }
    return data;
  }

  static bool Write(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    return ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
  }

  // Opens the file as a logger does (sharing reading only) and writes `data`
  // in one to three pieces, pausing between them.
  bool WriteFile(const std::wstring& path, DWORD disposition, const std::string& data, bool at_end = false) {
    HANDLE file = INVALID_HANDLE_VALUE;
    WhileTheWatchReads([&] {
      file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
      return file != INVALID_HANDLE_VALUE;
    });
    if (file == INVALID_HANDLE_VALUE) return Failed("open to write");
    if (at_end) ::SetFilePointer(file, 0, nullptr, FILE_END);
    std::vector<size_t> cuts;
    for (size_t pieces = Below(3); pieces > 0 && data.size() > 1; --pieces) cuts.push_back(1 + Below(data.size() - 1));
    std::sort(cuts.begin(), cuts.end());
    cuts.push_back(data.size());
    bool written = true;
    size_t start = 0;
    for (const size_t cut : cuts) {
      written = written && Write(file, data.substr(start, cut - start));
      start = cut;
      Pause();
    }
    return ::CloseHandle(file) && written ? true : Failed("write");
  }

  // Runs `call` again while it fails as the watch's reading makes it fail:
  // the watch opens a file sharing no write access, as Windows readers do,
  // and a writer waits until it is done (for at most a minute).
  template <class Call>
  static bool WhileTheWatchReads(Call call) {
    for (int tries = 0; tries < 6000; ++tries) {
      if (call()) return true;
      const DWORD error = ::GetLastError();
      if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) return false;
      ::Sleep(10);
    }
    return false;
  }
  static bool Moved(const std::wstring& from, const std::wstring& to) {
    return WhileTheWatchReads([&] { return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING); });
  }
  static bool Removed(const std::wstring& path) {
    return WhileTheWatchReads([&] { return ::DeleteFileW(path.c_str()); });
  }

  bool Counted(const std::wstring& name) {
    ++versions_[name];
    return true;
  }

  bool Failed(const char* what) {
    failure = std::string(what) + ": error " + std::to_string(::GetLastError());
    return false;
  }

  const std::wstring hot_;
  const std::wstring outside_;
  std::mt19937 random_;
  std::vector<std::wstring> names_;
  std::map<std::wstring, std::wstring> where_;  // name -> its folder, while it is in the tree
  std::map<std::wstring, int> versions_;        // name -> versions closed in the tree
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 7) return 2;
  RandomWriter writer(argv[1], argv[2], _wtoi(argv[3]), static_cast<unsigned>(_wtoi(argv[4])));
  const ULONGLONG until = ::GetTickCount64() + static_cast<ULONGLONG>(_wtof(argv[5]) * 1000);
  while (::GetTickCount64() < until) {
    if (!writer.Step()) {
      std::fprintf(stderr, "random_writer: %s\n", writer.failure.c_str());
      return 1;
    }
    writer.Pause();
  }
  return writer.Log(argv[6]) ? 0 : 1;
}
