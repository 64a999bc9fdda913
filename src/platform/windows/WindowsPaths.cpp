#include "platform/windows/WindowsPaths.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/windows/WindowsHost.hpp"
#include "platform/windows/WindowsText.hpp"

namespace mgvl::platform::windows_host {

namespace {

using host::Result;

constexpr wchar_t BACKSLASH = L'\\';
constexpr std::wstring_view LONG_PATH_PREFIX = L"\\\\?\\";

// Windows' searches take these as wild marks, and no Windows name holds
// one: a part with one names nothing (a folder part with `*` or `?` is a
// path not found, as on the old system).
constexpr std::array<Byte, 5> SEARCH_MARKS{'*', '?', '<', '>', '"'};

bool holdsSearchMark(ByteView part) {
  return std::ranges::any_of(part, [](Byte byte) {
    return std::ranges::find(SEARCH_MARKS, byte) != SEARCH_MARKS.end();
  });
}

// A character the command line had and code page 437 has not names no file.
bool holdsUnrepresentable(const host::PathName& name) {
  const auto holds = [](const host::NamePart& part) {
    return std::ranges::find(part.typed, host::UNREPRESENTABLE) != part.typed.end();
  };
  return std::ranges::any_of(name.folders, holds) || (name.entry && holds(*name.entry));
}

// Windows' own rule of case, the one its file systems compare names by.
bool sameInAnyCase(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Text that Windows fills in, read into a buffer that grows until it holds
// it all; nothing when Windows fails.
template <typename Call>
std::optional<std::wstring> filledIn(Call call) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = call(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(length + 1);
  }
}

// The entry a part names among those of a folder: exactly the name typed,
// else exactly its significant bytes, else the one entry equal to those in
// any case, by its long name or its short one. Several such twins and
// neither exact entry name nothing.
class EntryChoice {
 public:
  explicit EntryChoice(const host::NamePart& part)
      : typed_(wideOf(part.typed)), significant_(wideOf(part.significant)) {}

  // True once the entry of exactly the name typed is found: nothing beats it.
  bool consider(const WIN32_FIND_DATAW& entry) {
    const std::wstring_view name(entry.cFileName);
    if (name == typed_) {
      chosen_ = std::wstring(name);
      return true;
    }
    if (significant_.empty()) return false;
    if (name == significant_) {
      exact_ = std::wstring(name);
    } else if (sameInAnyCase(name, significant_) ||
               sameInAnyCase(std::wstring_view(entry.cAlternateFileName), significant_)) {
      ++twins_;
      twin_ = std::wstring(name);
    }
    return false;
  }

  std::optional<std::wstring> chosen() const {
    if (chosen_) return chosen_;
    if (exact_) return exact_;
    if (twins_ == 1) return twin_;
    return std::nullopt;
  }

 private:
  std::wstring typed_;
  std::wstring significant_;
  std::optional<std::wstring> chosen_;
  std::optional<std::wstring> exact_;
  std::wstring twin_;
  int twins_ = 0;
};

// A search of a folder's entries, ended when it goes.
class Search {
 public:
  explicit Search(HANDLE handle) : handle_(handle) {}
  ~Search() {
    if (handle_ != INVALID_HANDLE_VALUE) ::FindClose(handle_);
  }
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

bool exists(const std::wstring& path) {
  return ::GetFileAttributesW(longPathOf(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Where the folder cannot be listed (it may be passed through without
// that right), Windows' own lookup decides: the name typed, else its
// significant bytes, in any case.
std::wstring asWindowsFindsIt(const std::wstring& folder, const host::NamePart& part) {
  const std::wstring typed = wideOf(part.typed);
  return exists(folder + typed) ? typed : wideOf(part.significant);
}

// The entry of exactly the name typed, asked of Windows by that name: a
// name typed as the disk spells it is found without listing the folder,
// which takes long in a large one. Whatever else Windows finds by the
// name may be one of several twins, and the folder's list decides.
std::optional<std::wstring> exactEntryIn(const std::wstring& folder, const host::NamePart& part) {
  const std::wstring typed = wideOf(part.typed);
  if (typed.empty()) return std::nullopt;
  WIN32_FIND_DATAW entry{};
  const Search search(::FindFirstFileExW(longPathOf(folder + typed).c_str(), FindExInfoBasic,
                                         &entry, FindExSearchNameMatch, nullptr, 0));
  if (search.get() == INVALID_HANDLE_VALUE || std::wstring_view(entry.cFileName) != typed) {
    return std::nullopt;
  }
  return typed;
}

// The name of the entry a part names in a folder (a path ending in a
// backslash); nothing when there is none. A folder that is not there, or
// is no folder, is PATH_NOT_FOUND.
Result<std::optional<std::wstring>> entryIn(const std::wstring& folder,
                                            const host::NamePart& part) {
  using Found = Result<std::optional<std::wstring>>;
  if (auto exact = exactEntryIn(folder, part)) return Found::success(std::move(exact));
  WIN32_FIND_DATAW entry{};
  const Search search(::FindFirstFileExW(longPathOf(folder + L"*").c_str(),
                                         FindExInfoStandard, &entry, FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH));
  if (search.get() == INVALID_HANDLE_VALUE) {
    switch (const DWORD error = ::GetLastError()) {
      case ERROR_FILE_NOT_FOUND:  // not even `.`: an empty root
        return Found::success(std::nullopt);
      case ERROR_ACCESS_DENIED:
        return Found::success(asWindowsFindsIt(folder, part));
      case ERROR_PATH_NOT_FOUND:
      case ERROR_INVALID_NAME:  // wine, for a file taken as a folder
      case ERROR_DIRECTORY:
        return Found::failure(host::PATH_NOT_FOUND);
      default:
        return Found::failure(errorCodeFor(error));
    }
  }
  EntryChoice choice(part);
  do {
    if (choice.consider(entry)) break;
  } while (::FindNextFileW(search.get(), &entry) != 0);
  return Found::success(choice.chosen());
}

// The front of a name on the drive, ended by a backslash: the root, or
// the current folder as Windows spells it, so that a current folder whose
// name code page 437 cannot hold still works.
std::optional<std::wstring> startOf(const host::PathName& name) {
  if (name.start == host::NameStart::Root) {
    return std::wstring{static_cast<wchar_t>(L'A' + name.drive), L':', BACKSLASH};
  }
  auto current = currentPathOf(name.drive);
  if (!current) return std::nullopt;
  if (current->back() != BACKSLASH) current->push_back(BACKSLASH);
  return current;
}

// `..` takes the last folder of the path away, never the drive's root.
void climbOut(std::wstring& path) {
  constexpr std::size_t ROOT_LENGTH = 3;  // "X:\"
  if (path.size() <= ROOT_LENGTH) return;
  path.resize(path.rfind(BACKSLASH, path.size() - 2) + 1);
}

// The folder the name's folders lead to, ended by a backslash.
Result<std::wstring> folderPathOf(const host::PathName& name) {
  const bool beginsInCurrentFolder = name.start == host::NameStart::CurrentFolder;
  if (beginsInCurrentFolder && name.drive == STAND_IN_DRIVE && !driveOfCurrentFolder()) {
    return Result<std::wstring>::failure(host::PATH_NOT_FOUND);
  }
  auto path = startOf(name);
  if (!path) return Result<std::wstring>::failure(host::PATH_NOT_FOUND);
  for (const host::NamePart& folder : name.folders) {
    if (folder.isParent()) {
      climbOut(*path);
      continue;
    }
    if (holdsSearchMark(folder.typed)) return Result<std::wstring>::failure(host::PATH_NOT_FOUND);
    const auto found = entryIn(*path, folder);
    if (!found.ok()) return Result<std::wstring>::failure(found.error);
    if (!found.value) return Result<std::wstring>::failure(host::PATH_NOT_FOUND);
    *path += *found.value;
    path->push_back(BACKSLASH);
  }
  return Result<std::wstring>::success(std::move(*path));
}

}  // namespace

std::wstring longPathOf(std::wstring_view fullPath) {
  std::wstring path(LONG_PATH_PREFIX);
  path += fullPath;
  return path;
}

std::optional<host::Drive> driveOfFolder(std::wstring_view folder) {
  if (folder.starts_with(LONG_PATH_PREFIX)) folder.remove_prefix(LONG_PATH_PREFIX.size());
  if (folder.size() < 2 || folder[1] != L':') return std::nullopt;
  const wchar_t first = folder[0];
  const wchar_t letter = first >= L'a' && first <= L'z' ? static_cast<wchar_t>(first - 32) : first;
  if (letter < L'A' || letter > L'Z') return std::nullopt;
  return static_cast<host::Drive>(letter - L'A');
}

std::optional<host::Drive> driveOfCurrentFolder() {
  const auto folder = filledIn([](DWORD size, wchar_t* buffer) {
    return ::GetCurrentDirectoryW(size, buffer);
  });
  if (!folder) return std::nullopt;
  return driveOfFolder(*folder);
}

std::optional<std::wstring> currentPathOf(host::Drive drive) {
  const wchar_t driveOnly[] = {static_cast<wchar_t>(L'A' + drive), L':', L'\0'};
  return filledIn([&](DWORD size, wchar_t* buffer) {
    return ::GetFullPathNameW(driveOnly, size, buffer, nullptr);
  });
}

Result<std::wstring> hostPathOf(const host::PathName& name) {
  if (holdsUnrepresentable(name)) return Result<std::wstring>::failure(host::FILE_NOT_FOUND);
  auto folder = folderPathOf(name);
  if (!folder.ok() || !name.entry) return folder;
  const host::NamePart& entry = *name.entry;
  if (holdsSearchMark(entry.typed)) return Result<std::wstring>::failure(host::FILE_NOT_FOUND);
  const auto found = entryIn(folder.value, entry);
  if (!found.ok()) return Result<std::wstring>::failure(found.error);
  if (!found.value) return Result<std::wstring>::failure(host::FILE_NOT_FOUND);
  return Result<std::wstring>::success(folder.value + *found.value);
}

}  // namespace mgvl::platform::windows_host
