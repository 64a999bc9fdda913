// The kinds of today, on files their own tools made: each passes its
// kind's check by the structure it carries, as the program samples it (its
// first and last 64 KiB); its header over random bytes, and the file with
// a checked part broken, are not of the kind; and scrambled by the real
// mgvl with a pen, the real mgvl-recover finds it with no hint.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "recover/KindFixtures.hpp"
#include "recover/RecoverRunner.hpp"
#include "recover/RecoverSearch.hpp"
#include "recover/Signatures.hpp"
#include "recover/ToolMadeFiles.hpp"

namespace mgvl::testing {
namespace {

using recover::FileSample;
using recover::judge;
using recover::Judgement;

// The file the tool makes, or a skip (a failure under CI) without the tool.
#define MAKE_OR_SKIP(bytes, folder, name)                                                  \
  const std::optional<ByteString> bytes = makeWithTool(folder, toolMade(name));            \
  if (!bytes) {                                                                            \
    if (std::getenv("CI") != nullptr) FAIL() << "no tool to make " << name;               \
    GTEST_SKIP() << "no tool to make " << name;                                           \
  }

const ToolMadeFile& toolMade(const std::string& name) {
  for (const ToolMadeFile& file : toolMadeFiles()) {
    if (file.name == name) return file;
  }
  throw std::logic_error("no tool-made file " + name);
}

// The file as mgvl-recover samples it from the disk.
Judgement judgeAsSampled(const TemporaryFolder& folder, const std::string& name, const ByteString& bytes,
                         const std::string& kind) {
  folder.write("SAMPLED", bytes);
  const recover::Assumption assumption = kindAssumption(kind);
  std::vector<std::uint64_t> offsets;
  for (const recover::KnownByte& known : assumption.known) offsets.push_back(known.offset);
  const Judgement judgement = judge(assumption, FileSample::read(folder.path() / "SAMPLED", offsets));
  std::filesystem::remove(folder.path() / "SAMPLED");
  (void)name;
  return judgement;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string all;
  for (const std::string& part : parts) all += (all.empty() ? "" : ", ") + part;
  return all;
}

struct RealCase {
  std::string name;
  double leastStructureBits;
  std::string confirmed;  // what the report names, in part
};

TEST(TodaysKindsTest, RealFilesPassByTheirStructure) {
  const RealCase cases[] = {
      {"IMAGE.PNG", 96 + 3 * 32, "the CRC-32 of 3 chunks, the end chunk"},
      {"MINUTES.PDF", 250, "the end mark and startxref, the cross-reference table, the trailer"},
      {"HELLO", 100, "its section table, the header of its section names, their table"},
      // Its section table lies in the last 64 KiB of 800 KB.
      {"HELLO.STATIC", 100, "its section table"},
      {"CLUB.DB", 32, "the page count, against the file's length"},
      // Of 760 KB, the tables that the first and last 64 KiB hold.
      {"SANS.TTF", 5 * 32, "the checksums of"},
      {"REPORT.DOC", 200, "its allocation table's mark of itself, its root directory entry"},
      // 400 KB: the stream decoded through the first 64 KiB.
      {"LEDGER.GZ", 40, "its deflate stream, decoded through the first 64 KiB"},
  };
  TemporaryFolder folder;
  for (const RealCase& c : cases) {
    MAKE_OR_SKIP(bytes, folder, c.name);
    const Judgement judgement = judgeAsSampled(folder, c.name, *bytes, toolMade(c.name).kind);
    EXPECT_TRUE(judgement.holds) << c.name;
    EXPECT_GE(judgement.structureBits, c.leastStructureBits) << c.name << ": " << joined(judgement.confirmed);
    EXPECT_NE(joined(judgement.confirmed).find(c.confirmed), std::string::npos) << c.name << ": " << joined(judgement.confirmed);
  }
}

// What a wrong keystream that met the header by chance would leave, or a
// decoy: the real header, random bytes after it. And the real file with
// one byte of a checked part changed.
struct BrokenCase {
  std::string name;
  std::size_t headerLength;
  std::size_t changedAt;  // inside a part the check reads
};

TEST(TodaysKindsTest, AHeaderAloneOrABrokenPartIsNotOfTheKind) {
  const BrokenCase cases[] = {
      {"IMAGE.PNG", 33, 33 + 12 + 30},   // in the text chunk, after the image header
      {"MINUTES.PDF", 9, 0},             // (the offset after startxref, found below)
      {"HELLO", 64, 0},                  // (the section table's first entry, found below)
      {"CLUB.DB", 100, 31},              // the page count's last byte
      {"SANS.TTF", 12 + 16 * 20, 12 + 16 * 20 + 100},  // in the first table
      {"REPORT.DOC", 512, 0},            // (the root entry's name, found below)
      {"LEDGER.GZ", 10, 20},             // in the first block's codes
  };
  TemporaryFolder folder;
  for (const BrokenCase& c : cases) {
    MAKE_OR_SKIP(bytes, folder, c.name);
    const std::string& kind = toolMade(c.name).kind;
    for (unsigned seed = 1; seed <= 5; ++seed) {
      ByteString decoy = randomBytes(bytes->size(), seed);
      std::copy(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(c.headerLength), decoy.begin());
      const Judgement judgement = judgeAsSampled(folder, c.name, decoy, kind);
      EXPECT_FALSE(judgement.holds) << c.name << " seed " << seed << ": " << joined(judgement.confirmed);
    }
    std::size_t at = c.changedAt;
    const std::string text(bytes->begin(), bytes->end());
    if (c.name == "MINUTES.PDF") at = text.rfind("startxref") + 10;  // its first digit: past the end
    if (c.name == "HELLO") at = static_cast<std::size_t>((*bytes)[40] | (*bytes)[41] << 8 | (*bytes)[42] << 16) + 5;
    if (c.name == "REPORT.DOC") at = text.find(std::string("R\0o\0o\0t", 7)) + 2;
    ByteString broken = *bytes;
    broken[at] ^= 0x01;
    const Judgement judgement = judgeAsSampled(folder, c.name, broken, kind);
    EXPECT_FALSE(judgement.holds) << c.name << " changed at " << at << ": " << joined(judgement.confirmed);
  }
  // A program's header that says it has no sections leaves nothing to
  // check beyond itself: no program.
  MAKE_OR_SKIP(program, folder, std::string("HELLO"));
  ByteString sectionless = randomBytes(program->size(), 9);
  std::copy(program->begin(), program->begin() + 64, sectionless.begin());
  sectionless[60] = sectionless[61] = sectionless[62] = sectionless[63] = 0;  // no sections, names at 0
  EXPECT_FALSE(judgeAsSampled(folder, "HELLO", sectionless, "an ELF program or library").holds);
}

// Scrambled with an arbitrary pen by the real mgvl, found with no hint and
// restored by the real mgvl. A PDF of plain text may be taken for a text:
// its pen is the same.
TEST(TodaysKindsTest, ScrambledFilesAreFoundWithNoHint) {
  std::mt19937 random(2027);
  TemporaryFolder folder;
  ProgramOptions options;
  options.workingDirectory = folder.path();
  for (const ToolMadeFile& file : toolMadeFiles()) {
    MAKE_OR_SKIP(original, folder, file.name);
    const std::string pen = std::to_string(random() % 100000) + "." + std::to_string(random() % 100);
    ASSERT_EQ(runProgram({file.name, pen}, options).exitCode, 0);
    const RecoverRun run = runRecover(folder.path(), {file.name});
    ASSERT_EQ(run.exitCode, 0) << file.name << " pen " << pen << "\n" << run.out << run.err;
    const bool named = run.out.find("Assumed: the original is " + file.kind + ".\n") != std::string::npos;
    const bool asText = file.name == "MINUTES.PDF" && run.out.find("Assumed: the original is a text.\n") != std::string::npos;
    EXPECT_TRUE(named || asText) << file.name << "\n" << run.out;
    const auto commands = restoreCommands(run.out);
    ASSERT_EQ(commands.size(), 1U) << run.out;
    ASSERT_EQ(runProgram(commands.front(), options).exitCode, 0);
    EXPECT_EQ(folder.read(file.name), *original) << file.name << " pen " << pen << "\n" << run.out;
  }
}

// Texts of today in UTF-8, in scripts beyond Latin: found with no hint,
// restored, and their start shown as written.
TEST(TodaysKindsTest, Utf8TextsOfAnyScriptAreFound) {
  struct Case {
    std::string name;
    std::string text;
    std::string pen;
    std::string shown;
  };
  std::string japanese, chinese;
  for (int line = 1; line <= 4; ++line) {
    japanese += "第" + std::to_string(line) + "条　会議の記録は、すべて確認され、正しいと認められた。\n";
    chinese += "第" + std::to_string(line) + "条：会议记录已经全部核对，确认无误。\n";
  }
  const Case cases[] = {
      {"KIROKU.TXT", japanese, "3141.5", "第1条　会議の記録は、すべて確認され、正しい"},
      {"JILU.TXT", chinese, "27182", "第1条：会议记录已经全部核对，确认无误。"},
  };
  TemporaryFolder folder;
  ProgramOptions options;
  options.workingDirectory = folder.path();
  for (const Case& c : cases) {
    const ByteString original(c.text.begin(), c.text.end());
    folder.write(c.name, original);
    ASSERT_EQ(runProgram({c.name, c.pen}, options).exitCode, 0);
    const RecoverRun run = runRecover(folder.path(), {c.name});
    ASSERT_EQ(run.exitCode, 0) << c.name << "\n" << run.out << run.err;
    EXPECT_NE(run.out.find("Assumed: the original is a text.\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Restored start: " + c.shown + "\n"), std::string::npos) << run.out;
    const auto commands = restoreCommands(run.out);
    ASSERT_EQ(commands.size(), 1U) << run.out;
    ASSERT_EQ(runProgram(commands.front(), options).exitCode, 0);
    EXPECT_EQ(folder.read(c.name), original) << run.out;
  }
}

}  // namespace
}  // namespace mgvl::testing
