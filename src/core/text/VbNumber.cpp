// SPDX-License-Identifier: MIT
#include "text/VbNumber.h"

#include <clocale>
#include <cstring>

#include "errors/VbError.h"

namespace quarv {

namespace {

bool isBlank(char c) noexcept { return c == ' ' || c == '\t'; }
bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

bool commaIsDecimalPoint() noexcept {
    const std::lconv* conv = std::localeconv();
    return conv != nullptr && conv->decimal_point != nullptr && std::strcmp(conv->decimal_point, ",") == 0;
}

// The parts of a numeric text: sign, integer digits and fraction digits, as
// views into the text. `ok` is false for a text that is not a number.
struct NumberParts {
    bool ok = false;
    bool negative = false;
    std::string_view integer;
    std::string_view fraction;
};

NumberParts parse(std::string_view text) noexcept {
    NumberParts parts;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && isBlank(text[i])) ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        parts.negative = text[i] == '-';
        ++i;
        while (i < n && isBlank(text[i])) ++i;
    }
    const std::size_t intStart = i;
    while (i < n && isDigit(text[i])) ++i;
    parts.integer = text.substr(intStart, i - intStart);
    if (i < n && (text[i] == '.' || (text[i] == ',' && commaIsDecimalPoint()))) {
        ++i;
        const std::size_t fracStart = i;
        while (i < n && isDigit(text[i])) ++i;
        parts.fraction = text.substr(fracStart, i - fracStart);
    }
    while (i < n && isBlank(text[i])) ++i;
    parts.ok = i == n && (!parts.integer.empty() || !parts.fraction.empty());
    return parts;
}

}  // namespace

bool IsNumeric(std::string_view text) { return parse(text).ok; }

std::int32_t CLng(std::string_view text) {
    const NumberParts parts = parse(text);
    if (!parts.ok) throw VbError(vberr::TypeMismatch);

    std::string_view digits = parts.integer;
    while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
    // 11 significant digits are beyond any 32-bit value already.
    if (digits.size() > 10) throw VbError(vberr::Overflow);
    std::int64_t magnitude = 0;
    for (char c : digits) magnitude = magnitude * 10 + (c - '0');

    // Round on the exact decimal digits: above a half up, a half to even.
    if (!parts.fraction.empty()) {
        const char first = parts.fraction.front();
        const bool restNonZero = parts.fraction.substr(1).find_first_not_of('0') != std::string_view::npos;
        if (first > '5' || (first == '5' && (restNonZero || (magnitude % 2) == 1))) ++magnitude;
    }

    const std::int64_t value = parts.negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) throw VbError(vberr::Overflow);
    return static_cast<std::int32_t>(value);
}

}  // namespace quarv
