// SPDX-License-Identifier: MIT
// The platform layer on Windows: the W functions throughout, so that every
// name opens; names held as UTF-8, listed names in the ANSI code page.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <aclapi.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>
#include <utility>

#include "background_writer.h"
#include "fault_seams.h"
#include "failure.h"
#include "ascii_case.h"
#include "output_file_hooks.h"
#include "console.h"
#include "folder.h"
#include "output_file.h"
#include "process.h"
#include "scratch_file.h"
#include "system_errors.h"
#include "platform_testing.h"
#include "temporary_names.h"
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


std::string Narrow(std::wstring_view wide, UINT code_page) {
  if (wide.empty()) return {};
  std::wstring single;
  if (code_page != CP_UTF8) {
    // A character made of a surrogate pair (an emoji, say) is one character
    // the code page lacks: one "?", not one for each half.
    single.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
      const bool pair = i + 1 < wide.size() && IS_HIGH_SURROGATE(wide[i]) && IS_LOW_SURROGATE(wide[i + 1]);
      single += pair ? L'\uFFFD' : wide[i];
      if (pair) ++i;
    }
    wide = single;
  }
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

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

void WriteAll(HANDLE file, std::string_view bytes) {
  FailIfWriteFaultInjected(bytes);
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), piece, &written, nullptr)) ThrowLastIoError();
    bytes.remove_prefix(written);
  }
}

// A full path in the \\?\ form.
std::wstring ExtendedForm(const std::wstring& full_path) {
  if (full_path.starts_with(L"\\\\?\\")) return full_path;
  if (full_path.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full_path.substr(2);  // \\server\share\...
  return L"\\\\?\\" + full_path;
}

// The full path of an entry of the folder (or of the folder itself, for an
// empty name), in the form with the \\?\ prefix that the system takes as it
// is: no limit of 260 characters, and a reserved name such as "nul.aqi" is
// the file of that name in the folder, not a device.
std::wstring ExtendedPath(const Folder& folder, std::wstring_view name) {
  std::wstring path = WideFromUtf8(folder.system_path());
  if (name.empty()) return path;
  if (!path.ends_with(L'\\')) path += L'\\';
  path += name;
  return path;
}

}  // namespace

std::string Utf8(std::wstring_view wide) { return Narrow(wide, CP_UTF8); }

std::wstring ExtendedPath(const Folder& folder, const std::string& disk_name) {
  return ExtendedPath(folder, std::wstring_view(WideFromUtf8(disk_name)));
}

namespace {

std::wstring NextTemporaryName() {
  static std::atomic<unsigned> counter{0};
  return WideFromUtf8(TemporaryNameOf(::GetCurrentProcessId(), counter.fetch_add(1)));
}

// Whether a process of that id runs now.
bool ProcessIsAlive(uint64_t process_id) {
  if (process_id > MAXDWORD) return false;
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(process_id));
  if (process == nullptr) return ::GetLastError() != ERROR_INVALID_PARAMETER;  // denied: it is there
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

}  // namespace

std::string SystemErrorText(int error_code) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(error_code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0,
      nullptr);
  if (length == 0 || text == nullptr) return {};
  std::wstring wide(text, length);
  ::LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ')) wide.pop_back();
  return Utf8(wide);
}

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
void ThrowFileNotFound() { throw IoError(ERROR_FILE_NOT_FOUND); }

void EndProcessNow(int status) { ::ExitProcess(static_cast<UINT>(status)); }

int DiskFullErrorCodeForTesting() { return ERROR_DISK_FULL; }
void ForceNamedTemporaryFilesForTesting(bool) {}  // Windows has only named ones
void SetSignalCleanupHookForTesting(void (*)()) {}  // no signals end the process there

// A Windows program's standard handles are not where its files open.
void EnsureStandardStreamsOpen() {}

Folder Folder::Open(const std::string& path) {
  const std::wstring wide = WideFromUtf8(path);
  const DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) ThrowLastIoError();
  std::wstring full(length, L'\0');
  const DWORD written = ::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) ThrowLastIoError();
  full.resize(written);
  // Named as the system names a current directory: no separator at the end
  // but a root's ("C:\\").
  while (full.size() > 3 && (full.ends_with(L'\\') || full.ends_with(L'/'))) full.pop_back();
  const std::wstring extended = ExtendedForm(full);
  const DWORD attributes = ::GetFileAttributesW(extended.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) ThrowLastIoError();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) throw IoError(ERROR_DIRECTORY);
  return Folder(Utf8(full), Utf8(extended), -1);
}

Folder::Folder(Folder&& other) noexcept
    : path_(std::move(other.path_)), system_path_(std::move(other.system_path_)), handle_(other.handle_) {}

Folder::~Folder() = default;  // the folder is held by its path

bool ForEachDirectoryEntry(const Folder& folder, const std::function<void(std::string_view)>& visit) {
  WIN32_FIND_DATAW entry{};
  const std::wstring pattern = ExtendedPath(folder, std::wstring_view(L"*"));
  const HANDLE first = ::FindFirstFileW(pattern.c_str(), &entry);
  // Else the caller reads why from GetLastError, which nothing has changed.
  if (first == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;  // an empty directory
  const std::unique_ptr<void, BOOL (*)(HANDLE)> search(first, ::FindClose);
  for (;;) {
    const std::wstring_view name = entry.cFileName;
    if (name != L"." && name != L"..") visit(Utf8(name));
    const int fault = InjectedDirectoryReadFault();
    if (fault != 0) throw IoError(fault);
    if (!::FindNextFileW(search.get(), &entry)) break;
  }
  // The end and a failure look alike but for the error code: a listing cut
  // short must never pass for a whole one.
  if (::GetLastError() != ERROR_NO_MORE_FILES) ThrowLastIoError();
  return true;
}

std::string ListedNameOf(std::string_view disk_name) {
  std::string listed = Narrow(WideFromUtf8(disk_name), CP_ACP);
  // Only single-byte characters are letters to upper-case: under a
  // double-byte code page (932, 936, 949, 950) the second byte of a
  // character may lie in a-z, and changing it makes another character.
  for (size_t at = 0; at < listed.size(); ++at) {
    const auto byte = static_cast<unsigned char>(listed[at]);
    if (::IsDBCSLeadByteEx(CP_ACP, byte)) {
      ++at;
    } else if (byte >= 'a' && byte <= 'z') {
      listed[at] = static_cast<char>(byte - 'a' + 'A');
    }
  }
  return listed;
}

namespace {

// Upper case over all of Unicode, as the file system compares names.
std::wstring UpperCaseAsTheFileSystem(const std::wstring& name) {
  if (name.empty()) return name;
  std::wstring upper(name.size(), L'\0');
  const int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.data(), static_cast<int>(name.size()),
                                     upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
  if (length <= 0) return name;
  upper.resize(static_cast<size_t>(length));
  return upper;
}

// What the directory holds under a name: the entry it reaches, which may be
// one whose long name differs (the name is another file's 8.3 short name, or
// the entry's name in another case).
struct FoundEntry {
  bool found = false;
  // A name the folder holds but cannot show: Wine lists a symbolic link
  // whose target is missing as nothing at all (ERROR_NO_MORE_FILES).
  bool unseen = false;
  std::wstring long_name;
  std::wstring short_name;
  DWORD attributes = 0;
};

FoundEntry FindEntry(const Folder& folder, const std::wstring& name) {
  FoundEntry result;
  if (name.empty() || name.find_first_of(L"*?") != std::wstring::npos) return result;
  WIN32_FIND_DATAW entry{};
  const HANDLE search = ::FindFirstFileW(ExtendedPath(folder, std::wstring_view(name)).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return result;
    result.unseen = error == ERROR_NO_MORE_FILES;
    if (result.unseen) return result;
    throw IoError(static_cast<int>(error));
  }
  ::FindClose(search);
  result.found = true;
  result.long_name = entry.cFileName;
  result.short_name = entry.cAlternateFileName;
  result.attributes = entry.dwFileAttributes;
  return result;
}

// The entry an output named `target` replaces, by its long name; refuses a
// directory, a read-only file, and a name that is only another file's short
// name, which is never touched.
FoundEntry ReplacedEntry(const Folder& folder, const std::string& target) {
  const std::wstring wide = WideFromUtf8(target);
  FoundEntry entry = FindEntry(folder, wide);
  if (!entry.found) return entry;
  if (UpperCaseAsTheFileSystem(entry.long_name) != UpperCaseAsTheFileSystem(wide)) {
    throw Failure("\"" + target + "\" is the short name of \"" + Utf8(entry.long_name) + "\", which is not replaced");
  }
  // A link (any reparse point) is replaced itself, whatever it points to.
  const bool link = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (!link && (entry.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    throw IoError(ERROR_ACCESS_DENIED);
  }
  return entry;
}

// Whether the system deletes the file when its last handle closes.
void SetDeletedOnClose(HANDLE file, bool deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  if (!::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition)) ThrowLastIoError();
}

// The name of a file open through `file` becomes `path`, in one step.
bool RenameThroughHandle(HANDLE file, const std::wstring& path, bool replace) {
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + (path.size() + 1) * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = replace ? TRUE : FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(path.size() * sizeof(wchar_t));
  std::copy(path.begin(), path.end(), rename->FileName);
  rename->FileName[path.size()] = L'\0';
  return ::SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(buffer.size())) != FALSE;
}

// Removes a link to a folder (a junction, a directory symbolic link)
// through a handle on the link itself, never the folder it points to. Where
// the system opens the folder instead (Wine 8 follows the link, and its
// delete would remove the folder), the handle shows no reparse point and the
// link is refused, untouched.
void RemoveFolderLink(const std::wstring& path) {
  const HANDLE link = ::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (link == INVALID_HANDLE_VALUE) ThrowLastIoError();
  const std::unique_ptr<void, BOOL (*)(HANDLE)> closer(link, ::CloseHandle);
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(link, FileAttributeTagInfo, &tag, sizeof tag)) ThrowLastIoError();
  if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) throw IoError(ERROR_ACCESS_DENIED);
  SetDeletedOnClose(link, true);
}

// A run puts one file in place at a time: the console's interrupt handler
// waits for that to end before it ends the process, so that no temporary is
// ever without its pending delete when the process goes.
std::mutex g_placing;

}  // namespace

std::string CaseBlindName(std::string_view disk_name) {
  return Utf8(UpperCaseAsTheFileSystem(WideFromUtf8(disk_name)));
}

std::string EntryIdentity(std::string_view disk_name) { return CaseBlindName(disk_name); }

// Exactly that name: the file system ignores case and knows short names,
// but the run must know the name an output actually has, to report it and
// to keep it.
PathKind KindOfPath(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(WideFromUtf8(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::kFolder : PathKind::kOther;
}

// Both slashes separate, and a drive's colon ends its part ("C:x.aqi").
std::string FolderPartOf(const std::string& path) {
  const size_t separator = path.find_last_of("\\/:");
  return separator == std::string::npos ? std::string(".") : path.substr(0, separator + 1);
}

std::string PathInFolder(const std::string& folder, const std::string& name) {
  return folder.ends_with('\\') || folder.ends_with('/') || folder.ends_with(':') ? folder + name : folder + "\\" + name;
}

bool MayBeAnotherEntrysShortName(std::string_view disk_name) { return disk_name.find('~') != std::string_view::npos; }

std::optional<ModificationTime> ModificationTimeOf(const Folder& folder, const std::string& disk_name) {
  // Through a handle, so that a link gives the time of what it points to.
  const HANDLE file = ::CreateFileW(ExtendedPath(folder, disk_name).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    throw IoError(static_cast<int>(error));
  }
  FILETIME written{};
  const BOOL got = ::GetFileTime(file, nullptr, nullptr, &written);
  ::CloseHandle(file);
  if (!got) ThrowLastIoError();
  const int64_t ticks = static_cast<int64_t>((uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime);
  constexpr int64_t kTicksPerSecond = 10'000'000;
  return ModificationTime{ticks / kTicksPerSecond, ticks % kTicksPerSecond};
}

EntryLookup LookUpEntry(const Folder& folder, const std::string& disk_name) {
  const std::wstring name = WideFromUtf8(disk_name);
  const FoundEntry entry = FindEntry(folder, name);
  return {entry.found && entry.long_name == name, std::nullopt};
}

// EntryExists compares the entry's own name already.
void FoldCaseInLookupsForTesting(bool) {}  // Windows' lookups fold case themselves

InputFile InputFile::Open(const Folder& folder, const std::string& disk_name) {
  const HANDLE file = ::CreateFileW(ExtendedPath(folder, disk_name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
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

// The new file has a hidden name beside its target, and a pending delete
// right after it is made: however the process ends (Ctrl+C, TerminateProcess,
// a crash), the system removes it when its handle closes. Only when it is
// put in place is the delete taken back and the file renamed through its
// handle over the target (Windows renames no file whose delete is pending).
// A kill between the two steps, or between the file's creation and its
// delete, leaves it behind: the next run removes it.
struct OutputFile::State {
  HANDLE file = INVALID_HANDLE_VALUE;

  ~State() {
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);  // unplaced: the system deletes it
  }
};

void OutputFile::StateDeleter::operator()(State* state) const { delete state; }

std::unique_ptr<OutputFile::State, OutputFile::StateDeleter> CreateOutputState(const Folder& folder) {
  std::unique_ptr<OutputFile::State, OutputFile::StateDeleter> state(new OutputFile::State);
  for (;;) {
    // Others may read it meanwhile; a fresh name, never an earlier file.
    state->file = ::CreateFileW(ExtendedPath(folder, std::wstring_view(NextTemporaryName())).c_str(),
                                GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (state->file != INVALID_HANDLE_VALUE) break;
    if (::GetLastError() != ERROR_FILE_EXISTS) ThrowLastIoError();
  }
  SetDeletedOnClose(state->file, true);
  return state;
}

void WriteOutputPiece(OutputFile::State& state, std::string_view bytes) { WriteAll(state.file, bytes); }

std::function<void(std::string_view)> BackgroundOutputWrite(OutputFile::State& state, uint64_t) {
  const HANDLE file = state.file;
  return [file](std::string_view piece) { WriteAll(file, piece); };
}

namespace {

// Gives the new file what the regular file it replaces has: its attributes
// and its access control list, so that nobody gains or loses access.
void TakePermissionsOf(HANDLE file, const std::wstring& target_path, DWORD attributes) {
  const HANDLE replaced = ::CreateFileW(target_path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (replaced == INVALID_HANDLE_VALUE) ThrowLastIoError();
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD read = ::GetSecurityInfo(replaced, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                       nullptr, &descriptor);
  ::CloseHandle(replaced);
  if (read != ERROR_SUCCESS) throw IoError(static_cast<int>(read));
  const std::unique_ptr<void, HLOCAL (*)(HLOCAL)> descriptor_owner(descriptor, ::LocalFree);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!::GetSecurityDescriptorControl(descriptor, &control, &revision)) ThrowLastIoError();
  const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) != 0
                                                                     ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                     : UNPROTECTED_DACL_SECURITY_INFORMATION);
  const DWORD written = ::SetSecurityInfo(file, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
  if (written != ERROR_SUCCESS) throw IoError(static_cast<int>(written));
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) ThrowLastIoError();
  basic.FileAttributes = (attributes & kKept) != 0 ? attributes & kKept : FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic)) ThrowLastIoError();
}


// Takes the new file's delete back and renames it through its handle over
// `path` (replacing the entry of that name if `replace`), then closes it.
// Where the rename fails the delete is set again: the new file goes and
// what the name holds stays. Returns the rename's error code, or
// ERROR_SUCCESS. The caller holds g_placing.
DWORD RenameIntoPlace(HANDLE& file, const std::wstring& path, bool replace) {
  SetDeletedOnClose(file, false);
  if (!RenameThroughHandle(file, path, replace)) {
    const DWORD error = ::GetLastError();
    SetDeletedOnClose(file, true);
    return error;
  }
  if (!::CloseHandle(std::exchange(file, INVALID_HANDLE_VALUE))) ThrowLastIoError();
  return ERROR_SUCCESS;
}

}  // namespace

void FlushFileData(OutputFile::State& state) {
  if (!::FlushFileBuffers(state.file)) ThrowLastIoError();
}

void OutputFile::PlaceAs(const std::string& target, Flush flush, bool target_seen_missing) {
  Finish();
  State& state = *state_;
  if (target_seen_missing && !MayBeAnotherEntrysShortName(target)) {
    // A new output takes its name in one rename, which fails if an entry of
    // that name appeared meanwhile; that one is then looked at and replaced
    // as any other. No search for the missing name first: under Wine each
    // costs a search of the whole folder.
    if (flush == Flush::kAlways) FlushOutputData(state, target);
    const std::lock_guard<std::mutex> placing(g_placing);
    const DWORD error = RenameIntoPlace(state.file, ExtendedPath(folder_, target), false);
    if (error == ERROR_SUCCESS) return;
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) throw IoError(static_cast<int>(error));
  }
  const FoundEntry replaced = ReplacedEntry(folder_, target);
  // Under the name the entry has: an output in another case keeps it.
  const std::wstring target_path =
      ExtendedPath(folder_, std::wstring_view(replaced.found ? replaced.long_name : WideFromUtf8(target)));
  const bool regular = replaced.found && (replaced.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  if (flush == Flush::kAlways || (flush == Flush::kIfReplacing && regular)) FlushOutputData(state, target);
  if (regular) TakePermissionsOf(state.file, target_path, replaced.attributes);
  const std::lock_guard<std::mutex> placing(g_placing);
  // A link to a folder (a junction, a directory symbolic link) is an entry a
  // file cannot be renamed over: the link itself goes first, never what it
  // points to. Any other link is replaced by the rename itself, which never
  // follows it.
  const bool folder_link = replaced.found && !regular && (replaced.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (folder_link) RemoveFolderLink(target_path);
  const DWORD error = RenameIntoPlace(state.file, target_path, (replaced.found || replaced.unseen) && !folder_link);
  if (error != ERROR_SUCCESS) throw IoError(static_cast<int>(error));
}

void CheckReplaceable(const Folder& folder, const std::string& target) { ReplacedEntry(folder, target); }

bool OwnerIsGone(uint64_t owner) { return owner != ::GetCurrentProcessId() && !ProcessIsAlive(owner); }

void RemoveIfYouMay(const Folder& folder, const std::string& name) {
  ::DeleteFileW(ExtendedPath(folder, name).c_str());
}

void FlushDirectory(const Folder&) {}  // NTFS journals its directories itself

bool RunsFlushFoldersForTesting() { return false; }

void UseSmallThreadStacks() {}  // threads get 1 MiB there by default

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

namespace {
std::atomic<int> g_interrupted_status{1};

// Ctrl+C, Ctrl+Break, the console's closing, logoff, shutdown: the process
// ends there, but never halfway through putting a file in place; the file
// being written goes with its handle.
BOOL WINAPI EndOnInterrupt(DWORD) {
  g_placing.lock();  // held until the process is gone
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(g_interrupted_status.load()));
  return TRUE;
}
}  // namespace

void EndOnConsoleInterrupt(int exit_status) {
  g_interrupted_status.store(exit_status);
  if (!::SetConsoleCtrlHandler(EndOnInterrupt, TRUE)) ThrowLastIoError();
}

void EndWithSuccessWhenAskedToTerminate() {}  // no SIGTERM here

bool IsTerminal(Stream stream) {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(stream == Stream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE), &mode) != 0;
}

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
  FailIfScratchReadFaultInjected();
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
