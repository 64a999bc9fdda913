#pragma once

// Handles 0, 1 and 2, which every program starts with: what the file
// functions hand over to the standard streams.

#include <cstdint>

#include "platform/Platform.hpp"

namespace mgvl::platform::machine {

class StandardHandles {
 public:
  virtual ~StandardHandles() = default;

  static constexpr bool isStandardHandle(Handle handle) { return handle <= 2; }

  virtual DosResult<std::uint16_t> deviceInformation(Handle handle) const = 0;
  virtual DosResult<std::size_t> write(Handle handle, ByteView bytes) = 0;
  virtual DosResult<std::size_t> read(Handle handle, MutableByteView target) = 0;
  // The console device shows what is written to it whatever standard
  // output leads to.
  virtual void showOnConsole(ByteView bytes) = 0;

  // Whether one of the handles leads to the file.
  virtual bool leadsTo(const FileIdentity& file) const = 0;
  // The program has found the file and is about to open it: a standard
  // output or error that leads to it writes no byte into it from now on.
  virtual void keepOutOf(const FileIdentity& file) = 0;
};

}  // namespace mgvl::platform::machine
