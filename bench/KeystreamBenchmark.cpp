// Key bytes per second: the plain one-advance-per-byte generator against the
// lanes, both filling the same buffer again and again, and combining by the
// lanes against combining by the table of a long pass.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "keystream/KeystreamGenerator.hpp"
#include "keystream/KeystreamTable.hpp"

namespace {

constexpr std::size_t BUFFER_SIZE = 64 * 1024;
constexpr std::uint32_t START_STATE = 0x123456;

void BM_NextKeyByteOneAtATime(benchmark::State& state) {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(state.range(0)));
  mgvl::KeystreamGenerator generator(START_STATE);
  for (auto _ : state) {
    for (std::uint8_t& byte : buffer) {
      byte = generator.nextKeyByte();
    }
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_FillKeyBytes(benchmark::State& state) {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(state.range(0)));
  mgvl::KeystreamGenerator generator(START_STATE);
  for (auto _ : state) {
    generator.fillKeyBytes(buffer);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// Combining the key bytes into data, as a pass over the file does.
void BM_CombineKeyBytes(benchmark::State& state) {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(state.range(0)), 0x5A);
  mgvl::KeystreamGenerator generator(START_STATE);
  for (auto _ : state) {
    generator.combineKeyBytes(buffer);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// Combining by the table, a run at a time through a pass as the pass engine
// does; the offset moves on so that the runs fall all over the table.
void BM_CombineByTable(benchmark::State& state) {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(state.range(0)), 0x5A);
  mgvl::KeystreamTable table;
  table.build(START_STATE);
  std::uint64_t offset = 0;
  for (auto _ : state) {
    table.combine(offset, buffer);
    offset += buffer.size();
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// Making the table, once per long pass.
void BM_BuildTable(benchmark::State& state) {
  mgvl::KeystreamTable table;
  for (auto _ : state) {
    table.build(START_STATE);
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_NextKeyByteOneAtATime)->Arg(BUFFER_SIZE);
// 512 is one block of the file pass; 64 KiB is a long run.
BENCHMARK(BM_FillKeyBytes)->Arg(512)->Arg(BUFFER_SIZE);
// 512 KiB is the run of blocks that a pass moves in one transfer.
BENCHMARK(BM_CombineKeyBytes)->Arg(BUFFER_SIZE)->Arg(512 << 10);
BENCHMARK(BM_CombineByTable)->Arg(BUFFER_SIZE)->Arg(512 << 10);
BENCHMARK(BM_BuildTable);
