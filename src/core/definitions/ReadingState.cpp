// SPDX-License-Identifier: MIT
#include "definitions/ReadingState.h"

#include "errors/VbError.h"

namespace quarv {

std::array<std::int32_t, 2>& ReadingState::positions(std::int32_t field) {
    // Row 0 is never handed out. Any field below 1 or above 255, negative values included, raises
    // VbError 9.
    if (field < 1 || field > kMaxPositions) throw VbError(vberr::SubscriptOutOfRange);
    return FieldPositions[static_cast<std::size_t>(field)];
}

const std::array<std::int32_t, 2>& ReadingState::positions(std::int32_t field) const {
    if (field < 1 || field > kMaxPositions) throw VbError(vberr::SubscriptOutOfRange);
    return FieldPositions[static_cast<std::size_t>(field)];
}

}  // namespace quarv
