// The command-access table is rebuilt at every start (every pattern of every entry compiled), and
// every bridge call passes one gate decision. Both are reported with the heap allocations they
// make, counted by replacing the global allocation functions of this program.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "access/command_gate.hpp"
#include "config/command_access_table.hpp"
#include "tessora/deployment.hpp"

namespace {
std::atomic<std::size_t> g_allocations{0};
}  // namespace

// The replaced pair allocates with malloc and frees with free, which GCC cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}  // NOLINT: pairs with the malloc above
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using tessora::CommandAccessTable;

const CommandAccessTable& program_table() {
  static const CommandAccessTable table = [] {
    auto built = tessora::config::build_command_access_table();
    if (!built) std::abort();
    return std::move(built).value();
  }();
  return table;
}

void table_build(benchmark::State& state) {
  std::size_t allocations = 0;
  for (auto _ : state) {
    const std::size_t before = g_allocations.load(std::memory_order_relaxed);
    auto table = tessora::config::build_command_access_table();
    allocations = g_allocations.load(std::memory_order_relaxed) - before;
    if (!table) {
      state.SkipWithError(table.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(table);
    // Only the build happens at start; the table lives until the program ends.
    state.PauseTiming();
    { auto released = std::move(*table); }
    state.ResumeTiming();
  }
  state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(table_build)->Unit(benchmark::kMillisecond);

// The page of the remote application that the gate benchmarks call from.
std::string remote_page() {
  return "https://" + std::string(tessora::deployment::kProductionHost) +
         "/salon/calendar?day=2026-12-14#week";
}

// Times `decide` (one gate decision for the remote page) with the allocations it makes; every
// decision must admit the call.
template <class Decide>
void time_gate_decisions(benchmark::State& state, Decide decide) {
  std::size_t allocations = 0;
  std::size_t admitted = 0;
  for (auto _ : state) {
    const std::size_t before = g_allocations.load(std::memory_order_relaxed);
    auto decided = decide();
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
    admitted += decided.ok() ? 1U : 0U;
    benchmark::DoNotOptimize(decided);
  }
  if (static_cast<benchmark::IterationCount>(admitted) != state.iterations())
    state.SkipWithError("the remote page was refused");
  state.counters["allocations"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

constexpr std::array<std::string_view, 1> kServed{tessora::deployment::kLocalScheme};

// A call from a page of the remote application, as the shell's gate makes it: the caller's origin
// is known for the life of the document, the key and the labels come with each call.
void gate_decision_remote(benchmark::State& state) {
  const CommandAccessTable& table = program_table();
  const std::string page = remote_page();
  tessora::CallerOriginCache origins(kServed);
  (void)origins.decide(table, "window/is_maximized", {"main", "main", page});
  time_gate_decisions(state, [&] {
    return origins.decide(table, "window/is_maximized", {"main", "main", page});
  });
}
BENCHMARK(gate_decision_remote)->Unit(benchmark::kMicrosecond);

// The first call of a new document: its URL text is parsed before the decision.
void gate_decision_remote_new_document(benchmark::State& state) {
  const CommandAccessTable& table = program_table();
  const std::string page = remote_page();
  time_gate_decisions(state, [&] {
    return tessora::decide_command_call(table, "window/is_maximized", {"main", "main", page},
                                        kServed);
  });
}
BENCHMARK(gate_decision_remote_new_document)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
