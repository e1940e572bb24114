// SPDX-License-Identifier: MIT
// The platform layer on Windows: the W functions throughout, so that every
// name opens; names held as UTF-8, listed names in the ANSI code page.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <memory>
#include <utility>

#include "background_writer.h"
#include "failure.h"
#include "file_list.h"
#include "platform.h"
#include "platform_testing.h"
#include "platform_win32.h"

namespace morvane {

std::wstring WideFromUtf8(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

namespace {

std::function<int(std::string_view)> g_write_fault;
std::function<int()> g_directory_read_fault;
std::function<int(FlushPoint)> g_flush_fault;

std::string Narrow(std::wstring_view wide, UINT code_page) {
  if (wide.empty()) return {};
  // In the ANSI code page, a character without a byte of its own becomes
  // "?" rather than a look-alike.
  const DWORD flags = code_page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* fallback = code_page == CP_UTF8 ? nullptr : "?";
  const int length = ::WideCharToMultiByte(code_page, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           fallback, nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(code_page, flags, wide.data(), static_cast<int>(wide.size()), narrow.data(), length, fallback,
                        nullptr);
  return narrow;
}

std::string Utf8(std::wstring_view wide) { return Narrow(wide, CP_UTF8); }

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

void WriteAll(HANDLE file, std::string_view bytes) {
  if (g_write_fault) {
    if (const int error = g_write_fault(bytes); error != 0) throw IoError(error);
  }
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), piece, &written, nullptr)) ThrowLastIoError();
    bytes.remove_prefix(written);
  }
}

// ReplaceFileW wants whole paths (Wine's refuses names relative to the
// current directory).
std::wstring FullPath(const std::wstring& name) {
  const DWORD length = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (length == 0) ThrowLastIoError();
  std::wstring path(length, L'\0');
  const DWORD written = ::GetFullPathNameW(name.c_str(), length, path.data(), nullptr);
  if (written == 0 || written >= length) ThrowLastIoError();
  path.resize(written);
  return path;
}

std::wstring NextTemporaryName() {
  static std::atomic<unsigned> counter{0};
  return L".morvane." + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(counter.fetch_add(1));
}

}  // namespace

std::string MessageForErrorCode(int error_code) {
  switch (error_code) {
    case ERROR_FILE_NOT_FOUND: return "File not found";
    case ERROR_PATH_NOT_FOUND: return "Invalid filename";
    case ERROR_TOO_MANY_OPEN_FILES: return "Too many open files";
    case ERROR_ACCESS_DENIED: return "File access denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "Disk full";
    default: return "I/O error " + std::to_string(error_code);
  }
}

void ThrowLastIoError() { throw IoError(static_cast<int>(::GetLastError())); }

void SetWriteFaultForTesting(std::function<int(std::string_view)> fault) { g_write_fault = std::move(fault); }
void SetDirectoryReadFaultForTesting(std::function<int()> fault) { g_directory_read_fault = std::move(fault); }
int DiskFullErrorCodeForTesting() { return ERROR_DISK_FULL; }
void ForceNamedTemporaryFilesForTesting(bool) {}  // Windows has only named ones
void SetFlushFaultForTesting(std::function<int(FlushPoint)> fault) { g_flush_fault = std::move(fault); }

// A Windows program's standard handles are not where its files open.
void EnsureStandardStreamsOpen() {}

std::string GetCurrentDir() {
  const DWORD length = ::GetCurrentDirectoryW(0, nullptr);
  if (length == 0) ThrowLastIoError();
  std::wstring path(length, L'\0');
  const DWORD written = ::GetCurrentDirectoryW(length, path.data());
  if (written == 0) ThrowLastIoError();
  path.resize(written);
  return Utf8(path);
}

void ChangeDirectory(const std::string& directory) {
  if (!::SetCurrentDirectoryW(WideFromUtf8(directory).c_str())) ThrowLastIoError();
}

bool ForEachDirectoryEntry(const std::string& directory, const std::function<void(std::string_view)>& visit) {
  WIN32_FIND_DATAW entry{};
  const std::wstring pattern = WideFromUtf8(directory) + L"\\*";
  const std::unique_ptr<void, BOOL (*)(HANDLE)> search(::FindFirstFileW(pattern.c_str(), &entry), ::FindClose);
  if (search.get() == INVALID_HANDLE_VALUE) {
    return ::GetLastError() == ERROR_FILE_NOT_FOUND;  // an empty directory
  }
  for (;;) {
    const std::wstring_view name = entry.cFileName;
    if (name != L"." && name != L"..") visit(Utf8(name));
    const int fault = g_directory_read_fault ? g_directory_read_fault() : 0;
    if (fault != 0) throw IoError(fault);
    if (!::FindNextFileW(search.get(), &entry)) break;
  }
  // The end and a failure look alike but for the error code: a listing cut
  // short must never pass for a whole one.
  if (::GetLastError() != ERROR_NO_MORE_FILES) ThrowLastIoError();
  return true;
}

std::string ListedNameOf(std::string_view disk_name) { return UpperCase(Narrow(WideFromUtf8(disk_name), CP_ACP)); }

// Exactly that name: the file system ignores case, but the run must know
// the name an output actually has, to report it and to keep it.
bool EntryExists(const std::string& disk_name) {
  const std::wstring name = WideFromUtf8(disk_name);
  if (name.find_first_of(L"*?") != std::wstring::npos) return false;
  WIN32_FIND_DATAW entry{};
  const HANDLE search = ::FindFirstFileW(name.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  ::FindClose(search);
  const size_t slash = name.find_last_of(L"\\/");
  return std::wstring_view(entry.cFileName) == std::wstring_view(name).substr(slash == std::wstring::npos ? 0 : slash + 1);
}

// EntryExists compares the entry's own name already.
bool NameReachesAnotherCase(const std::string&) { return false; }
void FoldCaseInLookupsForTesting(bool) {}  // Windows' lookups fold case themselves

InputFile InputFile::Open(const std::string& disk_name) {
  // The empty entry of a listing that found nothing names no file.
  if (disk_name.empty()) throw IoError(ERROR_FILE_NOT_FOUND);
  const HANDLE file = ::CreateFileW(WideFromUtf8(disk_name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) ThrowLastIoError();  // a directory gives "File access denied"
  InputFile input(reinterpret_cast<std::intptr_t>(file), 0);
  if (::GetFileType(file) != FILE_TYPE_DISK) throw IoError(ERROR_ACCESS_DENIED);
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file, &size)) ThrowLastIoError();
  input.size_ = static_cast<uint64_t>(size.QuadPart);
  return input;
}

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE))), size_(other.size_) {}

InputFile::~InputFile() {
  if (AsHandle(handle_) != INVALID_HANDLE_VALUE) ::CloseHandle(AsHandle(handle_));  // only on paths that already fail
}

size_t InputFile::Read(char* buffer, size_t capacity) {
  DWORD got = 0;
  const DWORD wanted = static_cast<DWORD>(std::min<size_t>(capacity, 1u << 30));
  if (!::ReadFile(AsHandle(handle_), buffer, wanted, &got, nullptr)) ThrowLastIoError();
  return got;
}

void InputFile::Close() {
  const HANDLE file = AsHandle(std::exchange(handle_, reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)));
  if (!::CloseHandle(file)) ThrowLastIoError();
}

struct OutputFile::State {
  HANDLE file = INVALID_HANDLE_VALUE;
  std::wstring temporary;  // beside the target, until it takes its place

  void CloseFile() {
    const HANDLE closing = std::exchange(file, INVALID_HANDLE_VALUE);
    if (closing != INVALID_HANDLE_VALUE && !::CloseHandle(closing)) ThrowLastIoError();
  }
  ~State() {
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    if (!temporary.empty()) ::DeleteFileW(temporary.c_str());  // never placed
  }
};

void OutputFile::StateDeleter::operator()(State* state) const { delete state; }

std::unique_ptr<OutputFile::State, OutputFile::StateDeleter> CreateOutputState() {
  std::unique_ptr<OutputFile::State, OutputFile::StateDeleter> state(new OutputFile::State);
  for (;;) {
    std::wstring name = NextTemporaryName();
    // Others may read it meanwhile; a fresh name, never an earlier file.
    state->file = ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (state->file != INVALID_HANDLE_VALUE) {
      state->temporary = std::move(name);
      return state;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) ThrowLastIoError();
  }
}

void WriteOutputPiece(OutputFile::State& state, std::string_view bytes) { WriteAll(state.file, bytes); }

std::function<void(std::string_view)> BackgroundOutputWrite(OutputFile::State& state, uint64_t) {
  const HANDLE file = state.file;
  return [file](std::string_view piece) { WriteAll(file, piece); };
}

void OutputFile::PlaceAs(const std::string& target, Flush flush, bool target_seen_missing) {
  Finish();
  State& state = *state_;
  const std::wstring wide_target = WideFromUtf8(target);
  const DWORD attributes = ::GetFileAttributesW(wide_target.c_str());
  const bool replaces = attributes != INVALID_FILE_ATTRIBUTES;
  if (!replaces && ::GetLastError() != ERROR_FILE_NOT_FOUND) ThrowLastIoError();
  if (replaces && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    throw IoError(ERROR_ACCESS_DENIED);
  }
  // Windows has no flush of a whole file system for a batch: a file that
  // replaces another is flushed on its own.
  if (flush == Flush::kAlways || replaces) {
    try {
      if (g_flush_fault) {
        if (const int error = g_flush_fault(FlushPoint::kFileData); error != 0) throw IoError(error);
      }
      if (!::FlushFileBuffers(state.file)) ThrowLastIoError();
    } catch (Failure& failure) {
      failure.AddContext(target, kFlushStep);
      throw;
    }
  }
  state.CloseFile();
  (void)target_seen_missing;  // MoveFileExW below already fails if the name was taken meanwhile
  if (!replaces) {
    if (!::MoveFileExW(state.temporary.c_str(), wide_target.c_str(), MOVEFILE_WRITE_THROUGH)) ThrowLastIoError();
  } else {
    // Keeps the replaced file's attributes, ACL and name. Wine's keeps
    // neither attributes nor name: the attributes are set again below, and
    // the target is always given under the name it has (see EntryExists).
    if (!::ReplaceFileW(FullPath(wide_target).c_str(), FullPath(state.temporary).c_str(), nullptr,
                        REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
      ThrowLastIoError();
    }
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if ((attributes & kKept) != 0 && !::SetFileAttributesW(wide_target.c_str(), attributes & kKept)) ThrowLastIoError();
  }
  state.temporary.clear();
}

void CheckReplaceable(const std::string& target) {
  const DWORD attributes = ::GetFileAttributesW(WideFromUtf8(target).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return;
    throw IoError(static_cast<int>(error));
  }
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) throw IoError(ERROR_ACCESS_DENIED);
}

void FlushFileSystem() {}  // see PlaceAs: each replacing file is flushed on its own
void FlushDirectory() {}   // NTFS journals its directories itself

unsigned UsableProcessorCount() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) || process == 0) return 1;
  return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
}

size_t OpenFileLimit() { return size_t{1} << 16; }  // handles, not a small table of descriptors

std::vector<std::string> CommandLineArguments(int, char**) {
  int count = 0;
  const std::unique_ptr<LPWSTR, HLOCAL (*)(HLOCAL)> arguments(::CommandLineToArgvW(::GetCommandLineW(), &count),
                                                                ::LocalFree);
  std::vector<std::string> result;
  for (int i = 1; arguments && i < count; ++i) result.push_back(Utf8(arguments.get()[i]));
  return result;
}

void ReportClosedPipesAsWriteFailures() {}  // a closed pipe fails the write here already

void WriteOutput(Stream stream, std::string_view text) {
  const HANDLE handle = ::GetStdHandle(stream == Stream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) throw IoError(ERROR_INVALID_HANDLE);
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) {
    const std::wstring wide = WideFromUtf8(text);
    DWORD written = 0;
    if (!::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)) ThrowLastIoError();
    return;
  }
  WriteAll(handle, text);
}

namespace {
std::wstring TemporaryFolder() {
  wchar_t directory[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, directory);
  if (length == 0 || length > MAX_PATH) ThrowLastIoError();
  return std::wstring(directory, length);
}
}  // namespace

std::string ScratchDirectory() {
  try {
    return Utf8(TemporaryFolder());
  } catch (const IoError& failure) {
    return "(" + std::string(failure.what()) + ")";  // no folder to name
  }
}

ScratchFile::ScratchFile() : handle_(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)) {
  const std::wstring directory = TemporaryFolder();
  wchar_t name[MAX_PATH];
  if (::GetTempFileNameW(directory.c_str(), L"mvm", 0, name) == 0) ThrowLastIoError();
  // Not shared, and deleted by the system when the handle closes.
  const HANDLE file = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    ::DeleteFileW(name);
    throw IoError(static_cast<int>(error));
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
}

ScratchFile::~ScratchFile() { ::CloseHandle(AsHandle(handle_)); }

namespace {
OVERLAPPED At(uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}
constexpr size_t kLargestPiece = size_t{1} << 30;
}  // namespace

void ScratchFile::Write(uint64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min(bytes.size(), kLargestPiece));
    OVERLAPPED at = At(offset);
    DWORD written = 0;
    if (!::WriteFile(AsHandle(handle_), bytes.data(), piece, &written, &at)) ThrowLastIoError();
    bytes.remove_prefix(written);
    offset += written;
  }
}

void ScratchFile::Read(uint64_t offset, char* buffer, size_t length) const {
  while (length > 0) {
    const DWORD piece = static_cast<DWORD>(std::min(length, kLargestPiece));
    OVERLAPPED at = At(offset);
    DWORD got = 0;
    if (!::ReadFile(AsHandle(handle_), buffer, piece, &got, &at)) ThrowLastIoError();
    if (got == 0) throw IoError(ERROR_HANDLE_EOF);
    buffer += got;
    length -= got;
    offset += got;
  }
}

}  // namespace morvane
