#include "platform/machine/DosNames.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace mgvl::platform::machine {
namespace {

std::string textOf(ByteView bytes) { return std::string(bytes.begin(), bytes.end()); }

// The program's file name always ends in a blank; a part in the old form is
// read as its blank-filled fields were, any other part is a host name.
TEST(SignificantName, DropsWhatTheOldSystemDroppedAndNothingElse) {
  const struct {
    const char* part;
    const char* significant;
  } cases[] = {
      {"NOTES ", "NOTES"},
      {"notes.txt ", "notes.txt"},
      {"ABCDEFGH. ", "ABCDEFGH"},
      {"A  .TX ", "A.TX"},
      {"notes.txt. . ", "notes.txt"},
      {"verylongname.txt ", "verylongname.txt"},
      {"archive.tar.gz ", "archive.tar.gz"},
      {"a long name .txt ", "a long name .txt"},  // not the old form: blanks stay
      {".profile ", ".profile"},
      {"..x", "..x"},
      {".", "."},
      {"..", ".."},
      {"   ", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textOf(significantName(bytesOf(c.part))), c.significant) << '"' << c.part << '"';
  }
}

TEST(DosDeviceNamed, ThePartBeforeTheFirstDotDecides) {
  const struct {
    const char* part;
    std::optional<DosDevice> device;
  } cases[] = {
      {"NUL", DosDevice::Null},        {"nul.tar.gz ", DosDevice::Null},
      {"Con ", DosDevice::Console},    {"CON  .TXT", DosDevice::Console},
      {"clock$", DosDevice::Null},     {"LPT3.", DosDevice::Null},
      {".nul", std::nullopt},          {"nulx", std::nullopt},
      {"COM5", std::nullopt},          {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dosDeviceNamed(bytesOf(c.part)), c.device) << '"' << c.part << '"';
  }
}

}  // namespace
}  // namespace mgvl::platform::machine
