#include "support/ProgramRunner.hpp"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace mgvl::testing {

namespace fs = std::filesystem;

ProgramRun runProgram(const std::vector<std::string>& arguments, const ProgramOptions& options) {
  char outputTemplate[] = "/tmp/mgvl-output-XXXXXX";
  const int output = ::mkstemp(outputTemplate);
  if (output < 0) throw std::runtime_error("cannot make an output file");

  std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
  environment.insert(environment.end(), options.environment.begin(), options.environment.end());

  std::vector<char*> argv;
  std::string program = options.program;
  argv.push_back(program.data());
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int pipeEnds[2] = {-1, -1};
  if (options.standardInput && ::pipe(pipeEnds) != 0) throw std::runtime_error("cannot make a pipe");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    ::setsid();
    const int input = options.standardInput ? pipeEnds[0] : ::open("/dev/null", O_RDONLY);
    ::dup2(input, STDIN_FILENO);
    if (options.standardInput) ::close(pipeEnds[1]);
    ::dup2(output, STDOUT_FILENO);
    if (::chdir(options.workingDirectory.c_str()) != 0) ::_exit(126);
    for (int descriptor : options.closedDescriptors) ::close(descriptor);
    constexpr uid_t NOBODY = 65534;
    if (options.unprivileged && ::getuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(NOBODY, NOBODY, NOBODY) != 0 ||
         ::setresuid(NOBODY, NOBODY, NOBODY) != 0)) {
      ::_exit(125);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  if (options.standardInput) {
    // The program may stop reading before the end (a closed pipe then
    // fails the write, which is no failure of the test).
    ::close(pipeEnds[0]);
    ::signal(SIGPIPE, SIG_IGN);
    const std::string& bytes = *options.standardInput;
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t count = ::write(pipeEnds[1], bytes.data() + at, bytes.size() - at);
      if (count <= 0) break;
      at += static_cast<std::size_t>(count);
    }
    ::close(pipeEnds[1]);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  ::close(output);

  ProgramRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream file(outputTemplate, std::ios::binary);
  run.output.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  fs::remove(outputTemplate);
  return run;
}

TemporaryFolder::TemporaryFolder() {
  char folderTemplate[] = "/tmp/mgvl-test-XXXXXX";
  if (::mkdtemp(folderTemplate) == nullptr) throw std::runtime_error("cannot make a folder");
  path_ = folderTemplate;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  // A test may have taken rights away from the folder, and without them its files could not be
  // removed. Errors are ignored because a destructor must not throw.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

fs::path TemporaryFolder::write(const std::string& name, ByteView contents) const {
  const fs::path file = path_ / name;
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream.write(reinterpret_cast<const char*>(contents.data()),
               static_cast<std::streamsize>(contents.size()));
  return file;
}

// A file that cannot be opened reads as empty.
ByteString TemporaryFolder::read(const std::string& name) const {
  std::ifstream stream(path_ / name, std::ios::binary);
  return ByteString(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

}  // namespace mgvl::testing
