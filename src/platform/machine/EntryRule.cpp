#include "platform/machine/EntryRule.hpp"

#include <optional>

namespace mgvl::platform::machine {

namespace {

using host::EntryChoice;
using Choice = host::Result<EntryChoice>;

Choice chosen(EntryChoice::Kind kind, std::size_t listed = 0) {
  return Choice::success(EntryChoice{kind, listed});
}

// The first of the names the host's own lookup finds, by the given call.
template <typename Finds>
Choice firstFound(const host::NamePart& part, Finds finds) {
  for (const auto& [name, kind] : {std::pair{&part.typed, EntryChoice::Kind::Typed},
                                   std::pair{&part.significant, EntryChoice::Kind::Significant}}) {
    if (name->empty()) continue;
    const host::Result<bool> found = finds(*name);
    if (!found.ok()) return Choice::failure(found.error);
    if (found.value) return chosen(kind);
  }
  return chosen(EntryChoice::Kind::None);
}

// The one listed entry equal to the significant bytes in any case.
Choice onlyTwin(host::FolderEntries& folder, std::size_t count, ByteView significant) {
  std::optional<std::size_t> twin;
  for (std::size_t listed = 0; listed < count; ++listed) {
    if (!folder.sameInAnyCase(listed, significant)) continue;
    if (twin) return chosen(EntryChoice::Kind::None);
    twin = listed;
  }
  return twin ? chosen(EntryChoice::Kind::Listed, *twin) : chosen(EntryChoice::Kind::None);
}

}  // namespace

host::Result<host::EntryChoice> OneEntryRule::choose(host::FolderEntries& folder,
                                                     const host::NamePart& part) const {
  const Choice exact = firstFound(part, [&](ByteView name) { return folder.holdsExactly(name); });
  if (!exact.ok() || exact.value.kind != EntryChoice::Kind::None) return exact;
  if (part.significant.empty()) return exact;
  const host::Result<std::size_t> count = folder.list();
  if (count.error == host::ACCESS_DENIED) {
    return firstFound(part, [&](ByteView name) { return folder.hostFinds(name); });
  }
  if (!count.ok()) return Choice::failure(count.error);
  return onlyTwin(folder, count.value, part.significant);
}

const host::EntryRule& entryRule() {
  static const OneEntryRule rule;
  return rule;
}

}  // namespace mgvl::platform::machine
