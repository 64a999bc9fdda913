#pragma once

// A whole fake machine for running the real run-time in a test.

#include "platform/Platform.hpp"
#include "support/FakeDisplay.hpp"
#include "support/FakeFiles.hpp"
#include "support/FakeProcess.hpp"
#include "support/FakeStandardStreams.hpp"

namespace mgvl::testing {

struct FakeMachine {
  FakeDisplay display;
  FakeStandardStreams streams{display};
  FakeProcess process{streams};
  FakeFiles files{streams};
  platform::Platform platform{process, files, display};

  // Standard output redirected to a file, standard input left on the console.
  void redirectOutput() { streams.output = StreamKind::File; }
};

}  // namespace mgvl::testing
