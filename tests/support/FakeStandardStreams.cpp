/*
 * Answers the DOS calls for standard input and output from the public fields a test sets, so a
 * change to them takes effect at the next call.
 */
#include "support/FakeStandardStreams.hpp"

#include "platform/machine/StandardStreams.hpp"

namespace mgvl::testing {

using namespace platform;

// The word is the old machine's for the stream's kind.
DosResult<std::uint16_t> FakeStandardStreams::deviceInformation(Handle handle) const {
  // Every handle but standard input is answered with the kind of output.
  const StreamKind kind = handle == STANDARD_INPUT ? input : output;
  const host::StreamKind hostKind = kind == StreamKind::Console     ? host::StreamKind::Console
                                    : kind == StreamKind::NulDevice ? host::StreamKind::NullDevice
                                                                    : host::StreamKind::File;
  return DosResult<std::uint16_t>::success(machine::deviceInformationFor(hostKind));
}

DosResult<std::size_t> FakeStandardStreams::write(Handle handle, ByteView bytes) {
  if (handle != STANDARD_OUTPUT) return DosResult<std::size_t>::failure(DOS_ACCESS_DENIED);
  switch (output) {
    case StreamKind::Console:
      for (Byte byte : bytes) display_.teletype(byte);
      break;
    case StreamKind::NulDevice:
      // The bytes are dropped but still counted as written; redirectedOutput does not get them.
      break;
    case StreamKind::File:
      // A full disk is a success with a count of 0, so a caller notices it only by comparing
      // counts.
      if (failRedirectedWrites) return DosResult<std::size_t>::success(0);
      append(redirectedOutput, bytes);
      break;
  }
  return DosResult<std::size_t>::success(bytes.size());
}

}  // namespace mgvl::testing
