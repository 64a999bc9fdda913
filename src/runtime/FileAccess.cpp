#include "runtime/FileAccess.hpp"

#include "runtime/Runtime.hpp"

namespace mgvl {

// Placeholder until file access is built: nothing can be opened.
void openFile(Runtime& runtime, ByteView, std::int16_t, std::int16_t, std::uint8_t,
              CallSite site) {
  enterService(runtime, site);
  raiseRunTimeError(FILE_NOT_FOUND, runtime.callSite);
}

void closeAllFiles(Runtime& runtime, CallSite) { runtime.files.open.clear(); }

std::int64_t fileLength(Runtime& runtime, std::int16_t, CallSite site) {
  enterService(runtime, site);
  raiseRunTimeError(BAD_FILE_NAME_OR_NUMBER, runtime.callSite);
}

void readAt(Runtime& runtime, std::int16_t, std::int64_t, MutableByteView,
            CallSite site) {
  enterService(runtime, site);
  raiseRunTimeError(BAD_FILE_NAME_OR_NUMBER, runtime.callSite);
}

void writeAt(Runtime& runtime, std::int16_t, std::int64_t, ByteView, CallSite site) {
  enterService(runtime, site);
  raiseRunTimeError(BAD_FILE_NAME_OR_NUMBER, runtime.callSite);
}

void installCriticalErrorHandler(Runtime&) {}
void restoreCriticalErrorHandler(Runtime&) {}

}  // namespace mgvl
