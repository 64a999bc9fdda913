#include "support/ProcessWatch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace mgvl::testing {

namespace {

constexpr int PIPE_PAGE = 4096;

template <typename Condition>
bool pollUntil(std::chrono::milliseconds timeout, Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the deadline, so it runs at least once, even with a timeout of
  // zero.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The contents of a file of a process in /proc, or nothing when the
// process is gone: a read of one that has just ended fails (ESRCH), and
// that is an answer, not a fault of the test.
std::string readProcessFile(const std::filesystem::path& path) {
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return {};
  std::string text;
  std::array<char, 4096> chunk{};
  ssize_t count = 0;
  while ((count = ::read(file, chunk.data(), chunk.size())) > 0) {
    text.append(chunk.data(), static_cast<std::size_t>(count));
  }
  ::close(file);
  return count < 0 ? std::string{} : text;
}

}  // namespace

pid_t startProgram(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                   int output) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    ::dup2(output, STDOUT_FILENO);
    // _exit, not exit: the child must not run the parent's exit handlers or flush its copied
    // buffers.
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    std::vector<char*> argv{const_cast<char*>(MGVL_PROGRAM_PATH)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(output);
  // The parent's copy of output is closed by now; if it stayed open, a pipe would keep a writer
  // after the child ended and drain would not return.
  return child;
}

int waitForStatus(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

pid_t processOf(const std::string& program) {
  pid_t found = -1;
  pollUntil(std::chrono::seconds(10), [&] {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string line = readProcessFile(entry.path() / "cmdline");
      if (line.starts_with(program + '\0')) {
        found = std::stoi(entry.path().filename().string());
        return true;
      }
    }
    return false;
  });
  return found;
}

bool waitUntilGone(pid_t process, std::chrono::milliseconds timeout) {
  // Signal 0 only asks whether the process exists. A failure with EPERM means it does, so only
  // ESRCH counts; an ended child not yet waited for is still there.
  return pollUntil(timeout, [&] { return ::kill(process, 0) != 0 && errno == ESRCH; });
}

bool waitUntilWithoutTerminal(pid_t process, std::chrono::milliseconds timeout) {
  const std::filesystem::path stat = "/proc/" + std::to_string(process) + "/stat";
  return pollUntil(timeout, [&] {
    const std::string line = readProcessFile(stat);
    const std::size_t end = line.rfind(')');
    if (end == std::string::npos) return true;  // gone
    std::istringstream fields(line.substr(end + 1));
    std::string state, parent, group, session;
    long terminal = -1;
    fields >> state >> parent >> group >> session >> terminal;
    return terminal == 0;
  });
}

StalledOutput::StalledOutput(std::filesystem::path path) : path_(std::move(path)) {
  if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("cannot make " + path_.string());
  // Without O_NONBLOCK this would wait for a writer. The reader must be open first, because
  // openForWriting would otherwise block until there was one.
  reader_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (reader_ < 0 || ::fcntl(reader_, F_SETPIPE_SZ, PIPE_PAGE) < 0) {
    throw std::runtime_error("cannot open " + path_.string());
  }
}

StalledOutput::~StalledOutput() {
  if (reader_ >= 0) ::close(reader_);
}

int StalledOutput::openForWriting() const {
  return ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
}

bool StalledOutput::waitUntilFull(std::chrono::milliseconds timeout) const {
  return pollUntil(timeout, [&] {
    int queued = 0;
    // FIONREAD counts the queued bytes without taking them out, so the pipe stays full.
    return ::ioctl(reader_, FIONREAD, &queued) == 0 && queued >= PIPE_PAGE;
  });
}

ByteString StalledOutput::drain() {
  ByteString bytes;
  // Reads have to block from here on: with O_NONBLOCK, an empty pipe with a live writer would fail
  // with EAGAIN and end the loop early.
  const int flags = ::fcntl(reader_, F_GETFL);
  ::fcntl(reader_, F_SETFL, flags & ~O_NONBLOCK);
  std::array<Byte, 65536> buffer{};
  for (;;) {
    const ssize_t count = ::read(reader_, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + count);
  }
  return bytes;
}

}  // namespace mgvl::testing
