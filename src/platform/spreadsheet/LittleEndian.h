// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace quarv::sheet {

// Little-endian fields of the binary formats (.xls and its container, .xlsb).
// The caller has checked that the bytes are there.
inline std::uint16_t u16(const unsigned char* p) noexcept { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to 32 bits before shifting, so the top byte cannot overflow an int: bytes
// 01 02 03 04 give 0x04030201.
inline std::uint32_t u32(const unsigned char* p) noexcept {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// The first four bytes are the low half.
inline std::uint64_t u64(const unsigned char* p) noexcept {
    return static_cast<std::uint64_t>(u32(p)) | (static_cast<std::uint64_t>(u32(p + 4)) << 32);
}
// The eight bytes are taken as the bits of a double; memcpy avoids reading an integer through a
// double pointer.
inline double f64(const unsigned char* p) noexcept {
    const std::uint64_t bits = u64(p);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// No bounds check: the caller must have checked that `at` plus the field's width lies within `b`.
inline const unsigned char* bytesAt(std::string_view b, std::size_t at) noexcept {
    return reinterpret_cast<const unsigned char*>(b.data()) + at;
}
inline std::uint16_t u16(std::string_view b, std::size_t at) noexcept { return u16(bytesAt(b, at)); }
inline std::uint32_t u32(std::string_view b, std::size_t at) noexcept { return u32(bytesAt(b, at)); }
inline std::uint64_t u64(std::string_view b, std::size_t at) noexcept { return u64(bytesAt(b, at)); }

}  // namespace quarv::sheet
