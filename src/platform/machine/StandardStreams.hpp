#pragma once

// Handles 0, 1 and 2 of the program: the host's standard input, output and
// error. A standard handle is the console when the host says it is; then
// its output is shown as the display shows the operating system's own
// output. Anything else (a file, a pipe, the null device, another
// terminal) is redirected and gets the bytes as they are; the terminal of
// a program out of its foreground is redirected too, and gets them as
// text that the terminal can show.
//
// A redirected stream that leads to the very file the program opens (the
// shell's `mgvl F 7 >>F`) gets nothing more: the program's output would be
// written into the file it rewrites. What it would have got is shown on
// the console instead, and written to standard error when that is another
// stream and not the console.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/Platform.hpp"
#include "platform/host/Host.hpp"
#include "platform/machine/EndRequests.hpp"
#include "platform/machine/StandardHandles.hpp"

namespace mgvl::platform::machine {

// The device-information word (function 44h) of a standard handle that
// leads to a stream of this kind.
std::uint16_t deviceInformationFor(host::StreamKind kind);

// Its last words, when the process is ended from outside: whatever is
// gathered, written.
class StandardStreams final : public StandardHandles, public host::LastWords {
 public:
  // showOnConsole: shows bytes written to a console handle on the display.
  // Requests to end are held while the gathered output changes.
  StandardStreams(host::HostConsole& console, EndRequests& endRequests,
                  std::function<void(ByteView)> showOnConsole);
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
  bool leadsTo(const FileIdentity& file) const override;
  void keepOutOf(const FileIdentity& file) override;

  // Redirected standard output is gathered here and written in large
  // pieces; flush() writes whatever is gathered.
  void flush();

  // Only host calls that are safe in a signal handler.
  void say() override;
  // The same, followed by the words, where standard output's bytes go.
  void sayFollowedBy(ByteView words);

 private:
  // The stream that gathered output goes to when it goes to none.
  static constexpr int NO_STREAM = -1;

  void gather(ByteView bytes);
  // The bytes to a redirected standard output or error, as the stream
  // takes them.
  bool writeOut(Handle handle, ByteView bytes);
  // Where the bytes of a stream that is kept out of the program's file go.
  void passOn(ByteView bytes);
  bool errorStreamStandsIn() const;

  host::HostConsole& console_;
  EndRequests& endRequests_;
  std::function<void(ByteView)> showOnConsole_;
  bool consoleHandle_[3] = {false, false, false};
  bool shownAsText_[3] = {false, false, false};
  std::uint16_t information_[3] = {0, 0, 0};
  std::optional<FileIdentity> identity_[3];
  bool keptOut_[3] = {false, false, false};
  // A store of fixed place and size, which the last words can read.
  std::unique_ptr<Byte[]> gatheredBytes_;
  volatile std::size_t gatheredLength_ = 0;
  // Standard output; once that is kept out of the program's file, the
  // stream that stands in for it, if any.
  volatile int gatheredStream_ = STANDARD_OUTPUT;
};

}  // namespace mgvl::platform::machine
