// SPDX-License-Identifier: MIT
#include "errors/VbError.h"

namespace quarv {

VbError::VbError(std::int32_t number, std::string description)
    : std::runtime_error(description), number_(number), description_(std::move(description)) {}

VbError::VbError(std::int32_t number) : VbError(number, standardDescription(number)) {}

std::string standardDescription(std::int32_t number) {
    switch (number) {
    case vberr::InvalidArgument: return "Invalid procedure call or argument";
    case vberr::Overflow: return "Overflow";
    case vberr::OutOfMemory: return "Out of memory";
    case vberr::SubscriptOutOfRange: return "Subscript out of range";
    case vberr::TypeMismatch: return "Type mismatch";
    case vberr::InternalError: return "Internal error";
    case vberr::FileNotFound: return "File not found";
    case vberr::InputPastEnd: return "Input past end of file";
    case vberr::PermissionDenied: return "Permission denied";
    case vberr::PathFileAccess: return "Path/File access error";
    case vberr::PathNotFound: return "Path not found";
    case vberr::BadFileFormat: return "Invalid file format";
    case vberr::FieldExists: return "Object is already in collection. Cannot append.";
    case vberr::ClosedConnection: return "Operation is not allowed when the object is closed.";
    default: return "Application-defined or object-defined error";
    }
}

VbError detailedError(std::int32_t number, std::string_view detail) {
    std::string description = standardDescription(number);
    description += ": ";
    description += detail;
    return VbError(number, std::move(description));
}

}  // namespace quarv
