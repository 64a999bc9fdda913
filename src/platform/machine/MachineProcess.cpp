#include "platform/machine/MachineProcess.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace mgvl::platform::machine {

namespace {

// The version of the old system whose services this machine offers: late
// enough for every check, and for extended error information.
constexpr DosVersion REPORTED_VERSION{3, 30};

constexpr unsigned BRIEF_PAUSE_MILLISECONDS = 50;

// The end of a command tail.

// The longest line typed without echo: far more than any ten pens, and
// held in one allocation made before the first key, so that no copy of
// what was typed is left behind in memory given back.
constexpr std::size_t LONGEST_TYPED_LINE = 4096;

// A line as it is typed: the characters so far, each as the bytes of one
// key, so that the erase key takes away the last character whole.
class TypedLine {
 public:
  TypedLine() {
    bytes_.reserve(LONGEST_TYPED_LINE);
    keyEnds_.reserve(LONGEST_TYPED_LINE);
  }
  ~TypedLine() {
    wipe(bytes_);
    wipe(keyEnds_);
  }
  TypedLine(const TypedLine&) = delete;
  TypedLine& operator=(const TypedLine&) = delete;

  void add(ByteView character) {
    if (character.empty() || bytes_.size() + character.size() > LONGEST_TYPED_LINE) return;
    append(bytes_, character);
    keyEnds_.push_back(bytes_.size());
  }
  void eraseLast() {
    if (keyEnds_.empty()) return;
    keyEnds_.pop_back();
    eraseFrom(keyEnds_.empty() ? 0 : keyEnds_.back());
  }
  void eraseAll() {
    keyEnds_.clear();
    eraseFrom(0);
  }
  ByteString take() {
    ByteString line(bytes_.begin(), bytes_.end());
    eraseAll();
    return line;
  }

 private:
  void eraseFrom(std::size_t length) {
    volatile Byte* bytes = bytes_.data();
    for (std::size_t i = length; i < bytes_.size(); ++i) bytes[i] = 0;
    bytes_.resize(length);
  }

  ByteString bytes_;
  std::vector<std::size_t> keyEnds_;
};

}  // namespace

MachineProcess::MachineProcess(host::HostConsole& console, host::HostProcess& process,
                               EndRequests& endRequests, StandardStreams& streams,
                               MachineDisplay& display)
    : console_(console),
      process_(process),
      endRequests_(endRequests),
      streams_(streams),
      display_(display),
      tail_(process.takeCommandTail()),
      divideErrorWords_(streams) {
  process_.setLastWords(&streams_);
}

MachineProcess::~MachineProcess() {
  setExtendedBreakChecking(true);
  giveBackDivideError();
  process_.setLastWords(nullptr);
}

DosVersion MachineProcess::getVersion() { return REPORTED_VERSION; }

// The bytes move to the program, so no copy of the pens stays here.
CommandTail MachineProcess::takeCommandTail() {
  return std::exchange(tail_, CommandTail{ByteString{COMMAND_TAIL_END}, std::nullopt});
}

void MachineProcess::directConsoleOutput(Byte byte) {
  streams_.write(STANDARD_OUTPUT, ByteView(&byte, 1));
}

// The key is awaited once the terminal shows everything the program wrote.
void MachineProcess::flushAndReadKey() {
  streams_.flush();
  display_.present();
  console_.waitForKey();
}

// The prompt goes to the terminal after whatever the program wrote before
// it. Enter is not echoed either, so the line end that the user sees is
// the machine's.
std::optional<ByteString> MachineProcess::askWithoutEcho(ByteView prompt) {
  streams_.flush();
  console_.writeGlyphs(prompt);
  console_.present();
  TypedLine line;
  for (;;) {
    host::TypedKey key = console_.readTypedKey();
    switch (key.kind) {
      case host::TypedKey::Kind::Character: line.add(key.character); break;
      case host::TypedKey::Kind::Erase: line.eraseLast(); break;
      case host::TypedKey::Kind::EraseLine: line.eraseAll(); break;
      case host::TypedKey::Kind::Other: break;
      case host::TypedKey::Kind::Enter:
      case host::TypedKey::Kind::Interrupt:
        wipe(key.character);
        tellAtConsole({});
        if (key.kind == host::TypedKey::Kind::Interrupt) return std::nullopt;
        return line.take();
    }
    wipe(key.character);
  }
}

void MachineProcess::tellAtConsole(ByteView line) {
  streams_.flush();
  console_.writeGlyphs(line);
  console_.writeControl(host::TerminalControl::CarriageReturn);
  console_.writeControl(host::TerminalControl::LineFeed);
  console_.present();
}

// With break checking off, the break keys cannot stop the program half way
// through a file; turning it back on restores what the process had before.
void MachineProcess::setExtendedBreakChecking(bool on) {
  if (on == breakChecking_) return;
  process_.setBreakKeys(on);
  breakChecking_ = on;
}

void MachineProcess::DivideErrorWords::keep(ByteView report) {
  length_ = std::min(report.size(), report_.size());
  std::copy_n(report.begin(), length_, report_.begin());
}

void MachineProcess::DivideErrorWords::say() {
  streams_.sayFollowedBy(ByteView(report_.data(), length_));
}

void MachineProcess::takeOverDivideError(ByteView report, std::uint8_t exitCode) {
  if (divideErrorTaken_) return;
  divideErrorWords_.keep(report);
  process_.catchDivideError(&divideErrorWords_, exitCode);
  divideErrorTaken_ = true;
}

void MachineProcess::giveBackDivideError() {
  if (!divideErrorTaken_) return;
  process_.catchDivideError(nullptr, 0);
  divideErrorTaken_ = false;
}

void MachineProcess::pauseBriefly() { process_.pause(BRIEF_PAUSE_MILLISECONDS); }

void MachineProcess::holdEndRequests() { endRequests_.hold(HoldFor::Rewrite); }

void MachineProcess::releaseEndRequests() { endRequests_.release(HoldFor::Rewrite); }

// The last output, then the end: as a request that came while the file was
// being rewritten asked, or with the exit code.
void MachineProcess::terminate(std::uint8_t exitCode) {
  endRequests_.releaseRewrites();
  streams_.flush();
  display_.handBack();
  setExtendedBreakChecking(true);
  process_.endProcess(exitCode);
}

}  // namespace mgvl::platform::machine
