#pragma once

// The one run-time context of a program: the machine it runs on, the
// console state, the open files and the recorded error. It is made at
// start-up and handed to whatever needs it, so two programs (two tests) can
// run side by side.

#include <memory>

#include "platform/Platform.hpp"
#include "runtime/Console.hpp"
#include "runtime/FileAccess.hpp"
#include "runtime/RunTimeError.hpp"

namespace mgvl {

struct Runtime {
  explicit Runtime(platform::Platform& machine) : platform(machine) {}

  platform::Platform& platform;
  platform::DosVersion dosVersion;
  ConsoleState console;
  FileTable files;

  // 0 while no error has been raised, else the code being reported.
  RunTimeErrorCode recordedError = 0;
  // The call in the program's own code of the service in progress: a
  // report shows it as the address of the failure.
  CodeAddress callSite;

  bool savedBreakChecking = false;
  std::unique_ptr<platform::CriticalErrorHandler> criticalErrorHandler;
  platform::CriticalErrorHandler* replacedCriticalErrorHandler = nullptr;
};

// Every service that the program calls notes where it was called from.
inline void enterService(Runtime& runtime, const CallSite& site) {
  runtime.callSite = addressOf(site);
}

}  // namespace mgvl
