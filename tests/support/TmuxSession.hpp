#pragma once

// A real terminal for tests: a detached tmux session of a given size with
// a plain shell in it (or an interactive bash, with job control as users
// have it), on a server of its own.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace mgvl::testing {

class TmuxSession {
 public:
  static bool available();

  enum class Shell { Plain, InteractiveBash };

  TmuxSession(int columns, int rows, const std::string& workingDirectory,
              Shell shell = Shell::Plain);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Types the text and then the Enter key.
  void run(const std::string& commandLine);
  void pressKey(const std::string& key);
  // The terminal goes away, as when its window is closed: the shell and
  // its programs are hung up.
  void closeTerminal();

  // The screen, one string of UTF-8 per row, trailing blanks removed.
  std::vector<std::string> screen();
  // The lines scrolled off the top of the screen, oldest first, as screen().
  std::vector<std::string> scrollback();
  // A tmux option of the session's window, as `set-option -w`.
  void setWindowOption(const std::string& name, const std::string& value);
  bool cursorVisible();
  int cursorRow();  // 1-based

  // Waits until some row of the screen contains the text.
  bool waitFor(const std::string& text,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  std::string tmux(const std::string& arguments);
  std::vector<std::string> rowsOf(const std::string& captureArguments);

  std::string socket_;
};

}  // namespace mgvl::testing
