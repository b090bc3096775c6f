// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "wizard/StepMachine.h"

using namespace quarv;

namespace {

struct TransitionCase {
    Step from;
    NavEvent event;
    std::optional<Step> to;
};

TEST(StepMachine, EveryPairOfStepAndEvent) {
    // The four steps form a line: Next and Back move one step, while Back from Intro and Next from
    // Review have no target, given as std::nullopt.
    const std::vector<TransitionCase> cases = {
        {Step::Intro, NavEvent::Next, Step::Definitions},    {Step::Intro, NavEvent::Back, std::nullopt},
        {Step::Definitions, NavEvent::Next, Step::DataFile}, {Step::Definitions, NavEvent::Back, Step::Intro},
        {Step::DataFile, NavEvent::Next, Step::Review},      {Step::DataFile, NavEvent::Back, Step::Definitions},
        {Step::Review, NavEvent::Next, std::nullopt},        {Step::Review, NavEvent::Back, Step::DataFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << static_cast<int>(c.from) << " event "
                                        << (c.event == NavEvent::Next ? "Next" : "Back"));
        EXPECT_EQ(transition(c.from, c.event), c.to);
    }
}

struct ControlsCase {
    Step step;
    bool anterior, seguinte, continuar;
};

TEST(StepMachine, ControlsOfEachStep) {
    // Anterior is off only on the first step; on the last, Seguinte and Continuar swap, so
    // Continuar is the only way forward there.
    const std::vector<ControlsCase> cases = {
        {Step::Intro, false, true, false},
        {Step::Definitions, true, true, false},
        {Step::DataFile, true, true, false},
        {Step::Review, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << static_cast<int>(c.step));
        const auto got = controlsFor(c.step);
        EXPECT_EQ(got.anteriorEnabled, c.anterior);
        EXPECT_EQ(got.seguinteEnabled, c.seguinte);
        EXPECT_EQ(got.continuarEnabled, c.continuar);
    }
}

TEST(StepMachine, StepNumbers) {
    // Step numbers run from 1 to 4; 0 and 5 fall outside and give no step.
    EXPECT_EQ(stepFromNumber(0), std::nullopt);
    EXPECT_EQ(stepFromNumber(1), Step::Intro);
    EXPECT_EQ(stepFromNumber(4), Step::Review);
    EXPECT_EQ(stepFromNumber(5), std::nullopt);
}

}  // namespace
