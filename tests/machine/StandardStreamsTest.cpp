// The old machine's standard handles over a host console in memory: the
// device-information words, where each handle's bytes go, and the
// gathered standard output that the last words write.

#include "platform/machine/StandardStreams.hpp"

#include <gtest/gtest.h>

#include <numeric>

#include "support/FakeHostConsole.hpp"
#include "support/FakeHostProcess.hpp"

namespace mgvl::testing {
namespace {

using platform::FileIdentity;
using platform::Handle;
using platform::host::StreamKind;
using platform::host::TerminalSize;
using platform::machine::StandardStreams;

FakeHostConsole consoleWith(StreamKind input, StreamKind output, StreamKind error) {
  FakeHostConsole console(TerminalSize{});
  console.streams[0] = input;
  console.streams[1] = output;
  console.streams[2] = error;
  return console;
}

// The streams take the kinds of the standard handles as they start.
struct Streams {
  Streams(StreamKind input, StreamKind output, StreamKind error)
      : console(consoleWith(input, output, error)) {
    console.endRequestHolds = &process.holds;
  }
  FakeHostConsole console;
  FakeHostProcess process;
  platform::machine::EndRequests endRequests{process};
  ByteString shown;
  StandardStreams streams{console, endRequests, [this](ByteView bytes) { append(shown, bytes); }};
};

TEST(StandardStreamsTest, TheDeviceInformationWordSaysWhatEachHandleLeadsTo) {
  const struct {
    StreamKind kind;
    std::uint16_t word;
  } cases[] = {
      {StreamKind::Console, 0x0083},    // a character device, console input and output
      {StreamKind::NullDevice, 0x0084}, // a character device, the null device
      {StreamKind::BackgroundTerminal, 0x0080},  // redirected: a device, not the console
      {StreamKind::OtherDevice, 0x0080},
      {StreamKind::File, 0x0002},       // a file on drive C
      {StreamKind::Closed, 0x0002},
  };
  for (const auto& c : cases) {
    Streams s(c.kind, c.kind, c.kind);
    for (Handle handle = 0; handle <= 2; ++handle) {
      const auto information = s.streams.deviceInformation(handle);
      ASSERT_TRUE(information.ok());
      EXPECT_EQ(information.value, c.word) << "kind " << int(c.kind) << ", handle " << handle;
    }
  }
  Streams s(StreamKind::Console, StreamKind::Console, StreamKind::Console);
  EXPECT_EQ(s.streams.deviceInformation(3).error, platform::DOS_INVALID_HANDLE);
}

TEST(StandardStreamsTest, EachHandleWritesWhereItLeads) {
  Streams s(StreamKind::Console, StreamKind::File, StreamKind::Console);
  EXPECT_EQ(s.streams.write(1, bytesOf("out")).value, 3u);
  EXPECT_EQ(s.streams.write(2, bytesOf("err")).value, 3u);
  EXPECT_EQ(s.streams.write(0, bytesOf("in")).error, platform::DOS_ACCESS_DENIED);
  EXPECT_EQ(s.streams.write(5, bytesOf("x")).error, platform::DOS_ACCESS_DENIED);
  // The console shows at once; redirected output waits for the flush.
  EXPECT_EQ(s.shown, bytesOf("err"));
  EXPECT_EQ(s.console.written[1], ByteString{});
  s.streams.flush();
  EXPECT_EQ(s.console.written[1], bytesOf("out"));

  // Redirected standard error is written at once; a refusal is an error.
  Streams redirected(StreamKind::File, StreamKind::Console, StreamKind::NullDevice);
  EXPECT_TRUE(redirected.streams.write(2, bytesOf("e")).ok());
  EXPECT_EQ(redirected.console.written[2], bytesOf("e"));
  EXPECT_TRUE(redirected.streams.write(1, bytesOf("o")).ok());
  EXPECT_EQ(redirected.shown, bytesOf("o"));
  redirected.console.refuseWrites = true;
  EXPECT_EQ(redirected.streams.write(2, bytesOf("e")).error, platform::DOS_ACCESS_DENIED);
}

// The terminal of a program out of its foreground gets the bytes of
// standard output and error at once, as text at its cursor: the teletype's
// controls as the terminal's, the glyphs as the display shows them, and
// none of it raw or gathered for the last words.
TEST(StandardStreamsTest, ATerminalOutOfTheForegroundGetsText) {
  Streams s(StreamKind::BackgroundTerminal, StreamKind::BackgroundTerminal,
            StreamKind::BackgroundTerminal);
  const ByteString progress = {'A', 0xE0, 24, 25, 18, 0, 255, 13, 10};
  EXPECT_EQ(s.streams.write(1, progress).value, progress.size());
  EXPECT_EQ(s.streams.write(2, bytesOf("e")).value, 1u);
  EXPECT_EQ(s.console.terminalText, (ByteString{'A', 0xE0, 24, 25, 18, ' ', ' ', 13, 10, 'e'}));
  EXPECT_GE(s.console.presents, 2);
  EXPECT_EQ(s.console.written[1], ByteString{});
  EXPECT_EQ(s.console.written[2], ByteString{});
  EXPECT_EQ(s.shown, ByteString{});
  s.streams.say();
  s.streams.flush();
  EXPECT_EQ(s.console.written[1], ByteString{});
}

TEST(StandardStreamsTest, StandardInputReadsFromTheHostAndOnlyThere) {
  Streams s(StreamKind::File, StreamKind::File, StreamKind::File);
  s.console.input = bytesOf("typed");
  ByteString buffer(8);
  const auto read = s.streams.read(0, buffer);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(ByteString(buffer.begin(), buffer.begin() + 5), bytesOf("typed"));
  EXPECT_EQ(read.value, 5u);
  EXPECT_EQ(s.streams.read(1, buffer).error, platform::DOS_ACCESS_DENIED);
}

// Output is written in pieces of 64 KiB, in order, and every change of the
// store is made while an ending waits.
TEST(StandardStreamsTest, RedirectedOutputIsGatheredIntoLargePiecesInOrder) {
  Streams s(StreamKind::File, StreamKind::File, StreamKind::File);
  ByteString expected;
  for (int i = 0; i < 3000; ++i) {
    const ByteString line = bytesOf("line " + std::to_string(i) + " of many, many lines\r\n");
    append(expected, line);
    s.streams.write(1, line);
    EXPECT_EQ(s.process.holds, 0);
  }
  ASSERT_EQ(s.console.writeSizes, (std::vector<std::size_t>{65536}));
  s.streams.flush();
  EXPECT_EQ(s.console.written[1], expected);
  EXPECT_EQ(std::accumulate(s.console.writeSizes.begin(), s.console.writeSizes.end(), std::size_t{0}),
            expected.size());
  EXPECT_EQ(s.console.heldWrites, static_cast<int>(s.console.writeSizes.size()));
}

// The last words write what is gathered, once: what they wrote is not
// written again by a flush.
TEST(StandardStreamsTest, TheLastWordsWriteTheGatheredOutputOnce) {
  Streams s(StreamKind::File, StreamKind::File, StreamKind::File);
  s.streams.write(1, bytesOf("before the end\r\n"));
  s.streams.say();
  EXPECT_EQ(s.console.written[1], bytesOf("before the end\r\n"));
  s.streams.flush();
  s.streams.say();
  EXPECT_EQ(s.console.written[1], bytesOf("before the end\r\n"));
}

// A request to end that comes while a write changes the gathered output
// ends the process once the change is complete: the last words then write
// the write whole.
TEST(StandardStreamsTest, ARequestToEndWaitsUntilTheGatheredOutputIsWhole) {
  Streams s(StreamKind::File, StreamKind::File, StreamKind::File);
  s.process.lastWords = &s.streams;
  s.streams.write(1, bytesOf("before, "));
  s.process.requestCame = true;
  s.streams.write(1, bytesOf("whole"));
  EXPECT_TRUE(s.process.endedAtRelease);
  EXPECT_EQ(s.console.written[1], bytesOf("before, whole"));
}

// Two machines in one process each keep their own gathered output: the
// second's start, its output and its last words leave the first's alone.
TEST(StandardStreamsTest, TwoStreamsInOneProcessKeepTheirOwnOutput) {
  Streams first(StreamKind::File, StreamKind::File, StreamKind::File);
  first.streams.write(1, bytesOf("first, "));
  Streams second(StreamKind::File, StreamKind::File, StreamKind::File);
  second.streams.write(1, bytesOf("second"));
  first.streams.write(1, bytesOf("gathered"));
  second.streams.say();
  EXPECT_EQ(second.console.written[1], bytesOf("second"));
  EXPECT_EQ(first.console.written[1], ByteString{});
  first.streams.say();
  EXPECT_EQ(first.console.written[1], bytesOf("first, gathered"));
  EXPECT_EQ(second.console.written[1], bytesOf("second"));
}

FakeHostConsole consoleOnFiles(StreamKind error, std::uint64_t inputFile, std::uint64_t outputFile,
                               std::uint64_t errorFile) {
  FakeHostConsole console = consoleWith(StreamKind::File, StreamKind::File, error);
  console.identities[0] = FileIdentity{7, inputFile};
  console.identities[1] = FileIdentity{7, outputFile};
  console.identities[2] = FileIdentity{7, errorFile};
  return console;
}

// The streams as they start, each leading to the file of the number given.
struct StreamsOnFiles {
  StreamsOnFiles(StreamKind error, std::uint64_t inputFile, std::uint64_t outputFile,
                 std::uint64_t errorFile)
      : console(consoleOnFiles(error, inputFile, outputFile, errorFile)) {}
  FakeHostConsole console;
  FakeHostProcess process;
  platform::machine::EndRequests endRequests{process};
  ByteString shown;
  StandardStreams streams{console, endRequests, [this](ByteView bytes) { append(shown, bytes); }};
};

TEST(StandardStreamsTest, AStreamLeadsToTheFileOfItsIdentityOnly) {
  StreamsOnFiles s(StreamKind::File, 10, 11, 12);
  for (std::uint64_t file : {10, 11, 12}) EXPECT_TRUE(s.streams.leadsTo(FileIdentity{7, file}));
  EXPECT_FALSE(s.streams.leadsTo(FileIdentity{7, 13}));
  EXPECT_FALSE(s.streams.leadsTo(FileIdentity{8, 11}));

  // A host that cannot tell leads nowhere, even to a file it cannot tell.
  FakeHostConsole console(TerminalSize{});
  FakeHostProcess process;
  platform::machine::EndRequests endRequests(process);
  console.identities[1] = FileIdentity{};
  StandardStreams unknown(console, endRequests, [](ByteView) {});
  EXPECT_FALSE(unknown.leadsTo(FileIdentity{}));
  EXPECT_FALSE(unknown.leadsTo(FileIdentity{7, 11}));
}

// Standard output that leads to the program's file writes nothing into it,
// not even what was gathered before the file was found: it is shown on the
// console, and written to standard error where that is another stream.
TEST(StandardStreamsTest, OutputIsKeptOutOfTheProgramsFile) {
  const struct {
    const char* what;
    StreamKind error;
    std::uint64_t errorFile;
    bool toError;
  } cases[] = {
      {"standard error another file", StreamKind::File, 12, true},
      {"standard error the null device", StreamKind::NullDevice, 12, true},
      {"standard error the console", StreamKind::Console, 12, false},
      {"standard error the file too", StreamKind::File, 11, false},
  };
  for (const auto& c : cases) {
    StreamsOnFiles s(c.error, 10, 11, c.errorFile);
    s.streams.write(1, bytesOf("banner\r\n"));
    s.streams.keepOutOf(FileIdentity{7, 11});
    s.streams.write(1, bytesOf("report\r\n"));
    s.streams.flush();
    // The last words cannot draw: they go to the stream that stands in.
    s.streams.sayFollowedBy(bytesOf("last"));
    EXPECT_EQ(s.console.written[1], ByteString{}) << c.what;
    EXPECT_EQ(s.shown, bytesOf("banner\r\nreport\r\n")) << c.what;
    EXPECT_EQ(s.console.written[2], c.toError ? bytesOf("banner\r\nreport\r\nlast") : ByteString{})
        << c.what;
    EXPECT_EQ(s.process.holds, 0);
  }
}

TEST(StandardStreamsTest, OnlyTheStreamsThatLeadToTheFileAreKeptOut) {
  // Standard input or error the file: standard output writes as ever.
  StreamsOnFiles s(StreamKind::File, 10, 11, 12);
  s.streams.keepOutOf(FileIdentity{7, 10});
  s.streams.keepOutOf(FileIdentity{7, 12});
  s.streams.write(1, bytesOf("out"));
  s.streams.flush();
  EXPECT_EQ(s.console.written[1], bytesOf("out"));
  // Standard error the file: what is written to it is only shown.
  EXPECT_TRUE(s.streams.write(2, bytesOf("err")).ok());
  EXPECT_EQ(s.console.written[2], ByteString{});
  EXPECT_EQ(s.shown, bytesOf("err"));
  // Another file: nothing is kept out.
  StreamsOnFiles other(StreamKind::File, 10, 11, 12);
  other.streams.keepOutOf(FileIdentity{7, 13});
  other.streams.write(1, bytesOf("out"));
  other.streams.write(2, bytesOf("err"));
  other.streams.sayFollowedBy(bytesOf("!"));
  EXPECT_EQ(other.console.written[1], bytesOf("out!"));
  EXPECT_EQ(other.console.written[2], bytesOf("err"));
  EXPECT_EQ(other.shown, ByteString{});
}

}  // namespace
}  // namespace mgvl::testing
