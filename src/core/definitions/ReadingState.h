// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quarv {

// What a definitions file told the wizard, kept for the life of one wizard and
// not cleared between readings: a file that lacks a key leaves the value of the
// file read before it. The fields of a reading are its record set's.
struct ReadingState {
    static constexpr std::int32_t kMaxPositions = 255;

    std::string DataFormat;  // last "Formato=" value read
    std::string Delimiter;   // last "SpecialCharSeparatedValue=" value read
    // Rows 1 to 255 (index 0 unused): first and last character position of a
    // fixed-position field.
    std::array<std::array<std::int32_t, 2>, kMaxPositions + 1> FieldPositions{};

    // Row `field` (1-based) of FieldPositions; VbError 9 outside 1..255.
    std::array<std::int32_t, 2>& positions(std::int32_t field);
    const std::array<std::int32_t, 2>& positions(std::int32_t field) const;
};

}  // namespace quarv
