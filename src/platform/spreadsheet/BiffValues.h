// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <cstring>

namespace quarv::sheet {

// An RK number of the binary formats (.xls, .xlsb): a 30-bit integer or the
// high 30 bits of a double, divided by 100 when its lowest bit says so.
inline double rkValue(std::uint32_t rk) noexcept {
    double v;
    if (rk & 2) {
        v = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 1) ? v / 100 : v;
}

// The error value of a cell by its code in the binary formats.
inline const char* biffErrorName(unsigned code) noexcept {
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    case 0x2B: return "#GETTING_DATA";
    default: return "#VALUE!";
    }
}

}  // namespace quarv::sheet
