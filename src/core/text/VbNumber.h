// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string_view>

namespace quarv {

// The numeric test and the 32-bit conversion that values of definitions files
// and the start-line box go through, with the rules hosts of the original
// platform know:
//   - blanks (space, tab) around the number and between the sign and the digits;
//   - one leading sign, '+' or '-';
//   - digits with at most one decimal separator: '.' always, and ',' as well when
//     the LC_NUMERIC locale in force writes its decimal point as ',';
//   - at least one digit ("." and "-" alone are not numbers).
// No exponents, thousands separators or hexadecimal forms.
bool IsNumeric(std::string_view text);

// Converts a text that passes IsNumeric to a 32-bit integer, rounding a half to
// the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2). The rounding is exact on
// the decimal digits, whatever their number.
// Raises VbError 13 (type mismatch) for a text that is not numeric and
// VbError 6 (overflow) when the rounded value lies outside the 32-bit range.
std::int32_t CLng(std::string_view text);

}  // namespace quarv
