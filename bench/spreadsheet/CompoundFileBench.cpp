// SPDX-License-Identifier: MIT
// Opening the .xls container when its directory is large: balanced trees of
// 10,000 to 40,000 root entries, 50,000 nested storages and 50,000 chained
// siblings; each opens the file, finds "Workbook" and reads it.
#include <benchmark/benchmark.h>

#include <string>

#include "CompoundFile.h"
#include "CompoundFileWriter.h"

namespace {

const std::string kWorkbook(20000, 'w');

void openAndRead(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        const quarv::sheet::CompoundFile file(bytes);
        const auto* book = file.findRootEntry("Workbook");
        if (book == nullptr) {
            state.SkipWithError("no Workbook stream");
            break;
        }
        benchmark::DoNotOptimize(file.readStream(*book, 1u << 20));
    }
    state.counters["entries"] = static_cast<double>(state.range(0));
}

void BM_BalancedDirectory(benchmark::State& state) {
    openAndRead(state, quarv::test::balancedDirectory(kWorkbook, static_cast<std::size_t>(state.range(0))).bytes);
}
BENCHMARK(BM_BalancedDirectory)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_DeepDirectory(benchmark::State& state) {
    openAndRead(state, quarv::test::deepDirectory(kWorkbook, static_cast<std::size_t>(state.range(0))).bytes);
}
BENCHMARK(BM_DeepDirectory)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_SiblingChain(benchmark::State& state) {
    openAndRead(state, quarv::test::siblingChain(kWorkbook, static_cast<std::size_t>(state.range(0))).bytes);
}
BENCHMARK(BM_SiblingChain)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
