// SPDX-License-Identifier: MIT
// The same work through the real window (offscreen): reaching step 4 with a
// million rows painted, and the marking buttons repainting the list.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>

#include <chrono>

#include "BenchData.h"
#include "QtProgress.h"
#include "frmWizard.h"

using namespace quarv;
using quarv::bench::BenchData;

namespace {

using Clock = std::chrono::steady_clock;

// The window's own progress display, noting when the reading ends (terminar).
class MarkedProgress : public Progress {
public:
    // Forwards every call to the window's own QtProgress, so the timing includes the real progress
    // display; end_ points at the owning wizard's readingEnd.
    MarkedProgress(QWidget* owner, Clock::time_point* end) : inner_(owner), end_(end) {}
    void Iniciar(std::int64_t m, std::string_view msg, std::string_view title) override {
        inner_.Iniciar(m, msg, title);
    }
    void setvalor(std::int64_t v) override { inner_.setvalor(v); }
    // The time is taken only after the inner display has finished, so closing that display counts
    // as part of the reading, not of what follows it.
    void terminar() override {
        inner_.terminar();
        *end_ = Clock::now();
    }

private:
    qt::QtProgress inner_;
    Clock::time_point* end_;
};

class MarkedWizard : public qt::frmWizard {
public:
    explicit MarkedWizard(WizardController::Setup setup) : qt::frmWizard(std::move(setup)) {
        // A fresh MarkedProgress is made for each reading, and all of them stamp the same
        // readingEnd of this wizard.
        progressDisplay = [this]() -> std::unique_ptr<Progress> {
            return std::make_unique<MarkedProgress>(this, &readingEnd);
        };
    }
    // Holds the clock's epoch until a reading ends and terminar stamps it.
    Clock::time_point readingEnd;
};

struct Window {
    std::shared_ptr<bench::CountingReceiver> sink = std::make_shared<bench::CountingReceiver>();
    MarkedWizard* form;

    // Builds a wizard ready for the timed step: Command3, the first row of File1, Command3 again,
    // then the data file path in Text1.
    Window() {
        const auto& d = BenchData::get();
        form = new MarkedWizard(WizardController::Setup{sink, 0, "Bench", d.folder, "/"});
        // The destructor deletes the form, so Qt must not delete it on close as well.
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->load();
        form->show();
        click("Command3");
        form->findChild<QListWidget*>(QStringLiteral("File1"))->setCurrentRow(0);
        click("Command3");
        form->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QString::fromStdString(d.dataPath));
        // Handles what setText queued, so none of it lands in the timed part.
        QCoreApplication::processEvents();
    }
    ~Window() { delete form; }
    void click(const char* name) { form->findChild<QPushButton*>(QString::fromLatin1(name))->click(); }
    // Everything pending drawn, as the user would see it.
    void paint() {
        // Queued events run first, then repaint paints at once instead of scheduling a paint.
        QCoreApplication::processEvents();
        form->repaint();
    }
};

void BM_View_Step3ToStep4Painted(benchmark::State& state) {
    for (auto _ : state) {
        // Building the window is left out of the measured time.
        state.PauseTiming();
        Window w;
        state.ResumeTiming();
        w.click("Command3");
        w.paint();
        if (w.form->findChild<QTableView*>(QStringLiteral("ListView1"))->model()->rowCount() != bench::kRows)
            state.SkipWithError("the list does not hold a million rows");
    }
}
BENCHMARK(BM_View_Step3ToStep4Painted)->Unit(benchmark::kMillisecond)->Iterations(3);

// Only what follows the reading: from the end of the reading (the progress
// display's terminar) to step 4 painted with its million rows.
void BM_View_ShowStep4BeyondReading(benchmark::State& state) {
    for (auto _ : state) {
        // No pause is needed here: with manual time only the interval given to SetIterationTime
        // counts.
        Window w;
        w.click("Command3");
        w.paint();
        const auto done = Clock::now();
        // The interval runs from the stamp taken in terminar to the moment the painted step 4 is
        // done.
        state.SetIterationTime(std::chrono::duration<double>(done - w.form->readingEnd).count());
    }
}
BENCHMARK(BM_View_ShowStep4BeyondReading)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_View_MarcarDesmarcarTodosPainted(benchmark::State& state) {
    // One window is reused across all iterations, so each one times a single button click and its
    // repaint.
    Window w;
    w.click("Command3");
    w.paint();
    bool tick = false;
    for (auto _ : state) {
        // Clicks alternate, starting with Command10 because tick begins false.
        w.click(tick ? "Command9" : "Command10");
        tick = !tick;
        w.paint();
    }
}
BENCHMARK(BM_View_MarcarDesmarcarTodosPainted)->Unit(benchmark::kMillisecond);

void BM_View_HandOffEveryOtherUnticked(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Window w;
        w.click("Command3");
        auto& list = w.form->controller().list();
        // Unticks the odd indices; with 4 rows, 1 and 3 are unticked and 0 and 2 stay ticked,
        // leaving 2 = 4 / 2 to hand over.
        for (std::size_t i = 1; i < list.itemCount(); i += 2) list.setChecked(i, false);
        state.ResumeTiming();
        w.click("Command4");
        if (w.sink->received != static_cast<std::size_t>(bench::kRows / 2)) state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_View_HandOffEveryOtherUnticked)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built, since the platform plugin is chosen then; a value already
    // in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
