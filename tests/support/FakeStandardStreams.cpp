#include "support/FakeStandardStreams.hpp"

namespace mgvl::testing {

using namespace platform;

DosResult<std::uint16_t> FakeStandardStreams::deviceInformation(Handle handle) const {
  const StreamKind kind = handle == STANDARD_INPUT ? input : output;
  switch (kind) {
    case StreamKind::Console:
      return DosResult<std::uint16_t>::success(DEVICE_IS_CHARACTER_DEVICE |
                                               DEVICE_CONSOLE_INPUT | DEVICE_CONSOLE_OUTPUT);
    case StreamKind::NulDevice:
      return DosResult<std::uint16_t>::success(DEVICE_IS_CHARACTER_DEVICE | DEVICE_NUL);
    case StreamKind::File:
      break;
  }
  return DosResult<std::uint16_t>::success(2);  // a file on drive C
}

DosResult<std::size_t> FakeStandardStreams::write(Handle handle, ByteView bytes) {
  if (handle != STANDARD_OUTPUT) return DosResult<std::size_t>::failure(DOS_ACCESS_DENIED);
  switch (output) {
    case StreamKind::Console:
      for (Byte byte : bytes) display_.teletype(byte);
      break;
    case StreamKind::NulDevice:
      break;
    case StreamKind::File:
      if (failRedirectedWrites) return DosResult<std::size_t>::success(0);
      append(redirectedOutput, bytes);
      break;
  }
  return DosResult<std::size_t>::success(bytes.size());
}

}  // namespace mgvl::testing
