// Any bytes as a deflate stream, through mgvl-recover's decoder (which its
// check of a gzip file stands on) and through zlib's: where one decodes the
// stream to its end, the other must give the same bytes from the same
// count of stream bytes, and where one finds a fault, so must the other.
// A stream that decodes to more than the limit is refused by ours.

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "recover/Inflate.hpp"

namespace {

using namespace mgvl;
using namespace mgvl::recover;

// A finding names the check it failed.
void require(bool condition, unsigned line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "RecoverInflateFuzzer.cpp:%u: check failed\n", line);
  std::abort();
}

// Kept small, so that streams past it are common.
constexpr std::size_t LIMIT = 1 << 16;

struct ZlibResult {
  bool decoded = false;  // to the end of the last block
  bool tooLong = false;  // more than the limit before its end
  ByteString bytes;
  std::size_t consumed = 0;
};

// zlib on a raw deflate stream (no header, no trailer), with room for one
// byte past the limit.
ZlibResult zlibInflate(ByteView stream) {
  ZlibResult result;
  z_stream z{};
  require(inflateInit2(&z, -MAX_WBITS) == Z_OK);
  result.bytes.resize(LIMIT + 1);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = result.bytes.data();
  z.avail_out = static_cast<uInt>(result.bytes.size());
  const int status = inflate(&z, Z_FINISH);
  const std::size_t made = result.bytes.size() - z.avail_out;
  result.bytes.resize(made);
  result.decoded = status == Z_STREAM_END && made <= LIMIT;
  result.tooLong = made > LIMIT;
  result.consumed = stream.size() - z.avail_in;
  inflateEnd(&z);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteView stream(data, size);
  const std::optional<Inflated> ours = mgvl::recover::inflate(stream, LIMIT);
  const ZlibResult theirs = zlibInflate(stream);
  if (theirs.tooLong) {
    require(!ours);
    return 0;
  }
  require(ours.has_value() == theirs.decoded);
  if (ours) {
    require(ours->bytes.size() <= LIMIT);
    require(ours->bytes == theirs.bytes);
    require(ours->consumed == theirs.consumed);
  }
  return 0;
}
