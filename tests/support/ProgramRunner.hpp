#pragma once

// Runs the real mgvl program as a child process, detached from any
// terminal (it gets a session of its own, so it cannot clear the screen of
// whoever runs the tests), with standard output going to a file.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ByteString.hpp"

namespace mgvl::testing {

struct ProgramRun {
  int exitCode = -1;
  ByteString output;

  std::string text() const { return std::string(output.begin(), output.end()); }
};

struct ProgramOptions {
  std::filesystem::path workingDirectory = std::filesystem::current_path();
  std::vector<std::string> environment;  // added to a minimal environment
  std::string program = MGVL_PROGRAM_PATH;
  // Run as the unprivileged user nobody, for whom file modes count even
  // when the tests run as root.
  bool unprivileged = false;
  // Standard descriptors (0 to 2) the program is started with closed, as a
  // careless script or a daemon may start it.
  std::vector<int> closedDescriptors;
  // Standard input a pipe that holds these bytes and then ends; without
  // them, /dev/null.
  std::optional<std::string> standardInput;
};

ProgramRun runProgram(const std::vector<std::string>& arguments,
                      const ProgramOptions& options = {});

// A fresh folder for one test, removed with everything in it afterwards.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& name, ByteView contents) const;
  ByteString read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace mgvl::testing
