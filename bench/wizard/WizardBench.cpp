// SPDX-License-Identifier: MIT
// The wizard's work on a million-row list, without a window.
#include <benchmark/benchmark.h>

#include "BenchData.h"
#include "FakeView.h"
#include "reading/ReadingDriver.h"
#include "wizard/WizardController.h"

using namespace quarv;
using quarv::bench::BenchData;

namespace {

struct Wizard {
    test::FakeView view;
    std::shared_ptr<bench::CountingReceiver> sink = std::make_shared<bench::CountingReceiver>();
    // Created in the constructor because it needs the view and sink members, which are declared
    // and therefore built before it.
    std::unique_ptr<WizardController> controller;

    // A wizard on step 3 with the data file typed in.
    Wizard() {
        // The data files are made only on the first call, through the function-local static, so
        // building many Wizards does not rewrite a million lines.
        const auto& d = BenchData::get();
        controller = std::make_unique<WizardController>(view, WizardController::Setup{sink, 0, "Bench", d.folder, "/"});
        controller->Form_Load();
        controller->Command3_Click();
        view.selectedName = d.definitions;
        controller->Command3_Click();
        view.data = d.dataPath;
    }
    void toStep4() {
        // One more Command3_Click runs the reading. Anything but exactly kRows list items throws,
        // so a broken reading cannot pass as a fast one.
        controller->Command3_Click();
        if (controller->list().itemCount() != static_cast<std::size_t>(bench::kRows))
            throw std::runtime_error("the reading did not give a million rows");
    }
};

// The reading alone (Run_Lista), the reference for the step-4 figure.
void BM_ReadingOnly(benchmark::State& state) {
    const auto& d = BenchData::get();
    ReadingState reading;
    test::FakeView view;
    const ReadingServices services{.dialogs = view};
    for (auto _ : state) {
        // A fresh record set pointer and list each iteration, so no reading adds to the previous
        // one.
        std::shared_ptr<RecordSet> rs;
        ReviewList list;
        Run_Lista(reading, d.folder + "/" + d.definitions, d.definitions, d.dataPath, "1", services, rs, list);
        benchmark::DoNotOptimize(list.itemCount());
    }
}
BENCHMARK(BM_ReadingOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// "&Seguinte >" on step 3: the reading plus moving to step 4.
void BM_Step3ToStep4(benchmark::State& state) {
    for (auto _ : state) {
        // Building the wizard is untimed, so only the step-3 click that reads and moves on is
        // measured.
        state.PauseTiming();
        Wizard w;
        state.ResumeTiming();
        w.toStep4();
        benchmark::DoNotOptimize(w.controller->CurrentStep());
    }
}
BENCHMARK(BM_Step3ToStep4)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MarcarDesmarcarTodos(benchmark::State& state) {
    Wizard w;
    w.toStep4();
    bool tick = false;
    // The loop alternates: the first iteration calls Command10_Click and the next Command9_Click,
    // so each pair of iterations runs both over the million rows.
    for (auto _ : state) {
        if (tick) w.controller->Command9_Click();
        else w.controller->Command10_Click();
        tick = !tick;
        benchmark::DoNotOptimize(w.controller->list().itemCount());
    }
}
BENCHMARK(BM_MarcarDesmarcarTodos)->Unit(benchmark::kMillisecond);

void BM_SearchWithoutMatch(benchmark::State& state) {
    Wizard w;
    w.toStep4();
    for (auto _ : state) {
        // Set again before every search. The empty hits check after the click confirms the whole
        // list was searched with nothing found.
        w.view.typed = {"não existe"};
        w.controller->Command11_Click();
        if (!w.view.hits.empty()) state.SkipWithError("found a row that should not match");
    }
    // Items are the cells searched: kRows times kColumns per iteration, 8 million.
    state.SetItemsProcessed(state.iterations() * bench::kRows * bench::kColumns);
}
BENCHMARK(BM_SearchWithoutMatch)->Unit(benchmark::kMillisecond);

void BM_HandOffEveryOtherUnticked(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Wizard w;
        w.toStep4();
        // Unticks the odd indices 1, 3, 5 and so on, leaving 500000 ticked rows. The check after
        // the hand-off expects exactly that count.
        for (std::size_t i = 1; i < w.controller->list().itemCount(); i += 2) w.controller->list().setChecked(i, false);
        state.ResumeTiming();
        w.controller->Command4_Click();
        if (w.sink->received != static_cast<std::size_t>(bench::kRows / 2)) state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_HandOffEveryOtherUnticked)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
