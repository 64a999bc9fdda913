#pragma once

// Which entry of a folder a part of a name picks, on every host alike: the
// entry of exactly the name typed (a name that ends in dots or blanks, or
// begins with blanks, is such a name on a host); else the entry of exactly
// its significant bytes; else the one entry equal to those in any case, by
// the host's own case rule, by its name or its short name. Several such
// twins and neither exact entry name nothing: the program will not guess
// which of two files the user meant. In a folder that may be passed
// through but not listed no twin can be told apart, and the host's own
// lookup of the name typed, else of its significant bytes, decides.

#include "platform/host/Host.hpp"

namespace mgvl::platform::machine {

class OneEntryRule final : public host::EntryRule {
 public:
  host::Result<host::EntryChoice> choose(host::FolderEntries& folder,
                                         const host::NamePart& part) const override;
};

// The rule every lookup of the old machine is made by.
const host::EntryRule& entryRule();

}  // namespace mgvl::platform::machine
