// Files the real program refuses to rewrite, and what the user is told: one
// that its own standard input, output or error leads to, one that a program
// runs from, and the kernel's own files. Each time the file's bytes are
// checked afterwards, and the report's way out.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "support/ProgramRunner.hpp"

namespace mgvl::testing {
namespace {

namespace fs = std::filesystem;

const std::string BANNER =
    "Magister Vell at your service. Control = VL6, modified 930305\r\n"
    "Licensed to Orrin Traders, built 930818\r\n";

// The banner and the report, and nothing else: no notice, so the file was
// never opened for writing.
bool isBannerAndReport(const std::string& text, const std::string& message) {
  return std::regex_match(text, std::regex(BANNER + "\r\n" + message +
                                           " in module MGVL     at address "
                                           "[0-9A-F]{4}:[0-9A-F]{4}\r\n"));
}

ByteString patterned(std::size_t length) {
  ByteString bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<Byte>((i * 131) ^ (i >> 9));
  return bytes;
}

std::string readText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

class RefusedFileTest : public ::testing::Test {
 protected:
  // The command line as a shell runs it, with its redirections; $MGVL is
  // the program. Standard output is the run's output unless redirected.
  ProgramRun shell(const std::string& commandLine) {
    ProgramOptions options;
    options.workingDirectory = folder.path();
    options.program = "/bin/sh";
    options.environment = {std::string("MGVL=") + MGVL_PROGRAM_PATH};
    return runProgram({"-c", commandLine}, options);
  }

  TemporaryFolder folder;
};

// `mgvl F 7 8 >>F` grew the file by the banner and the notice, and pass 2
// scrambled part of them; `1<>F` wrote the banner over its start. Now each
// stream that leads to the file holds it: the open in byte mode is refused
// with "Permission denied", and no byte of output reaches the file. What
// standard output would have got goes to standard error instead.
TEST_F(RefusedFileTest, AFileThatAStandardStreamLeadsToIsNeitherRewrittenNorWrittenTo) {
  const ByteString original = patterned(5000);
  const struct {
    std::string commandLine;
    bool reportOnError;  // else on the run's own output
  } cases[] = {
      {"exec \"$MGVL\" f.bin 7 8 >>f.bin 2>err", true},
      {"exec \"$MGVL\" f.bin 7 8 1<>f.bin 2>err", true},
      {"exec \"$MGVL\" /proc/self/fd/1 7 8 >>f.bin 2>err", true},
      {"exec \"$MGVL\" F.BIN 7 8 2>err >>./f.bin", true},
      {"exec \"$MGVL\" f.bin 7 8 2>>f.bin", false},
      {"exec \"$MGVL\" f.bin 7 8 <f.bin", false},
      {"exec \"$MGVL\" /proc/self/fd/0 7 8 <f.bin", false},
  };
  for (const auto& c : cases) {
    folder.write("f.bin", original);
    fs::remove(folder.path() / "err");
    const ProgramRun run = shell(c.commandLine);
    EXPECT_EQ(run.exitCode, 2) << c.commandLine;
    EXPECT_EQ(folder.read("f.bin"), original) << c.commandLine;
    const std::string report = c.reportOnError ? readText(folder.path() / "err") : run.text();
    EXPECT_TRUE(isBannerAndReport(report, "Permission denied")) << c.commandLine << ": " << report;
    if (c.reportOnError) {
      EXPECT_EQ(run.text(), "") << c.commandLine;
    }
  }

  // Both output streams the file: the output has nowhere to go but a
  // terminal, and the file still gets none of it.
  const ProgramRun both = shell("exec \"$MGVL\" f.bin 7 8 >>f.bin 2>&1");
  EXPECT_EQ(both.exitCode, 2);
  EXPECT_EQ(folder.read("f.bin"), original);

  // The same command with the streams elsewhere rewrites the file.
  EXPECT_EQ(shell("exec \"$MGVL\" f.bin 7 8 >>log 2>&1").exitCode, 0);
  EXPECT_NE(folder.read("f.bin"), original);
  EXPECT_EQ(folder.read("f.bin").size(), original.size());
}

// A refused pen ends before the byte mode: the file is not rewritten, and
// the message goes past it all the same.
TEST_F(RefusedFileTest, OutputForTheFileGoesPastItAlsoWhenThePensAreRefused) {
  const ByteString original = patterned(700);
  folder.write("f.bin", original);
  const ProgramRun run = shell("exec \"$MGVL\" f.bin 0 >>f.bin 2>err");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(folder.read("f.bin"), original);
  EXPECT_EQ(readText(folder.path() / "err"),
            BANNER + "Illegal personal encryption number of  0 \r\n");
}

// Linux lets no one write a file while a program runs from it; the open is
// refused as for a file another program holds, before the notice.
TEST_F(RefusedFileTest, AFileThatAProgramRunsFromIsPermissionDenied) {
  const fs::path program = folder.path() / "tool";
  fs::copy_file("/bin/sleep", program);
  const std::string original = readText(program);
  // The end of a pipe that closes on exec: the test reads its end of the
  // file once the program runs.
  int started[2];
  ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
  const pid_t running = ::fork();
  ASSERT_GE(running, 0);
  if (running == 0) {
    ::execl(program.c_str(), "tool", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(started[1]);
  char byte = 0;
  ASSERT_EQ(::read(started[0], &byte, 1), 0);
  ::close(started[0]);
  ProgramOptions options;
  options.workingDirectory = folder.path();
  const ProgramRun run = runProgram({"tool", "7"}, options);
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
  EXPECT_TRUE(isBannerAndReport(run.text(), "Permission denied")) << run.text();
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(readText(program), original);
}

// The kernel's own files (its settings and views of itself) are no files
// of a disk: refused with "Path/File access error" before they are opened
// at all, so the report comes before the notice. As the unprivileged user
// nobody, the kernel would refuse the writes anyway.
TEST_F(RefusedFileTest, TheKernelsFilesAreRefusedBeforeTheyAreOpened) {
  ProgramOptions options;
  options.unprivileged = true;
  for (const char* name : {"/proc/self/status", "/proc/self/comm",
                           "/sys/kernel/mm/transparent_hugepage/enabled",
                           "/sys/fs/cgroup/cgroup.controllers",
                           "/sys/fs/cgroup/unified/cgroup.controllers"}) {
    if (!fs::exists(name)) continue;
    const ProgramRun run = runProgram({name, "7"}, options);
    EXPECT_TRUE(isBannerAndReport(run.text(), "Path/File access error"))
        << name << ": " << run.text();
    EXPECT_EQ(run.exitCode, 2) << name;
  }
}

// As root, a kernel attribute would open for writing. The program runs
// under strace, which fails every write to the attribute (so that nothing
// could reach the kernel) and records every open of it: there is none.
TEST_F(RefusedFileTest, AsRootTooAKernelAttributeIsNeverOpened) {
  const std::string attribute = "/sys/kernel/mm/transparent_hugepage/enabled";
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  if (!fs::exists(attribute)) GTEST_SKIP() << "no " << attribute;
  ProgramOptions probe;
  probe.program = "/usr/bin/strace";
  if (!fs::exists(probe.program) ||
      runProgram({"-qq", "-o", "/dev/null", "/bin/true"}, probe).exitCode != 0) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  const std::string before = readText(attribute);
  const std::string trace = (folder.path() / "trace").string();
  ProgramOptions options = probe;
  options.workingDirectory = folder.path();
  // A sanitized build's leak check cannot work under a tracer.
  options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
  const ProgramRun run = runProgram({"-f", "-qq", "-o", trace, "-P", attribute, "-e",
                                     "trace=%file,write,pwrite64,writev", "-e",
                                     "inject=write,pwrite64,writev:error=EIO", MGVL_PROGRAM_PATH,
                                     attribute, "7"},
                                    options);
  EXPECT_TRUE(isBannerAndReport(run.text(), "Path/File access error")) << run.text();
  EXPECT_EQ(run.exitCode, 2);
  const std::string traced = readText(trace);
  for (const char* call : {"O_WRONLY", "O_RDWR", "write("}) {
    EXPECT_EQ(traced.find(call), std::string::npos) << call << " in " << traced;
  }
  EXPECT_EQ(readText(attribute), before);
}

}  // namespace
}  // namespace mgvl::testing
