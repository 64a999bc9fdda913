// A small Windows program that reads a program's version resource as
// Explorer's Properties read it, through Windows' own version calls, for a
// test on the Linux side under wine:
//
//   mgvl_windows_version_probe PROGRAM
//
// Prints the fixed file and product versions and then each string of the
// US English table, one a line:
//
//   FileVersion 1.0.0.0
//   ProductVersion 1.0.0.0
//   FileDescription=...
//
// and exits with 1 where the program has no version resource.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t* STRING_NAMES[] = {
    L"CompanyName",  L"FileDescription",  L"FileVersion", L"InternalName",
    L"LegalCopyright", L"OriginalFilename", L"ProductName", L"ProductVersion",
};

void printVersion(const char* name, DWORD high, DWORD low) {
  std::printf("%s %lu.%lu.%lu.%lu\n", name, static_cast<unsigned long>(HIWORD(high)),
              static_cast<unsigned long>(LOWORD(high)), static_cast<unsigned long>(HIWORD(low)),
              static_cast<unsigned long>(LOWORD(low)));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: mgvl_windows_version_probe PROGRAM\n", stderr);
    return 2;
  }
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(argv[1], &ignored);
  if (size == 0) {
    std::puts("no version resource");
    return 1;
  }
  std::vector<char> data(size);
  if (!::GetFileVersionInfoW(argv[1], 0, size, data.data())) return 1;
  void* fixed = nullptr;
  UINT fixedSize = 0;
  if (!::VerQueryValueW(data.data(), L"\\", &fixed, &fixedSize) || fixedSize < sizeof(VS_FIXEDFILEINFO)) {
    std::puts("no fixed version");
    return 1;
  }
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  printVersion("FileVersion", info->dwFileVersionMS, info->dwFileVersionLS);
  printVersion("ProductVersion", info->dwProductVersionMS, info->dwProductVersionLS);
  for (const wchar_t* name : STRING_NAMES) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(data.data(), path.c_str(), &value, &length)) continue;
    // The strings are ASCII.
    std::string text;
    for (const wchar_t* c = static_cast<const wchar_t*>(value); *c != L'\0'; ++c) {
      text.push_back(*c < 128 ? static_cast<char>(*c) : '?');
    }
    std::printf("%ls=%s\n", name, text.c_str());
  }
  return 0;
}
