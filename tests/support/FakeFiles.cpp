#include "support/FakeFiles.hpp"

namespace mgvl::testing {

using namespace platform;

namespace {
bool isStandardHandle(Handle handle) { return handle <= 2; }
}  // namespace

DosResult<Handle> FakeFiles::openFile(ByteView, std::uint8_t) {
  return DosResult<Handle>::failure(DOS_FILE_NOT_FOUND);
}

DosResult<Handle> FakeFiles::createFile(ByteView, std::uint8_t) {
  return DosResult<Handle>::failure(DOS_ACCESS_DENIED);
}

DosResult<Done> FakeFiles::closeFile(Handle) { return DosResult<Done>::success({}); }

DosResult<std::size_t> FakeFiles::readFile(Handle, MutableByteView) {
  return DosResult<std::size_t>::failure(DOS_INVALID_HANDLE);
}

DosResult<std::size_t> FakeFiles::writeFile(Handle handle, ByteView source) {
  if (isStandardHandle(handle)) return streams_.write(handle, source);
  return DosResult<std::size_t>::failure(DOS_INVALID_HANDLE);
}

DosResult<std::uint64_t> FakeFiles::moveFilePointer(Handle, std::int64_t, SeekOrigin) {
  return DosResult<std::uint64_t>::failure(DOS_INVALID_HANDLE);
}

DosResult<std::uint16_t> FakeFiles::getDeviceInformation(Handle handle) {
  if (isStandardHandle(handle)) return streams_.deviceInformation(handle);
  return DosResult<std::uint16_t>::failure(DOS_INVALID_HANDLE);
}

DosResult<Done> FakeFiles::setDeviceInformation(Handle, std::uint16_t) {
  return DosResult<Done>::success({});
}

std::optional<ByteString> FakeFiles::getCurrentDirectory(std::uint8_t drive) {
  if (drive != currentDrive + 1) return std::nullopt;
  return currentDirectory;
}

CriticalErrorHandler* FakeFiles::exchangeCriticalErrorHandler(CriticalErrorHandler* handler) {
  CriticalErrorHandler* previous = criticalErrorHandler;
  criticalErrorHandler = handler;
  return previous;
}

}  // namespace mgvl::testing
