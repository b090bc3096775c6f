// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "errors/VbError.h"

namespace quarv::test {

// The error a call raised: its number (0 when none), its description and the
// text the user is shown for it.
struct RaisedError {
    std::int32_t number = 0;
    std::string description;
    std::string shown;
    bool operator==(const RaisedError&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const RaisedError& e) {
    return out << e.number << " \"" << e.description << "\" shown as \"" << e.shown << "\"";
}

// Runs `call` and returns the VbError it raises, or a number of 0.
template <typename F>
RaisedError errorOf(F&& call) {
    try {
        call();
    } catch (const VbError& e) {
        return {e.number(), e.description(), userMessage(e)};
    }
    return {};
}

}  // namespace quarv::test
