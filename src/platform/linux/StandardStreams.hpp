#pragma once

// Handles 0, 1 and 2 of the program: the host's standard input, output and
// error. A standard handle is the console when it is the process's
// controlling terminal; then its output is shown as the
// display shows the operating system's own output. Anything else (a file, a
// pipe, /dev/null, another terminal) is redirected and gets raw bytes.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Platform.hpp"
#include "platform/linux/EndingSignals.hpp"
#include "platform/machine/StandardHandles.hpp"

namespace mgvl::platform::linux_host {

class StandardStreams final : public machine::StandardHandles {
 public:
  // showOnConsole: shows bytes written to a console handle on the display.
  explicit StandardStreams(std::function<void(ByteView)> showOnConsole);
  ~StandardStreams() override;
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

  bool isConsole(Handle handle) const;
  DosResult<std::uint16_t> deviceInformation(Handle handle) const override;
  DosResult<std::size_t> write(Handle handle, ByteView bytes) override;
  DosResult<std::size_t> read(Handle handle, MutableByteView target) override;
  void showOnConsole(ByteView bytes) override {
    if (showOnConsole_) showOnConsole_(bytes);
  }

  // Redirected standard output is gathered here and written in large
  // pieces; flush() writes whatever is gathered. A signal that ends the
  // program writes it too, so nothing printed is lost.
  void flush();

 private:
  std::function<void(ByteView)> showOnConsole_;
  bool consoleHandle_[3] = {false, false, false};
  std::uint16_t information_[3] = {0, 0, 0};
  void gather(ByteView bytes);

  // A store of fixed place and size, which a signal handler can read.
  std::unique_ptr<Byte[]> gatheredBytes_;
  ending_signals::GatheredOutput gathered_;
};

}  // namespace mgvl::platform::linux_host
