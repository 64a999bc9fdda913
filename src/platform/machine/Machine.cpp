#include "platform/machine/Machine.hpp"

namespace mgvl::platform::machine {

Machine::Machine(host::Host host)
    : display_(host.console),
      endRequests_(host.process),
      streams_(host.console, endRequests_, [this](ByteView bytes) { display_.teletype(bytes); }),
      files_(host.files, streams_),
      process_(host.console, host.process, endRequests_, streams_, display_),
      platform_{process_, files_, display_} {}

Machine::~Machine() { streams_.flush(); }

}  // namespace mgvl::platform::machine
