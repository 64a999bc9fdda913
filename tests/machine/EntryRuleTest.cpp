#include "platform/machine/EntryRule.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace mgvl::platform::machine {
namespace {

using host::EntryChoice;

// A folder for the rule, with the primitives of one host: Linux's (the
// case rule of a to z, no short names, an exact lookup of its own) or
// Windows' (a case rule that knows accented capitals too, short names, a
// lookup of its own in any case).
struct HostKind {
  const char* name;
  bool windows;
};

constexpr HostKind LINUX{"Linux", false};
constexpr HostKind WINDOWS{"Windows", true};

struct Listed {
  std::string name;
  std::string shortName;
};

Byte capitalOnWindows(Byte byte) {
  if (byte == 0x82) return 0x90;  // e acute, in code page 437
  return toCapital(byte);
}

bool sameOnWindows(std::string_view a, std::string_view b) {
  if (a.size() != b.size() || a.empty()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (capitalOnWindows(static_cast<Byte>(a[i])) != capitalOnWindows(static_cast<Byte>(b[i]))) return false;
  }
  return true;
}

class FakeFolder final : public host::FolderEntries {
 public:
  FakeFolder(HostKind host, std::vector<Listed> entries, bool listable)
      : host_(host), entries_(std::move(entries)), listable_(listable) {}

  host::Result<bool> holdsExactly(ByteView name) override {
    ++asked;
    const std::string wanted(name.begin(), name.end());
    for (const Listed& entry : entries_) {
      if (entry.name == wanted) return host::Result<bool>::success(true);
    }
    return host::Result<bool>::success(false);
  }
  host::Result<std::size_t> list() override {
    if (!listable_) return host::Result<std::size_t>::failure(host::ACCESS_DENIED);
    return host::Result<std::size_t>::success(entries_.size());
  }
  bool sameInAnyCase(std::size_t listed, ByteView name) override {
    const std::string wanted(name.begin(), name.end());
    const Listed& entry = entries_[listed];
    if (!host_.windows) return sameIgnoringCase(bytesOf(entry.name), name);
    return sameOnWindows(entry.name, wanted) || sameOnWindows(entry.shortName, wanted);
  }
  host::Result<bool> hostFinds(ByteView name) override {
    if (!host_.windows) return holdsExactly(name);
    const std::string wanted(name.begin(), name.end());
    for (const Listed& entry : entries_) {
      if (sameOnWindows(entry.name, wanted) || sameOnWindows(entry.shortName, wanted)) {
        return host::Result<bool>::success(true);
      }
    }
    return host::Result<bool>::success(false);
  }

  std::string chosenName(const EntryChoice& choice, const host::NamePart& part) const {
    switch (choice.kind) {
      case EntryChoice::Kind::None:
        return "none";
      case EntryChoice::Kind::Typed:
        return "typed " + std::string(part.typed.begin(), part.typed.end());
      case EntryChoice::Kind::Significant:
        return "significant " + std::string(part.significant.begin(), part.significant.end());
      case EntryChoice::Kind::Listed:
        return "listed " + entries_[choice.listed].name;
    }
    return "?";
  }

  int asked = 0;

 private:
  HostKind host_;
  std::vector<Listed> entries_;
  bool listable_;
};

struct RuleCase {
  const char* title;
  std::vector<Listed> entries;
  bool listable;
  const char* typed;
  const char* significant;
  const char* onLinux;
  const char* onWindows;
};

// The rule over each host's primitives: the exact entry as typed, else of
// the significant bytes, else the one twin in any case, by the host's own
// case rule and its short names; twins and no exact entry, none; where the
// folder cannot be listed, the host's own lookup.
TEST(OneEntryRule, PicksTheSameWayOverEachHostsPrimitives) {
  const RuleCase cases[] = {
      {"exact as typed", {{"notes.txt ", ""}, {"notes.txt", ""}}, true, "notes.txt ", "notes.txt",
       "typed notes.txt ", "typed notes.txt "},
      {"a blank in front, typed", {{" notes.txt", ""}, {"notes.txt", ""}}, true, " notes.txt", "notes.txt",
       "typed  notes.txt", "typed  notes.txt"},
      {"significant bytes", {{"notes.txt", ""}}, true, "notes.txt ", "notes.txt", "significant notes.txt",
       "significant notes.txt"},
      {"the one twin", {{"NOTES.TXT", ""}}, true, "notes.txt", "notes.txt", "listed NOTES.TXT",
       "listed NOTES.TXT"},
      {"twins and none exact", {{"Notes.txt", ""}, {"NOTES.TXT", ""}}, true, "notes.txt", "notes.txt", "none",
       "none"},
      {"twins and one exact", {{"notes.txt", ""}, {"NOTES.TXT", ""}}, true, "notes.txt", "notes.txt",
       "typed notes.txt", "typed notes.txt"},
      {"the exact significant entry beats a twin", {{"A.TX", ""}, {"a.tx", ""}}, true, "A  .TX", "A.TX",
       "significant A.TX", "significant A.TX"},
      {"nothing there", {{"other", ""}}, true, "notes.txt", "notes.txt", "none", "none"},
      {"nothing significant", {{" ", ""}}, true, " .", "", "none", "none"},
      {"a short name", {{"Long File Name.txt", "LONGFI~1.TXT"}}, true, "longfi~1.txt", "longfi~1.txt", "none",
       "listed Long File Name.txt"},
      {"an accented capital", {{"CAF\x90.TXT", ""}}, true, "caf\x82.txt", "caf\x82.txt", "none",
       "listed CAF\x90.TXT"},
      {"unlisted, exact", {{"notes.txt", ""}}, false, "notes.txt", "notes.txt", "typed notes.txt",
       "typed notes.txt"},
      {"unlisted, another case", {{"NOTES.TXT", ""}}, false, "notes.txt", "notes.txt", "none",
       "typed notes.txt"},
      {"unlisted, significant bytes in another case", {{"NOTES.TXT", ""}}, false, "notes.txt.", "notes.txt",
       "none", "significant notes.txt"},
  };
  for (const RuleCase& c : cases) {
    for (const HostKind host : {LINUX, WINDOWS}) {
      FakeFolder folder(host, c.entries, c.listable);
      const host::NamePart part{bytesOf(c.typed), bytesOf(c.significant)};
      const auto choice = entryRule().choose(folder, part);
      ASSERT_TRUE(choice.ok()) << c.title;
      EXPECT_EQ(folder.chosenName(choice.value, part), host.windows ? c.onWindows : c.onLinux)
          << c.title << " on " << host.name;
    }
  }
}

// A folder that cannot say whether it holds the name fails the lookup
// with its own code.
class FailingFolder final : public host::FolderEntries {
 public:
  host::Result<bool> holdsExactly(ByteView) override { return host::Result<bool>::failure(host::NOT_READY); }
  host::Result<std::size_t> list() override { return host::Result<std::size_t>::success(0); }
  bool sameInAnyCase(std::size_t, ByteView) override { return false; }
  host::Result<bool> hostFinds(ByteView) override { return host::Result<bool>::success(false); }
};

TEST(OneEntryRule, AFailureOfTheFolderIsTheLookupsFailure) {
  FailingFolder folder;
  const auto choice = entryRule().choose(folder, host::NamePart{bytesOf("x"), bytesOf("x")});
  EXPECT_EQ(choice.error, host::NOT_READY);
}

}  // namespace
}  // namespace mgvl::platform::machine
