#include "command/PassEngine.hpp"

#include <array>

#include "runtime/Console.hpp"
#include "runtime/FileAccess.hpp"
#include "runtime/Runtime.hpp"

namespace mgvl {

namespace {

constexpr std::int16_t FILE_NUMBER = 1;

void printMark(Runtime& runtime, Byte mark) { printText(runtime, ByteView(&mark, 1)); }

// Every byte of the piece becomes the byte exclusive-ORed with the next key
// byte: the keystream runs on across the pieces of a pass.
void combine(KeystreamGenerator& generator, MutableByteView piece) {
  for (Byte& byte : piece) byte ^= generator.nextKeyByte();
}

// One piece: its glyph, then it is read, combined and written back to the
// same place before the next piece is read.
void rewritePiece(Runtime& runtime, KeystreamGenerator& generator, Byte mark,
                  std::int64_t position, MutableByteView piece) {
  printMark(runtime, mark);
  readAt(runtime, FILE_NUMBER, position, piece);
  combine(generator, piece);
  writeAt(runtime, FILE_NUMBER, position, piece);
}

}  // namespace

void runPass(Runtime& runtime, KeystreamGenerator& generator, Pen pen) {
  // The reseed: the pen with its sign flipped seeds the generator, which
  // then stands one advance past the seed.
  generator.draw(-pen);

  // The length is asked twice, once for the blocks and once for the tail.
  const std::int64_t wholeBlocks = fileLength(runtime, FILE_NUMBER) / std::int64_t{BLOCK_SIZE};
  const std::int64_t tailLength = fileLength(runtime, FILE_NUMBER) % std::int64_t{BLOCK_SIZE};

  std::array<Byte, BLOCK_SIZE> block{};
  for (std::int64_t b = 0; b < wholeBlocks; ++b) {
    const Byte mark = b % 2 == 0 ? EVEN_BLOCK_MARK : ODD_BLOCK_MARK;
    rewritePiece(runtime, generator, mark, b * std::int64_t{BLOCK_SIZE} + 1, block);
  }
  if (tailLength > 0) {
    ByteString tail(static_cast<std::size_t>(tailLength));
    rewritePiece(runtime, generator, TAIL_MARK, wholeBlocks * std::int64_t{BLOCK_SIZE} + 1, tail);
  }
}

void runPasses(Runtime& runtime, KeystreamGenerator& generator, const PenList& pens) {
  for (Pen pen : pens) runPass(runtime, generator, pen);
}

}  // namespace mgvl
