#include "platform/linux/LinuxPlatform.hpp"

namespace mgvl::platform::linux_host {

namespace {

// Until the host file system is mapped: the standard handles only.
class StandardHandlesOnly final : public DosFiles {
 public:
  explicit StandardHandlesOnly(StandardStreams& streams) : streams_(streams) {}
  DosResult<Handle> openFile(ByteView, std::uint8_t) override {
    return DosResult<Handle>::failure(DOS_FILE_NOT_FOUND);
  }
  DosResult<Handle> createFile(ByteView, std::uint8_t) override {
    return DosResult<Handle>::failure(DOS_ACCESS_DENIED);
  }
  DosResult<Done> closeFile(Handle) override { return DosResult<Done>::success({}); }
  DosResult<std::size_t> readFile(Handle handle, MutableByteView target) override {
    return streams_.read(handle, target);
  }
  DosResult<std::size_t> writeFile(Handle handle, ByteView source) override {
    return streams_.write(handle, source);
  }
  DosResult<std::uint64_t> moveFilePointer(Handle, std::int64_t, SeekOrigin) override {
    return DosResult<std::uint64_t>::failure(DOS_INVALID_HANDLE);
  }
  DosResult<std::uint16_t> getDeviceInformation(Handle handle) override {
    return streams_.deviceInformation(handle);
  }
  DosResult<Done> setDeviceInformation(Handle, std::uint16_t) override {
    return DosResult<Done>::success({});
  }
  DosErrorCode getExtendedError() override { return 0; }
  void resetDisks() override {}
  std::uint8_t getCurrentDrive() override { return 2; }
  std::optional<ByteString> getCurrentDirectory(std::uint8_t) override { return ByteString{}; }
  CriticalErrorHandler* exchangeCriticalErrorHandler(CriticalErrorHandler* handler) override {
    CriticalErrorHandler* previous = handler_;
    handler_ = handler;
    return previous;
  }

 private:
  StandardStreams& streams_;
  CriticalErrorHandler* handler_ = nullptr;
};

}  // namespace

LinuxPlatform::LinuxPlatform(int argc, char** argv)
    : streams_([this](ByteView bytes) { display_.teletype(bytes); }),
      files_(std::make_unique<StandardHandlesOnly>(streams_)),
      process_(argc, argv, streams_, display_),
      platform_(std::make_unique<Platform>(Platform{process_, *files_, display_})) {}

LinuxPlatform::~LinuxPlatform() {
  streams_.flush();
}

}  // namespace mgvl::platform::linux_host
