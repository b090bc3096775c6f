// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>

namespace quarv {

// The four steps of the wizard, by their number.
enum class Step : std::int32_t {
    Intro = 1,        // what the wizard does
    Definitions = 2,  // choice of the definitions file
    DataFile = 3,     // data file, first line, preview
    Review = 4,       // the review list
};

inline constexpr Step kFirstStep = Step::Intro;
inline constexpr Step kLastStep = Step::Review;

enum class NavEvent {
    Next,  // "&Seguinte >" or a double-click on a definitions file, once Run_Defs agreed
    Back,  // "< &Anterior"
};

// The buttons along the bottom of the window whose state the steps set.
enum class WizardButton {
    Anterior,   // "< &Anterior"
    Seguinte,   // "&Seguinte >"
    Continuar,  // "&Continuar"
};

// Which of those buttons work on one step.
struct StepControls {
    bool anteriorEnabled;
    bool seguinteEnabled;
    bool continuarEnabled;
};

// The control states of a step (one row of the table in StepMachine.cpp).
StepControls controlsFor(Step step);

// The step an event leads to; nullopt when it leads nowhere (forward from the
// last step, back from the first).
std::optional<Step> transition(Step from, NavEvent event);

// The step of a number, or nullopt outside 1 to 4.
std::optional<Step> stepFromNumber(std::int32_t number);

}  // namespace quarv
