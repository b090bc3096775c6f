// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarv {

// The four steps of the wizard; the value is the step number the frames are named after.
enum class Step : std::int32_t {
    Intro = 1,        // Passo1: what the wizard does
    Definitions = 2,  // Passo2: choice of the definitions file
    DataFile = 3,     // Passo3: data file, first line, preview
    Review = 4,       // Passo4: the review list
};

inline constexpr Step kFirstStep = Step::Intro;
inline constexpr Step kLastStep = Step::Review;

enum class NavEvent {
    Next,  // "&Seguinte >" or a double-click on a definitions file, once Run_Defs agreed
    Back,  // "< &Anterior"
};

// What the window shows on one step.
struct StepControls {
    std::string_view frame;  // the one step frame visible
    bool anteriorEnabled;    // Command2
    bool seguinteEnabled;    // Command3
    bool continuarEnabled;   // Command4
};

// The control states of a step (one row of the table in StepMachine.cpp).
StepControls controlsFor(Step step);

// The step an event leads to; nullopt when it leads nowhere (forward from the
// last step, back from the first).
std::optional<Step> transition(Step from, NavEvent event);

// The step of a number, or nullopt outside 1 to 4.
std::optional<Step> stepFromNumber(std::int32_t number);

}  // namespace quarv
