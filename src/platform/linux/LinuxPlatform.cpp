#include "platform/linux/LinuxPlatform.hpp"

namespace mgvl::platform::linux_host {

LinuxPlatform::LinuxPlatform(int argc, char** argv)
    : streams_([this](ByteView bytes) { display_.teletype(bytes); }),
      files_(hostFiles_, streams_),
      process_(argc, argv, streams_, display_),
      platform_{process_, files_, display_} {}

LinuxPlatform::~LinuxPlatform() {
  streams_.flush();
}

}  // namespace mgvl::platform::linux_host
