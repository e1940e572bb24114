// SPDX-License-Identifier: MIT
// Both Windows programs carry their resources, read back from the .exe
// files as Windows reads them: the version information with the project's
// version, the icon, the manifest's entries, and PE headers that name the
// Windows version the README names.

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "version.h"

namespace {

static_assert(_WIN32_WINNT == 0x0A00, "built for Windows 10, as the README and the manifests say");

// Each byte is widened by value with no code page conversion, so the result is right only for
// ASCII text. The version and both program paths go through here.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Looks in the one string table 040904B0. A missing table or name gives an empty string, which
// then fails the caller's comparison.
std::wstring VersionString(const std::string& block, const wchar_t* name) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring query = L"\\StringFileInfo\\040904B0\\" + std::wstring(name);
  if (!::VerQueryValueW(block.data(), query.c_str(), &value, &length) || length == 0) return {};
  // For a string value the length counts characters with the closing null: "Morvane" gives 8, and
  // 7 are copied. The zero check above keeps the subtraction from wrapping.
  return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

// Returns a copy of the raw bytes, so the result stays usable after FreeLibrary. A resource that
// isn't found gives an empty string.
std::string Resource(HMODULE module, LPCWSTR type, int id) {
  const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (found == nullptr) return {};
  const HGLOBAL loaded = ::LoadResource(module, found);
  return std::string(static_cast<const char*>(::LockResource(loaded)), ::SizeofResource(module, found));
}

TEST(ProgramResources, VersionIconManifestAndHeadersOfBothPrograms) {
  const struct {
    const char* path;
    const wchar_t* name;
    // Whether the manifest must declare PerMonitorV2.
    bool window;
  } programs[] = {
      {MORVANE_WINDOW_EXE, L"morvane", true},
      {MORVANE_CONVERT_EXE, L"morvane-convert", false},
  };
  const std::wstring version = Wide(std::string(morvane::kProgramVersion));
  for (const auto& program : programs) {
    SCOPED_TRACE(program.path);
    const std::wstring path = Wide(program.path);

    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    // A fatal check: a zero size ends the whole test, so a later program isn't looked at.
    ASSERT_GT(size, 0u) << "no version information";
    std::string block(size, '\0');
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
    EXPECT_EQ(VersionString(block, L"FileVersion"), version);
    EXPECT_EQ(VersionString(block, L"ProductVersion"), version);
    EXPECT_EQ(VersionString(block, L"ProductName"), L"Morvane");
    EXPECT_EQ(VersionString(block, L"OriginalFilename"), std::wstring(program.name) + L".exe");
    // Will point into block rather than own memory, so block must outlive its use.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixed_length = 0;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_length));
    // MAKELONG takes the low word first: minor 5 and major 1 make 0x00010005.
    EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(5, 1)));  // 1.05
    EXPECT_EQ(fixed->dwProductVersionMS, static_cast<DWORD>(MAKELONG(5, 1)));
    EXPECT_NE(fixed->dwFileFlags & VS_FF_PRERELEASE, 0u) << "a beta";

    // Mapped as data, the program's resources can be read without running its code or loading the
    // DLLs it imports.
    const HMODULE module =
        ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    EXPECT_FALSE(Resource(module, RT_GROUP_ICON, 1).empty()) << "no icon";
    const std::string manifest = Resource(module, RT_MANIFEST, 1);
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true"),
              std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"), std::string::npos)
        << "Windows 10 and 11";
    // Compares two truth values, so the entry must be present for the window program and absent
    // for the converter.
    EXPECT_EQ(manifest.find("PerMonitorV2") != std::string::npos, program.window) << "the window's DPI awareness";
    ::FreeLibrary(module);

    // The oldest Windows the headers say the program runs on.
    std::ifstream file(program.path, std::ios::binary);
    // A file that can't be opened leaves this empty, and the size check below then stops the test.
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), sizeof(IMAGE_DOS_HEADER));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
    // The NT headers start at the offset stored in the DOS header, so they must fit in the file
    // before they are read.
    ASSERT_LT(static_cast<size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS64), bytes.size());
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS64*>(bytes.data() + dos->e_lfanew);
    EXPECT_EQ(headers->OptionalHeader.MajorOperatingSystemVersion, 10);
    EXPECT_EQ(headers->OptionalHeader.MinorOperatingSystemVersion, 0);
    EXPECT_EQ(headers->OptionalHeader.MajorSubsystemVersion, 10);
    EXPECT_EQ(headers->OptionalHeader.MinorSubsystemVersion, 0);
  }
}

}  // namespace
