// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quarv {

// Error numbers of the component. They keep the numbers hosts of the original
// platform know, so a report reads the same whichever platform wrote it.
// Every number raised anywhere is named here and has one entry in errorTable().
namespace vberr {
inline constexpr std::int32_t None = 0;
inline constexpr std::int32_t InvalidArgument = 5;  // invalid procedure call or argument
inline constexpr std::int32_t Overflow = 6;         // number beyond the 32-bit range
inline constexpr std::int32_t OutOfMemory = 7;
inline constexpr std::int32_t SubscriptOutOfRange = 9;  // index outside a table
inline constexpr std::int32_t TypeMismatch = 13;        // text that is not a number, a cell holding an error value
inline constexpr std::int32_t InternalError = 51;       // an unexpected failure inside the component
inline constexpr std::int32_t FileNotFound = 53;
inline constexpr std::int32_t InputPastEnd = 62;  // reading beyond the end of a file
inline constexpr std::int32_t PermissionDenied = 70;
inline constexpr std::int32_t PathFileAccess = 75;  // a path that is not a regular file
inline constexpr std::int32_t PathNotFound = 76;
inline constexpr std::int32_t ObjectNotSet = 91;            // an operation that needs a selection or object not given
inline constexpr std::int32_t BadFileFormat = 321;          // a file whose content is not what it claims
inline constexpr std::int32_t CannotCreateObject = 429;     // a service the program was built without
inline constexpr std::int32_t NoSuchMember = 438;           // an object without the property or method asked for
inline constexpr std::int32_t ApplicationDefined = 1004;    // also: a cell outside what a sheet can hold
inline constexpr std::int32_t BadArguments = 3001;          // a malformed connection string or setting
inline constexpr std::int32_t NoCurrentRecord = 3021;       // BOF or EOF, or the current row deleted
inline constexpr std::int32_t ItemNotFound = 3265;          // no column of that name or ordinal
inline constexpr std::int32_t FieldExists = 3367;           // a record set field name already present
inline constexpr std::int32_t ObjectClosed = 3704;          // an operation that needs an open object
inline constexpr std::int32_t ObjectOpen = 3705;            // an operation that needs a closed object
inline constexpr std::int32_t ProviderNotFound = 3706;      // no database driver for the connection string
inline constexpr std::int32_t ClosedConnection = 3709;      // operation on a closed or invalid connection
inline constexpr std::int32_t ProviderError = -2147467259;  // the generic failure number of database errors
}  // namespace vberr

// One error number the component raises: its name in code, the standard English
// description (kept in logs and for hosts that compare it) and the text shown
// to the user (Portuguese), which says what went wrong in the user's terms.
struct ErrorEntry {
    std::int32_t number;
    std::string_view name;
    std::string_view english;
    std::string_view portuguese;
};

// Every number above except None, each once.
std::span<const ErrorEntry> errorTable() noexcept;

// The entry of `number`, or nullptr for a number the component does not raise.
const ErrorEntry* findError(std::int32_t number) noexcept;

// The component's error: a number and a description. Raised at the edges
// (files, record set, conversions) and caught by a trap (see Trap.h).
// The description is English; the user's text is made from it by userMessage()
// unless the raising code gave one.
class VbError : public std::runtime_error {
public:
    VbError(std::int32_t number, std::string description);
    // With the text shown to the user, for descriptions userMessage() cannot translate.
    VbError(std::int32_t number, std::string description, std::string userText);
    explicit VbError(std::int32_t number);

    std::int32_t number() const noexcept { return number_; }
    const std::string& description() const noexcept { return description_; }
    // The user's text given when raised, or "" (then userMessage() makes one).
    const std::string& userText() const noexcept { return userText_; }

private:
    std::int32_t number_;
    std::string description_;
    std::string userText_;
};

// The standard English description of a known error number, as hosts expect
// to see it in reports; "Application-defined or object-defined error" otherwise.
std::string standardDescription(std::int32_t number);

// The user's (Portuguese) text of a known error number; the one of 1004 otherwise.
std::string userDescription(std::int32_t number);

// An error whose description is the standard one of `number`, then ": " and
// `detail`, which names what the error concerns (a path, a line, a field), so
// that a report says which input to fix: "File not found: /data/clientes.csv".
// Its user text is the Portuguese one, then ": " and `userDetail`, or `detail`
// when `userDetail` is empty (a path reads the same in both).
VbError detailedError(std::int32_t number, std::string_view detail, std::string_view userDetail = {});

// Runs `open` on the file at `path`; a missing file or folder is raised again
// with a user text naming the file by its role, `subject` ("O ficheiro de dados"):
// "O ficheiro de dados não existe: /data/clientes.csv". Other errors pass unchanged.
template <class Open>
decltype(auto) openingFile(std::string_view subject, const std::string& path, Open&& open);

// The text to show the user for an error with this number and (English)
// description: the table's Portuguese text, then what the description adds to
// the standard English one (the detail of detailedError), if anything.
std::string userMessage(std::int32_t number, std::string_view description);
// The text given when `e` was raised, else userMessage(number, description).
std::string userMessage(const VbError& e);

// The error `e` with the user text of a missing file named by its role.
VbError missingFileError(const VbError& e, std::string_view subject, std::string_view path);

template <class Open>
decltype(auto) openingFile(std::string_view subject, const std::string& path, Open&& open) {
    try {
        return open();
    } catch (const VbError& e) {
        if (e.number() != vberr::FileNotFound && e.number() != vberr::PathNotFound) throw;
        throw missingFileError(e, subject, path);
    }
}

}  // namespace quarv
