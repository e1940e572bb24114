// SPDX-License-Identifier: MIT
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <aclapi.h>

#include <memory>

#include "failure.h"
#include "file_attributes.h"
#include "support.h"
#include "system_errors.h"

namespace morvane {

// Copies the access control list from the replaced entry to the new file, then sets the attributes
// the caller passes in, reduced to a few kinds. Any step that fails throws, and by then the new
// file may already have the list.
void TakePermissionsOf(HANDLE file, const Folder& folder, std::wstring_view target, DWORD attributes) {
  const HANDLE replaced =
      OpenInFolder(folder, target,
                   {.access = READ_CONTROL | FILE_READ_ATTRIBUTES,
                    .flags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS});
  if (replaced == INVALID_HANDLE_VALUE) ThrowLastIoError();
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // The security calls return their error code instead of setting the last error. `dacl` points
  // into `descriptor`, which must therefore live until the list is written.
  const DWORD read = ::GetSecurityInfo(replaced, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                       nullptr, &descriptor);
  ::CloseHandle(replaced);
  if (read != ERROR_SUCCESS) throw IoError(static_cast<int>(read));
  const std::unique_ptr<void, HLOCAL (*)(HLOCAL)> descriptor_owner(descriptor, ::LocalFree);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!::GetSecurityDescriptorControl(descriptor, &control, &revision)) ThrowLastIoError();
  // Says whether the new file's list may inherit entries from its folder, as the replaced one's
  // did or did not.
  const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) != 0
                                                                     ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                     : UNPROTECTED_DACL_SECURITY_INFORMATION);
  const DWORD written = ::SetSecurityInfo(file, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
  if (written != ERROR_SUCCESS) throw IoError(static_cast<int>(written));
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  FILE_BASIC_INFO basic{};
  // Read first so that the file's times are written back as they were.
  if (!::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) ThrowLastIoError();
  // Zero would mean "leave the attributes alone", hence NORMAL: read-only with archive gives
  // archive, read-only by itself gives NORMAL.
  basic.FileAttributes = (attributes & kKept) != 0 ? attributes & kKept : FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic)) ThrowLastIoError();
}

}  // namespace morvane
