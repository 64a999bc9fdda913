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

bool exists(const std::wstring& path) {
  return ::GetFileAttributesW(longPathOf(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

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

struct Listed {
  std::wstring name;
  std::wstring shortName;
};

// A folder's primitives for the entry rule (a path ending in a backslash).
// Windows compares names by its own case rule, and a name can have a short
// form too; its own lookup finds a name in any case.
class WindowsFolderEntries final : public host::FolderEntries {
 public:
  explicit WindowsFolderEntries(const std::wstring& folder) : folder_(folder) {}

  // Asked of Windows by the name: a name typed as the disk spells it is
  // found without listing the folder, which takes long in a large one.
  // Windows finds one entry of the name in any case; on a folder that
  // tells case apart it may be a twin, and then the list decides.
  Result<bool> holdsExactly(ByteView name) override {
    const std::wstring wanted = wideOf(name);
    WIN32_FIND_DATAW entry{};
    const Search search(::FindFirstFileExW(longPathOf(folder_ + wanted).c_str(), FindExInfoBasic,
                                           &entry, FindExSearchNameMatch, nullptr, 0));
    if (search.get() == INVALID_HANDLE_VALUE) return Result<bool>::success(false);
    if (std::wstring_view(entry.cFileName) == wanted) return Result<bool>::success(true);
    const auto count = list();
    if (!count.ok()) return Result<bool>::success(false);
    return Result<bool>::success(std::ranges::any_of(
        listed_, [&](const Listed& listed) { return listed.name == wanted; }));
  }

  // A folder that is not there, or is no folder, is PATH_NOT_FOUND.
  Result<std::size_t> list() override {
    if (listing_) return Result<std::size_t>::success(listed_.size());
    WIN32_FIND_DATAW entry{};
    const Search search(::FindFirstFileExW(longPathOf(folder_ + L"*").c_str(), FindExInfoStandard,
                                           &entry, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH));
    if (search.get() == INVALID_HANDLE_VALUE) {
      switch (const DWORD error = ::GetLastError()) {
        case ERROR_FILE_NOT_FOUND:  // not even `.`: an empty root
          listing_ = true;
          return Result<std::size_t>::success(0);
        case ERROR_ACCESS_DENIED:
          return Result<std::size_t>::failure(host::ACCESS_DENIED);
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:  // wine, for a file taken as a folder
        case ERROR_DIRECTORY:
          return Result<std::size_t>::failure(host::PATH_NOT_FOUND);
        default:
          return Result<std::size_t>::failure(errorCodeFor(error));
      }
    }
    do {
      listed_.push_back(Listed{entry.cFileName, entry.cAlternateFileName});
    } while (::FindNextFileW(search.get(), &entry) != 0);
    listing_ = true;
    return Result<std::size_t>::success(listed_.size());
  }

  bool sameInAnyCase(std::size_t listed, ByteView name) override {
    const std::wstring wanted = wideOf(name);
    return windows_host::sameInAnyCase(listed_[listed].name, wanted) ||
           windows_host::sameInAnyCase(listed_[listed].shortName, wanted);
  }

  Result<bool> hostFinds(ByteView name) override {
    return Result<bool>::success(exists(folder_ + wideOf(name)));
  }

  const std::wstring& listed(std::size_t place) const { return listed_[place].name; }

 private:
  const std::wstring& folder_;
  bool listing_ = false;
  std::vector<Listed> listed_;
};

// The name of the entry a part names in a folder (a path ending in a
// backslash), by the rule; nothing when there is none. A folder that is
// not there, or is no folder, is PATH_NOT_FOUND.
Result<std::optional<std::wstring>> entryIn(const std::wstring& folder, const host::NamePart& part,
                                            const host::EntryRule& rule) {
  using Found = Result<std::optional<std::wstring>>;
  WindowsFolderEntries entries(folder);
  const auto choice = rule.choose(entries, part);
  if (!choice.ok()) return Found::failure(choice.error);
  switch (choice.value.kind) {
    case host::EntryChoice::Kind::None:
      return Found::success(std::nullopt);
    case host::EntryChoice::Kind::Typed:
      return Found::success(wideOf(part.typed));
    case host::EntryChoice::Kind::Significant:
      return Found::success(wideOf(part.significant));
    case host::EntryChoice::Kind::Listed:
      return Found::success(entries.listed(choice.value.listed));
  }
  return Found::success(std::nullopt);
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

// `..` goes with the folder before it, as text, before anything is looked
// up, as Windows takes it: `nosub\..\a.txt` is `a.txt`, whether `nosub`
// is there or not. A `..` with no folder of the name before it climbs out
// of the folder the name begins in.
struct FoldedFolders {
  std::size_t climbs = 0;
  std::vector<host::NamePart> folders;
};

FoldedFolders foldedAsText(const std::vector<host::NamePart>& folders) {
  FoldedFolders folded;
  for (const host::NamePart& folder : folders) {
    if (!folder.isParent()) {
      folded.folders.push_back(folder);
    } else if (folded.folders.empty()) {
      ++folded.climbs;
    } else {
      folded.folders.pop_back();
    }
  }
  return folded;
}

// The current folder as Windows spells it climbs up for the `..` that
// remain: the last folder of the path goes, never the drive's root.
void climbOut(std::wstring& path) {
  constexpr std::size_t ROOT_LENGTH = 3;  // "X:\"
  if (path.size() <= ROOT_LENGTH) return;
  path.resize(path.rfind(BACKSLASH, path.size() - 2) + 1);
}

// The folder the name's folders lead to, ended by a backslash.
Result<std::wstring> folderPathOf(const host::PathName& name, const host::EntryRule& rule) {
  const bool beginsInCurrentFolder = name.start == host::NameStart::CurrentFolder;
  if (beginsInCurrentFolder && name.drive == STAND_IN_DRIVE && !driveOfCurrentFolder()) {
    return Result<std::wstring>::failure(host::PATH_NOT_FOUND);
  }
  auto path = startOf(name);
  if (!path) return Result<std::wstring>::failure(host::PATH_NOT_FOUND);
  const FoldedFolders folded = foldedAsText(name.folders);
  for (std::size_t i = 0; i < folded.climbs; ++i) climbOut(*path);
  for (const host::NamePart& folder : folded.folders) {
    if (holdsSearchMark(folder.typed)) return Result<std::wstring>::failure(host::PATH_NOT_FOUND);
    const auto found = entryIn(*path, folder, rule);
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

Result<std::wstring> hostPathOf(const host::PathName& name, const host::EntryRule& rule) {
  if (holdsUnrepresentable(name)) return Result<std::wstring>::failure(host::FILE_NOT_FOUND);
  auto folder = folderPathOf(name, rule);
  if (!folder.ok() || !name.entry) return folder;
  const host::NamePart& entry = *name.entry;
  if (holdsSearchMark(entry.typed)) return Result<std::wstring>::failure(host::FILE_NOT_FOUND);
  const auto found = entryIn(folder.value, entry, rule);
  if (!found.ok()) return Result<std::wstring>::failure(found.error);
  if (!found.value) return Result<std::wstring>::failure(host::FILE_NOT_FOUND);
  return Result<std::wstring>::success(folder.value + *found.value);
}

}  // namespace mgvl::platform::windows_host
