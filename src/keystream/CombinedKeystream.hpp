#pragma once

// The key bytes of several passes at once. Every pass reseeds the generator
// from its own pen, so no pass's keystream depends on another's, and a byte
// that n passes combine with n key bytes at its place (exclusive or, one
// after another) ends as the byte combined once with the combination of
// those n key bytes. Combining a run with this keystream is thus every pass
// over the run at once, in any order.
//
// Three forms give the same bytes at a different cost:
//  - lanes: each pass's key bytes are made afresh for each run (short files);
//  - tables: each pass's key bytes come from its period table (a pass of at
//    least one table's worth), one add and one exclusive or per byte and pass;
//  - period: the combination itself, for one period of the generator
//    (16 MiB, of which the first quarter is kept: each later quarter is
//    the one before with the top bit of each byte turned by the bit below
//    it and the two flipped, or not): one exclusive or per byte
//    whatever the number of passes, for files long enough to pay for
//    making it. The period is made from the tables as far as it is first
//    asked for, each piece just before its first use, while the piece is
//    still in the cache.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "keystream/KeystreamGenerator.hpp"
#include "keystream/KeystreamTable.hpp"
#include "keystream/VectorUnit.hpp"

namespace mgvl {

// The period of the whole generator: its 24-bit state runs through every
// value before it repeats, and so do the key bytes of every pass.
inline constexpr std::size_t GENERATOR_PERIOD = std::size_t{1} << 24;

enum class KeystreamForm : std::uint8_t { Lanes, Tables, Period };

// The form that combines `length` bytes from the start of the passes'
// keystreams at the least cost: the period for many passes over a long
// run of bytes, each pass's table once the bytes pay for making it, else
// the lanes, on the vector unit that combines them. Every road that
// combines a file asks here.
KeystreamForm keystreamFormFor(std::uint64_t length, std::size_t passes, VectorUnit unit);

class CombinedKeystream {
 public:
  // The passes, each given by the state its first key byte is one advance
  // away from (the generator's state after the reseed), combined on the
  // vector unit given.
  CombinedKeystream(std::span<const std::uint32_t> starts, KeystreamForm form,
                    VectorUnit unit = widestVectorUnit());

  // Combines (exclusive or) each byte with the key bytes of every pass at
  // its place: bytes[0] with key byte `offset` of each pass, and so on.
  void combine(std::uint64_t offset, std::span<std::uint8_t> bytes);

  // The first pass leaves the combination: from now on it holds the later
  // passes only. Combining a run that had every pass then leaves the first
  // pass alone on it.
  void leaveOutFirstPass();

  std::size_t passCount() const { return starts_.size(); }
  KeystreamForm form() const { return form_; }

  // The memory of the period form, untouched until the period is first
  // asked for, on a 2 MiB boundary, where a system can give it large
  // pages; nothing for the other forms.
  std::span<std::uint8_t> periodMemory() const;

 private:
  void buildPeriodUpTo(std::size_t end);

  KeystreamForm form_;
  VectorUnit unit_;
  std::vector<std::uint32_t> starts_;
  // One per pass: the tables form's key bytes, and what the period is made
  // from until it is whole.
  std::vector<KeystreamTable> tables_;
  struct ReleasePeriod {
    void operator()(std::uint8_t* period) const;
  };
  // The period form: its first quarter, GENERATOR_PERIOD / 4 bytes.
  std::unique_ptr<std::uint8_t[], ReleasePeriod> period_;
  // What the combination's bytes half a period on are exclusive-ORed
  // with: 0x80 for an odd number of passes, else 0.
  std::uint8_t halfFlip_ = 0;
  std::size_t periodMade_ = 0;              // bytes 0 to periodMade_ - 1 of it
};

}  // namespace mgvl
