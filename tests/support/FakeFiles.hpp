#pragma once

// The file functions of a fake machine. The standard handles lead to the
// fake standard streams; other handles are files of an in-memory disk.

#include <cstdint>
#include <map>
#include <optional>

#include "platform/Platform.hpp"
#include "support/FakeStandardStreams.hpp"

namespace mgvl::testing {

class FakeFiles final : public platform::DosFiles {
 public:
  explicit FakeFiles(FakeStandardStreams& streams) : streams_(streams) {}

  platform::DosResult<platform::Handle> openFile(ByteView canonicalName,
                                                 std::uint8_t accessCode) override;
  platform::DosResult<platform::Handle> createFile(ByteView canonicalName,
                                                   std::uint8_t attribute) override;
  platform::DosResult<platform::Done> closeFile(platform::Handle handle) override;
  platform::DosResult<std::size_t> readFile(platform::Handle handle,
                                            MutableByteView target) override;
  platform::DosResult<std::size_t> writeFile(platform::Handle handle, ByteView source) override;
  platform::DosResult<std::uint64_t> moveFilePointer(platform::Handle handle,
                                                     std::int64_t offset,
                                                     platform::SeekOrigin origin) override;
  platform::DosResult<std::uint16_t> getDeviceInformation(platform::Handle handle) override;
  platform::DosResult<platform::Done> setDeviceInformation(platform::Handle handle,
                                                           std::uint16_t information) override;
  platform::DosErrorCode getExtendedError() override { return extendedError; }
  void resetDisks() override { ++diskResets; }
  std::uint8_t getCurrentDrive() override { return currentDrive; }
  std::optional<ByteString> getCurrentDirectory(std::uint8_t drive) override;
  platform::CriticalErrorHandler* exchangeCriticalErrorHandler(
      platform::CriticalErrorHandler* handler) override;

  // Set-up and inspection.
  std::uint8_t currentDrive = 2;  // C
  ByteString currentDirectory = bytesOf("WORK");
  platform::DosErrorCode extendedError = 0;
  int diskResets = 0;
  platform::CriticalErrorHandler* criticalErrorHandler = nullptr;

 private:
  FakeStandardStreams& streams_;
};

}  // namespace mgvl::testing
