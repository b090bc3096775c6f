// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "reading/ChunkedArray.h"

namespace quarv {
namespace {

// Blocks of four elements, so that every step below crosses block edges; a
// std::vector beside it says what the array must hold.
using Small = ChunkedArray<std::uint32_t, 2>;

void expectSame(Small& array, const std::vector<std::uint32_t>& model) {
    ASSERT_EQ(array.size(), model.size());
    for (std::size_t i = 0; i < model.size(); ++i) ASSERT_EQ(array[i], model[i]) << "element " << i;
    if (!model.empty()) {
        EXPECT_EQ(array.back(), model.back());
    }
}

TEST(ChunkedArray, PushTruncateResetAndClearKeepElementsAndTheLastOneInPlace) {
    Small array;
    std::vector<std::uint32_t> model;
    std::uint32_t next = 1;
    const auto push = [&](std::size_t n) {
        for (std::size_t k = 0; k < n; ++k, ++next) {
            array.push_back(next);
            model.push_back(next);
            ASSERT_EQ(array.back(), next);
        }
    };
    const auto truncate = [&](std::size_t n) {
        array.truncate(n);
        model.resize(n);
    };
    push(9);
    expectSame(array, model);
    // Cut at a block edge, inside a block and to nothing; push again each time.
    for (const std::size_t n : {std::size_t{8}, std::size_t{4}, std::size_t{6}, std::size_t{0}, std::size_t{3}}) {
        SCOPED_TRACE(n);
        push(5);
        truncate(n);
        expectSame(array, model);
        push(6);
        expectSame(array, model);
    }
    // Writing through back() changes the last element.
    array.back() = 77;
    model.back() = 77;
    expectSame(array, model);
    // Reset keeps the blocks and refills them from the start.
    array.reset();
    model.clear();
    push(13);
    expectSame(array, model);
    array.clear();
    model.clear();
    push(4);
    expectSame(array, model);
}

}  // namespace
}  // namespace quarv
