// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "OpenWorkbook.h"
#include "errors/VbError.h"

namespace quarv::test {

// Reading `bytes` ends with error 321 whose description holds `fragment`.
inline void expectBadFormat(const std::string& bytes, const std::string& fragment, std::uint32_t columns = 3,
                            const WorkbookLimits& limits = {}) {
    try {
        openWorkbookBytes(bytes, columns, limits);
        ADD_FAILURE() << "no error; expected one about \"" << fragment << "\"";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), vberr::BadFileFormat) << e.description();
        EXPECT_NE(e.description().find(fragment), std::string::npos) << e.description();
    }
}

}  // namespace quarv::test
