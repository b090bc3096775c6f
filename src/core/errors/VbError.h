// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quarv {

// Error numbers of the component. They keep the numbers hosts of the original
// platform know, so a report reads the same whichever platform wrote it.
namespace vberr {
inline constexpr std::int32_t None = 0;
inline constexpr std::int32_t InvalidArgument = 5;      // invalid procedure call or argument
inline constexpr std::int32_t Overflow = 6;             // number beyond the 32-bit range
inline constexpr std::int32_t OutOfMemory = 7;
inline constexpr std::int32_t SubscriptOutOfRange = 9;  // index outside a table
inline constexpr std::int32_t TypeMismatch = 13;        // text that is not a number
inline constexpr std::int32_t InternalError = 51;       // an unexpected failure inside the component
inline constexpr std::int32_t FileNotFound = 53;
inline constexpr std::int32_t InputPastEnd = 62;        // reading beyond the end of a file
inline constexpr std::int32_t PermissionDenied = 70;
inline constexpr std::int32_t PathFileAccess = 75;      // a path that is not a regular file
inline constexpr std::int32_t PathNotFound = 76;
inline constexpr std::int32_t BadFileFormat = 321;      // a file whose content is not what it claims
inline constexpr std::int32_t FieldExists = 3367;       // a record set field name already present
inline constexpr std::int32_t ClosedConnection = 3709;  // operation on a closed or invalid connection
}  // namespace vberr

// The component's error: a number and a description. Raised at the edges
// (files, record set, conversions) and caught by a trap (see Trap.h).
class VbError : public std::runtime_error {
public:
    VbError(std::int32_t number, std::string description);
    explicit VbError(std::int32_t number);

    std::int32_t number() const noexcept { return number_; }
    const std::string& description() const noexcept { return description_; }

private:
    std::int32_t number_;
    std::string description_;
};

// The standard English description of a known error number, as hosts expect
// to see it in reports; "Application-defined or object-defined error" otherwise.
std::string standardDescription(std::int32_t number);

// An error whose description is the standard one of `number`, then ": " and
// `detail`, which names what the error concerns (a path, a line, a field), so
// that a report says which input to fix: "File not found: /data/clientes.csv".
VbError detailedError(std::int32_t number, std::string_view detail);

}  // namespace quarv
