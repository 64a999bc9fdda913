// Another program changes the file while the real program works on it (it
// takes no lock), and SIGKILL stops the real program: each run is held at a
// known point of its first pass, its output pipe full, while the change or
// the signal is made, and then let go.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "keystream/KeystreamGenerator.hpp"
#include "support/ProcessWatch.hpp"
#include "support/ProgramRunner.hpp"

namespace mgvl::testing {
namespace {

namespace fs = std::filesystem;

// The run's gathered output is first written after 64 KiB of it, about
// 31 MiB into the first pass of a file of this size: the program is held
// there with every stretch before that point done, the rest untouched.
constexpr std::size_t LARGE_FILE = 40u << 20;
constexpr std::size_t HALF_OF_IT = LARGE_FILE / 2;  // below the point where it is held
constexpr std::size_t APPENDED = 1u << 20;

const std::vector<std::string> ONE_PEN = {"7"};
const std::vector<std::string> THREE_PENS = {"7", "8", "9.5"};
// Ten pens on a file this long take their keystream from the combined
// period of the generator; fewer pens, or a shorter file, from each pen's
// table.
const std::vector<std::string> TEN_PENS = {"7", "8", "9.5", "1", "2", "3", "4", "5", "6", "10"};
constexpr std::size_t PERIOD_FILE = 96u << 20;

ByteString fileContents(std::size_t size, unsigned seed = 131) {
  ByteString bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<Byte>((i * seed) ^ (i >> 9));
  return bytes;
}

// The bytes after a pass of each pen, the key bytes made by the generator's
// own lanes (a road the pass engine does not take for files this long).
ByteString afterPens(ByteString bytes, const std::vector<float>& pens) {
  for (float pen : pens) {
    KeystreamGenerator generator;
    generator.draw(-pen);
    generator.combineKeyBytes(bytes);
  }
  return bytes;
}

std::vector<float> pensOf(const std::vector<std::string>& words) {
  std::vector<float> pens;
  for (const std::string& word : words) pens.push_back(std::stof(word));
  return pens;
}

ByteString firstBytes(const ByteString& bytes, std::size_t count) {
  return ByteString(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

struct HeldRun {
  ByteString output;
  int status = 0;

  std::string text() const { return std::string(output.begin(), output.end()); }
  bool reportedAChange() const {
    return WIFEXITED(status) && WEXITSTATUS(status) == 2 &&
           text().find("\r\nPath/File access error in module MGVL") != std::string::npos;
  }
};

class ChangedFileTest : public ::testing::Test {
 protected:
  // mgvl data.bin with the pens, held in its first pass while `change`
  // runs, then let go to its end.
  HeldRun runChangedWhileHeld(const std::vector<std::string>& pens,
                              const std::function<void()>& change) {
    StalledOutput output(folder.path() / ("out-" + std::to_string(++runs_)));
    std::vector<std::string> arguments = {"data.bin"};
    arguments.insert(arguments.end(), pens.begin(), pens.end());
    const pid_t child = startProgram(folder.path(), arguments, output.openForWriting());
    HeldRun run;
    EXPECT_TRUE(output.waitUntilFull());
    change();
    run.output = output.drain();
    run.status = waitForStatus(child);
    return run;
  }

  fs::path data() const { return folder.path() / "data.bin"; }

  TemporaryFolder folder;
  const ByteString original = fileContents(LARGE_FILE);
  int runs_ = 0;
};

// Cut short under the run, the file is never grown back: the next read
// finds less than the pass measured, and the run ends there with "Path/File
// access error", exit code 2. What is left of the file holds every pen.
TEST_F(ChangedFileTest, FileCutShortIsReportedAndNotGrownBack) {
  for (const auto& pens : {ONE_PEN, THREE_PENS}) {
    for (std::size_t cutTo : {std::size_t{0}, HALF_OF_IT}) {
      const std::string where = std::to_string(pens.size()) + " pens, cut to " +
                                std::to_string(cutTo);
      folder.write("data.bin", original);
      const HeldRun run = runChangedWhileHeld(pens, [&] { fs::resize_file(data(), cutTo); });
      EXPECT_TRUE(run.reportedAChange()) << where << ": " << run.status;
      ASSERT_EQ(fs::file_size(data()), cutTo) << where;
      EXPECT_TRUE(folder.read("data.bin") == afterPens(firstBytes(original, cutTo), pensOf(pens)))
          << where;
    }
  }
}

// Made longer under the run: found where the next pass would start, or
// before the close with one pen. The file's own length holds every pen;
// the bytes added are as the other program wrote them.
TEST_F(ChangedFileTest, FileMadeLongerIsReportedWithTheAddedBytesUntouched) {
  const ByteString added = fileContents(APPENDED, 77);
  const struct {
    std::vector<std::string> pens;
    std::size_t size;
  } runs[] = {{ONE_PEN, LARGE_FILE}, {THREE_PENS, LARGE_FILE}, {TEN_PENS, PERIOD_FILE}};
  for (const auto& [pens, size] : runs) {
    const std::string where = std::to_string(pens.size()) + " pens";
    const ByteString contents = fileContents(size);
    folder.write("data.bin", contents);
    const HeldRun run = runChangedWhileHeld(pens, [&] {
      // Written onto the end of the same file, as >> does.
      std::FILE* file = std::fopen(data().c_str(), "ab");
      ASSERT_NE(file, nullptr);
      std::fwrite(added.data(), 1, added.size(), file);
      std::fclose(file);
    });
    EXPECT_TRUE(run.reportedAChange()) << where << ": " << run.status;
    ByteString expected = afterPens(contents, pensOf(pens));
    expected.insert(expected.end(), added.begin(), added.end());
    EXPECT_TRUE(folder.read("data.bin") == expected) << where;
    // The glyphs of the first pass are all there, and no more.
    EXPECT_EQ(std::ranges::count_if(run.output, [](Byte b) { return b == 24 || b == 25; }),
              static_cast<std::ptrdiff_t>(size / 512))
        << where;
  }
}

// Another file renamed over the name under the run: the file rewritten is
// not the user's any more, and the run ends with the report instead of
// success. The file now under the name is left as it was put there; the
// one rewritten, kept under a second name, holds every pen.
TEST_F(ChangedFileTest, FileReplacedUnderItsNameIsReported) {
  const ByteString replacement = fileContents(LARGE_FILE, 29);
  for (const auto& pens : {ONE_PEN, THREE_PENS}) {
    const std::string where = std::to_string(pens.size()) + " pens";
    folder.write("data.bin", original);
    fs::remove(folder.path() / "kept.bin");
    fs::create_hard_link(data(), folder.path() / "kept.bin");
    folder.write("other.bin", replacement);
    const HeldRun run = runChangedWhileHeld(
        pens, [&] { fs::rename(folder.path() / "other.bin", data()); });
    EXPECT_TRUE(run.reportedAChange()) << where << ": " << run.status;
    EXPECT_TRUE(folder.read("data.bin") == replacement) << where;
    EXPECT_TRUE(folder.read("kept.bin") == afterPens(original, pensOf(pens))) << where;
  }
}

// SIGKILL in the middle of the run: every pen goes through each stretch at
// once, so each 512-byte block holds every pen or none, the done ones all
// before the others.
TEST_F(ChangedFileTest, SigkillLeavesEveryBlockWithEveryPenOrNone) {
  const struct {
    std::vector<std::string> pens;
    std::size_t size;
  } runs[] = {{THREE_PENS, LARGE_FILE}, {TEN_PENS, PERIOD_FILE}};
  for (const auto& [pens, size] : runs) {
    const std::string where = std::to_string(pens.size()) + " pens";
    const ByteString contents = fileContents(size);
    folder.write("data.bin", contents);
    const ByteString done = afterPens(contents, pensOf(pens));
    StalledOutput output(folder.path() / ("out-" + std::to_string(++runs_)));
    std::vector<std::string> arguments = {"data.bin"};
    arguments.insert(arguments.end(), pens.begin(), pens.end());
    const pid_t child = startProgram(folder.path(), arguments, output.openForWriting());
    ASSERT_TRUE(output.waitUntilFull()) << where;
    ::kill(child, SIGKILL);
    const int status = waitForStatus(child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << where << ": " << status;
    const ByteString left = folder.read("data.bin");
    ASSERT_EQ(left.size(), contents.size()) << where;
    std::size_t doneBlocks = 0;
    bool untouchedSeen = false;
    for (std::size_t at = 0; at < left.size(); at += 512) {
      const auto block = [at](const ByteString& bytes) { return ByteView(bytes).subspan(at, 512); };
      const bool isDone = std::ranges::equal(block(left), block(done));
      const bool isUntouched = std::ranges::equal(block(left), block(contents));
      ASSERT_TRUE(isDone || isUntouched) << where << ", block " << at / 512;
      ASSERT_FALSE(isDone && untouchedSeen) << where << ", block " << at / 512;
      untouchedSeen = untouchedSeen || isUntouched;
      if (isDone) ++doneBlocks;
    }
    // Held about 31 MiB in, with the stretches before that point done.
    EXPECT_GT(doneBlocks * 512, HALF_OF_IT) << where;
    EXPECT_LT(doneBlocks * 512, LARGE_FILE) << where;
  }
}

}  // namespace
}  // namespace mgvl::testing
