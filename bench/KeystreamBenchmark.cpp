// Key bytes per second: the plain one-advance-per-byte generator against the
// lanes, both filling the same buffer again and again, and combining by the
// lanes against combining by the table of a long pass, and every pass at
// once by each form of the combined keystream and on each vector unit.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "keystream/CombinedKeystream.hpp"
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

// Every pass at once over a run, as the pass engine combines a run it has
// read: the tables form and the period form, for 1, 3 and 10 pens. The
// offset moves on through 256 MiB, so that the period is made once and
// then met from memory, as a long file meets it.
void BM_CombineEveryPass(benchmark::State& state, mgvl::KeystreamForm form) {
  std::vector<std::uint8_t> buffer(512 << 10, 0x5A);
  std::vector<std::uint32_t> starts;
  for (std::int64_t pen = 0; pen < state.range(0); ++pen) {
    starts.push_back(START_STATE + static_cast<std::uint32_t>(pen) * 7919U);
  }
  mgvl::CombinedKeystream keys(starts, form);
  std::uint64_t offset = 0;
  for (auto _ : state) {
    keys.combine(offset, buffer);
    offset = (offset + buffer.size()) % (std::uint64_t{256} << 20);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(buffer.size()));
}

// Every table at once over a run, on each vector unit: the baseline one
// of every x86-64 processor and the wide one chosen where the processor
// has it. The arguments are the tables and the length of the run.
void BM_CombineTablesOn(benchmark::State& state, mgvl::VectorUnit unit) {
  if (mgvl::unitHere(unit) != unit) {
    state.SkipWithError("this processor has no such vector unit");
    return;
  }
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(state.range(1)), 0x5A);
  std::vector<mgvl::KeystreamTable> tables(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i < tables.size(); ++i) {
    tables[i].build(START_STATE + static_cast<std::uint32_t>(i) * 7919U);
  }
  std::uint64_t offset = 0;
  for (auto _ : state) {
    mgvl::KeystreamTable::combineAll(tables, offset, buffer, unit);
    offset += buffer.size();
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(1));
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
BENCHMARK_CAPTURE(BM_CombineEveryPass, tables, mgvl::KeystreamForm::Tables)->Arg(1)->Arg(3)->Arg(10);
BENCHMARK_CAPTURE(BM_CombineEveryPass, period, mgvl::KeystreamForm::Period)->Arg(3)->Arg(10);
BENCHMARK_CAPTURE(BM_CombineTablesOn, baseline, mgvl::VectorUnit::Baseline)
    ->ArgsProduct({{1, 3, 10}, {64 << 10, 512 << 10}});
BENCHMARK_CAPTURE(BM_CombineTablesOn, wide, mgvl::VectorUnit::Wide)
    ->ArgsProduct({{1, 3, 10}, {64 << 10, 512 << 10}});
BENCHMARK(BM_BuildTable);
