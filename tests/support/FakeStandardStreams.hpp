#pragma once

// Standard input and output of a fake machine: each is either the console
// or redirected; output that is redirected is kept, output to the console
// goes onto the fake display through its teletype.

#include <cstdint>
#include <string>

#include "platform/Platform.hpp"
#include "support/FakeDisplay.hpp"

namespace mgvl::testing {

enum class StreamKind : std::uint8_t { Console, File, NulDevice };

class FakeStandardStreams {
 public:
  explicit FakeStandardStreams(FakeDisplay& display) : display_(display) {}

  StreamKind input = StreamKind::Console;
  StreamKind output = StreamKind::Console;
  // Every byte written to standard output that did not go to the display.
  ByteString redirectedOutput;
  // Writes to redirected output fail from now on (a full disk).
  bool failRedirectedWrites = false;

  std::string redirectedText() const {
    return std::string(redirectedOutput.begin(), redirectedOutput.end());
  }

  platform::DosResult<std::uint16_t> deviceInformation(platform::Handle handle) const;
  platform::DosResult<std::size_t> write(platform::Handle handle, ByteView bytes);

 private:
  FakeDisplay& display_;
};

}  // namespace mgvl::testing
