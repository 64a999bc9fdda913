// A file of a few hundred megabytes, rewritten and restored by the real
// program: every block and the tail come back byte for byte.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "support/ProgramRunner.hpp"

namespace mgvl::testing {
namespace {

// With 300 blocks and the tail, the file is 300 * 1048576 + 333 = 314573133 bytes long.
constexpr std::size_t CHUNK = 1 << 20;
constexpr std::size_t CHUNKS = 300;
constexpr std::size_t TAIL = 333;  // not a whole block

std::vector<char> chunkContents(std::size_t index) {
  std::vector<char> bytes(CHUNK);
  // The cast keeps the low eight bits of the shifted product: byte 1 is 0xB1 in block 0 and 0x9B
  // in block 4. Blocks 24 apart are alike.
  for (std::size_t i = 0; i < CHUNK; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> (index % 24));
  return bytes;
}

// FNV-1a over the whole file, and its length.
std::pair<std::uint64_t, std::uintmax_t> fingerprint(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::vector<char> buffer(CHUNK);
  std::uint64_t hash = 14695981039346656037ull;
  // The read of the tail fails for want of a full buffer but leaves gcount at 333, so those bytes
  // are still hashed. The next read gets nothing and ends the loop.
  while (stream.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) ||
         stream.gcount() > 0) {
    for (std::streamsize i = 0; i < stream.gcount(); ++i) {
      // Without the cast, a negative char would be sign-extended and flip the upper bits of the
      // hash too.
      hash = (hash ^ static_cast<unsigned char>(buffer[static_cast<std::size_t>(i)])) *
             1099511628211ull;
    }
  }
  return {hash, std::filesystem::file_size(file)};
}

TEST(LargeFile, RewrittenTwiceComesBackByteForByte) {
  TemporaryFolder folder;
  const auto file = folder.path() / "archive.img";
  constexpr std::uintmax_t NEEDED = (CHUNKS + 64) * CHUNK;
  if (std::filesystem::space(folder.path()).available < NEEDED) {
    GTEST_SKIP() << "not enough free space for the large file in " << folder.path();
  }
  {
    // The inner scope closes the stream, so that every byte is written out before the file is
    // fingerprinted.
    std::ofstream stream(file, std::ios::binary);
    for (std::size_t index = 0; index < CHUNKS; ++index) {
      const auto bytes = chunkContents(index);
      stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    stream.write("tail of the archive", 19);
    stream.write(std::vector<char>(TAIL - 19, 'x').data(), TAIL - 19);
  }
  const auto original = fingerprint(file);

  ProgramOptions options;
  options.workingDirectory = folder.path();
  const ProgramRun first = runProgram({"archive.img", "31337", "0.5", "&H7FFF"}, options);
  ASSERT_EQ(first.exitCode, 0) << first.text().substr(0, 200);
  const auto scrambled = fingerprint(file);
  EXPECT_NE(scrambled.first, original.first);
  EXPECT_EQ(scrambled.second, original.second);

  // The same three values in another order, and the name in capitals, must still undo the first
  // run.
  const ProgramRun second = runProgram({"ARCHIVE.IMG", "&H7FFF", "31337", "0.5"}, options);
  ASSERT_EQ(second.exitCode, 0);
  EXPECT_EQ(fingerprint(file), original);
}

}  // namespace
}  // namespace mgvl::testing
