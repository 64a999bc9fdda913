#include "support/TmuxSession.hpp"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace mgvl::testing {

namespace {

// Inside single quotes the shell takes everything literally but the quote itself, which is closed,
// escaped and opened again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string result = "'";
  for (char c : text) {
    if (c == '\'') {
      result += "'\\''";
    } else {
      result += c;
    }
  }
  return result + "'";
}

// With the process id it keeps socket names apart between test programs running at once: the
// second session of process 40 is mgvl-test-40-2.
int sessionsMade = 0;

std::string capture(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::array<char, 4096> buffer{};
  std::size_t count = 0;
  while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    output.append(buffer.data(), count);
  }
  ::pclose(pipe);
  return output;
}

}  // namespace

bool TmuxSession::available() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

TmuxSession::TmuxSession(int columns, int rows, const std::string& workingDirectory,
                         Shell shell)
    // A server of its own for every session, also for one made where the
    // last one was: a server that is still going away takes no new session.
    : socket_("mgvl-test-" + std::to_string(::getpid()) + "-" + std::to_string(++sessionsMade)) {
  tmux("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " +
       std::to_string(rows) + " -c " + quoted(workingDirectory) +
       " \"env -i PATH=/usr/bin:/bin TERM=xterm LANG=C.UTF-8 PS1='$ ' " +
       (shell == Shell::Plain ? "sh" : "bash --norc --noprofile -i") + "\"");
  tmux("set-option -g status off");
  waitFor("$");
}

// After closeTerminal the server is already gone, and this second command fails without effect.
TmuxSession::~TmuxSession() { tmux("kill-server"); }

void TmuxSession::closeTerminal() { tmux("kill-server"); }

std::string TmuxSession::tmux(const std::string& arguments) {
  return capture("tmux -L " + socket_ + " " + arguments + " 2>/dev/null");
}

void TmuxSession::run(const std::string& commandLine) {
  // With -l the text is typed as it is; without it, a command line that is also a key's name would
  // press that key.
  tmux("send-keys -l " + quoted(commandLine));
  tmux("send-keys Enter");
}

// The key is not quoted, so "Up Up" presses two keys.
void TmuxSession::pressKey(const std::string& key) { tmux("send-keys " + key); }

std::vector<std::string> TmuxSession::rowsOf(const std::string& captureArguments) {
  std::vector<std::string> rows;
  std::istringstream lines(tmux("capture-pane -p " + captureArguments));
  for (std::string line; std::getline(lines, line);) {
    line.erase(line.find_last_not_of(' ') + 1);
    rows.push_back(line);
  }
  return rows;
}

std::vector<std::string> TmuxSession::screen() { return rowsOf(""); }

std::vector<std::string> TmuxSession::scrollback() {
  // The size has no leading zeros, so a first character of 0 means an empty history; 10 begins
  // with 1.
  if (tmux("display-message -p '#{history_size}'").starts_with("0")) return {};
  // Lines in the history have negative numbers: this runs from the oldest to -1, just above the
  // screen's top row 0.
  return rowsOf("-S - -E -1");
}

void TmuxSession::setWindowOption(const std::string& name, const std::string& value) {
  tmux("set-option -w " + quoted(name) + " " + quoted(value));
}

bool TmuxSession::cursorVisible() {
  return tmux("display-message -p '#{cursor_flag}'").starts_with("1");
}

// tmux counts rows from 0. If the command fails, its empty output makes stoi throw.
int TmuxSession::cursorRow() { return std::stoi(tmux("display-message -p '#{cursor_y}'")) + 1; }

bool TmuxSession::waitFor(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The screen is read at least once, whatever the timeout. Rows are searched one by one, so a
  // text wrapped over two rows is not found.
  do {
    for (const std::string& row : screen()) {
      if (row.find(text) != std::string::npos) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

}  // namespace mgvl::testing
