#include "recover/RecoverRunner.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace mgvl::testing {

namespace fs = std::filesystem;

RecoverRun runRecover(const fs::path& folder, const std::vector<std::string>& arguments, bool unprivileged,
                      const std::string& limits) {
  // Standard error goes to a file of its own, through a shell, since the
  // program runner keeps standard output only.
  char errTemplate[] = "/tmp/mgvl-recover-err-XXXXXX";
  const int err = ::mkstemp(errTemplate);
  if (err < 0) throw std::runtime_error("cannot make a file for standard error");
  ::fchmod(err, 0666);
  ::close(err);
  ProgramOptions options;
  options.workingDirectory = folder;
  options.program = "/bin/sh";
  options.unprivileged = unprivileged;
  options.environment = {std::string("RECOVER_ERR=") + errTemplate};
  std::vector<std::string> shell = {"-c", limits + (limits.empty() ? "" : "; ") + "exec \"$0\" \"$@\" 2>\"$RECOVER_ERR\"",
                                    MGVL_RECOVER_PATH};
  shell.insert(shell.end(), arguments.begin(), arguments.end());
  const ProgramRun run = runProgram(shell, options);
  std::ifstream errFile(errTemplate);
  RecoverRun result{run.exitCode, run.text(),
                    std::string(std::istreambuf_iterator<char>(errFile), std::istreambuf_iterator<char>())};
  fs::remove(errTemplate);
  return result;
}

std::vector<std::vector<std::string>> restoreCommands(const std::string& report) {
  std::vector<std::vector<std::string>> commands;
  std::istringstream lines(report);
  std::string line;
  while (std::getline(lines, line)) {
    const std::string_view lead = "  mgvl ";
    if (!line.starts_with(lead)) continue;
    std::istringstream words(line.substr(lead.size()));
    std::vector<std::string> command;
    for (std::string word; words >> word;) command.push_back(word);
    commands.push_back(command);
  }
  return commands;
}

}  // namespace mgvl::testing
