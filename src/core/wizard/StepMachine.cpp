// SPDX-License-Identifier: MIT
#include "wizard/StepMachine.h"

#include <array>

namespace quarv {

namespace {

// One row per step: which of the three buttons work, and the steps Next and Back lead to, nullopt
// where the event leads nowhere.
struct Row {
    Step step;
    StepControls controls;
    std::optional<Step> next;
    std::optional<Step> back;
};

// clang-format off
constexpr std::array<Row, 4> kTable{{
    //  step               Anterior Seguinte Continuar  next               back
    {Step::Intro,       {false,   true,    false},   Step::Definitions, std::nullopt},
    {Step::Definitions, {true,    true,    false},   Step::DataFile,    Step::Intro},
    {Step::DataFile,    {true,    true,    false},   Step::Review,      Step::Definitions},
    {Step::Review,      {true,    false,   true},    std::nullopt,      Step::DataFile},
}};
// clang-format on

const Row& rowOf(Step step) { return kTable[static_cast<std::size_t>(step) - 1]; }

}  // namespace

// Rows are found by position, the step's number minus one, so kTable must stay in the enum's
// order: Step::DataFile (3) reads kTable[2].
StepControls controlsFor(Step step) { return rowOf(step).controls; }

std::optional<Step> transition(Step from, NavEvent event) {
    const Row& row = rowOf(from);
    return event == NavEvent::Next ? row.next : row.back;
}

// The cast happens only after the range check, so rowOf never gets a step outside the table from
// here; 0 or 5 give nullopt.
std::optional<Step> stepFromNumber(std::int32_t number) {
    if (number < 1 || number > 4) return std::nullopt;
    return static_cast<Step>(number);
}

}  // namespace quarv
