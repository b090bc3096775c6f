// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "OpenWorkbook.h"
#include "errors/VbError.h"

namespace quarv::test {

// Reading `bytes` ends with error 321 whose description holds `fragment`
// and, when `userFragment` is given, whose text for the user is Portuguese
// throughout and holds `userFragment`.
inline void expectBadFormat(const std::string& bytes, const std::string& fragment, std::uint32_t columns = 3,
                            const WorkbookLimits& limits = {}, const std::string& userFragment = {}) {
    try {
        openWorkbookBytes(bytes, columns, limits);
        ADD_FAILURE() << "no error; expected one about \"" << fragment << "\"";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), vberr::BadFileFormat) << e.description();
        EXPECT_NE(e.description().find(fragment), std::string::npos) << e.description();
        if (userFragment.empty()) return;
        const std::string shown = userMessage(e);
        EXPECT_EQ(shown.rfind(userDescription(vberr::BadFileFormat) + ": ", 0), 0u) << shown;
        EXPECT_NE(shown.find(userFragment), std::string::npos) << shown;
        EXPECT_EQ(shown.find(e.description()), std::string::npos) << shown;
    }
}

// The same, for a refusal the user is told of in Portuguese.
inline void expectRefusalToldInPortuguese(const std::string& bytes, const std::string& fragment,
                                          const std::string& userFragment) {
    expectBadFormat(bytes, fragment, 3, {}, userFragment);
}

}  // namespace quarv::test
