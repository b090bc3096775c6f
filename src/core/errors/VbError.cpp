// SPDX-License-Identifier: MIT
#include "errors/VbError.h"

#include <array>

namespace quarv {

namespace {

// Each entry pairs a number with its name in code, its English description and its Portuguese user
// text. findError returns the first entry whose number matches, so each number must appear only
// once. The ApplicationDefined entry must stay in the table, because entryOrDefault dereferences
// its lookup without a null check.
constexpr std::array kErrors{
    ErrorEntry{vberr::InvalidArgument, "InvalidArgument", "Invalid procedure call or argument",
               "Valor ou pedido inválido"},
    ErrorEntry{vberr::Overflow, "Overflow", "Overflow", "Número fora dos limites permitidos"},
    ErrorEntry{vberr::OutOfMemory, "OutOfMemory", "Out of memory", "Memória insuficiente"},
    ErrorEntry{vberr::SubscriptOutOfRange, "SubscriptOutOfRange", "Subscript out of range",
               "Número de ordem fora dos limites"},
    ErrorEntry{vberr::TypeMismatch, "TypeMismatch", "Type mismatch", "Valor de tipo incorreto"},
    ErrorEntry{vberr::InternalError, "InternalError", "Internal error", "Erro interno do componente"},
    ErrorEntry{vberr::FileNotFound, "FileNotFound", "File not found", "O ficheiro não existe"},
    ErrorEntry{vberr::InputPastEnd, "InputPastEnd", "Input past end of file", "O ficheiro acaba antes do esperado"},
    ErrorEntry{vberr::PermissionDenied, "PermissionDenied", "Permission denied", "Sem permissão de acesso"},
    ErrorEntry{vberr::PathFileAccess, "PathFileAccess", "Path/File access error", "Não é possível aceder ao ficheiro"},
    ErrorEntry{vberr::PathNotFound, "PathNotFound", "Path not found", "A pasta não existe"},
    ErrorEntry{vberr::ObjectNotSet, "ObjectNotSet", "Object variable or With block variable not set",
               "Falta o elemento sobre o qual atuar"},
    ErrorEntry{vberr::BadFileFormat, "BadFileFormat", "Invalid file format",
               "O conteúdo do ficheiro não é o do formato esperado"},
    ErrorEntry{vberr::CannotCreateObject, "CannotCreateObject", "ActiveX component can't create object",
               "Este programa não tem o serviço pedido"},
    ErrorEntry{vberr::NoSuchMember, "NoSuchMember", "Object doesn't support this property or method",
               "O objeto não tem a propriedade ou operação pedida"},
    ErrorEntry{vberr::ApplicationDefined, "ApplicationDefined", "Application-defined or object-defined error",
               "Erro na aplicação"},
    ErrorEntry{vberr::BadArguments, "BadArguments",
               "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another.",
               "Os parâmetros estão incorretos, fora dos limites ou em conflito entre si"},
    ErrorEntry{vberr::NoCurrentRecord, "NoCurrentRecord",
               "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a "
               "current record.",
               "Não há registo atual"},
    ErrorEntry{vberr::ItemNotFound, "ItemNotFound",
               "Item cannot be found in the collection corresponding to the requested name or ordinal.",
               "Não existe um elemento com esse nome ou número"},
    ErrorEntry{vberr::FieldExists, "FieldExists", "Object is already in collection. Cannot append.",
               "Já existe um campo com esse nome"},
    ErrorEntry{vberr::ObjectClosed, "ObjectClosed", "Operation is not allowed when the object is closed.",
               "Operação impossível com o objeto fechado"},
    ErrorEntry{vberr::ObjectOpen, "ObjectOpen", "Operation is not allowed when the object is open.",
               "Operação impossível com o objeto aberto"},
    ErrorEntry{vberr::ProviderNotFound, "ProviderNotFound",
               "Provider cannot be found. It may not be properly installed.",
               "Não foi encontrado o controlador da base de dados; pode não estar instalado"},
    ErrorEntry{vberr::ClosedConnection, "ClosedConnection",
               "The connection cannot be used to perform this operation. It is either closed or invalid in this "
               "context.",
               "A ligação à base de dados está fechada ou não serve para esta operação"},
    ErrorEntry{vberr::ProviderError, "ProviderError", "Unspecified error", "Erro da base de dados"},
};

}  // namespace

// The span views the static array, so it stays valid for the whole run of the program.
std::span<const ErrorEntry> errorTable() noexcept { return kErrors; }

// A linear search over the table; any number not in it, including vberr::None, gives nullptr.
const ErrorEntry* findError(std::int32_t number) noexcept {
    for (const ErrorEntry& e : kErrors) {
        if (e.number == number) return &e;
    }
    return nullptr;
}

// The base class is built first, from a copy of `description`, so what() holds the English text
// even though description_ then moves from the same string. userText_ stays empty, so
// userMessage(e) builds the user text later.
VbError::VbError(std::int32_t number, std::string description)
    : std::runtime_error(description), number_(number), description_(std::move(description)) {}

// Same as above, but userMessage(e) returns `userText` as given instead of translating the
// description.
VbError::VbError(std::int32_t number, std::string description, std::string userText)
    : std::runtime_error(description), number_(number), description_(std::move(description)),
      userText_(std::move(userText)) {}

// An unknown number keeps its value but gets the fallback text: VbError(42) has number 42 and
// "Application-defined or object-defined error".
VbError::VbError(std::int32_t number) : VbError(number, standardDescription(number)) {}

namespace {
// The fallback for numbers the table lacks is the 1004 entry, shared by standardDescription,
// userDescription and userMessage.
const ErrorEntry& entryOrDefault(std::int32_t number) {
    const ErrorEntry* e = findError(number);
    return e ? *e : *findError(vberr::ApplicationDefined);
}
}  // namespace

// Copies the entry's view into an owned string.
std::string standardDescription(std::int32_t number) { return std::string(entryOrDefault(number).english); }

std::string userDescription(std::int32_t number) { return std::string(entryOrDefault(number).portuguese); }

// With number 53 and detail "/a.csv", the description is "File not found: /a.csv" and the user
// text is "O ficheiro não existe: /a.csv". An empty detail still leaves the ": " separator in
// place.
VbError detailedError(std::int32_t number, std::string_view detail, std::string_view userDetail) {
    std::string description = standardDescription(number);
    description += ": ";
    description += detail;
    std::string user = userDescription(number);
    user += ": ";
    user += userDetail.empty() ? detail : userDetail;
    return VbError(number, std::move(description), std::move(user));
}

// Rebuilds the detail that detailedError appended, so it can go after the Portuguese text.
std::string userMessage(std::int32_t number, std::string_view description) {
    const ErrorEntry& entry = entryOrDefault(number);
    std::string out(entry.portuguese);
    std::string_view extra = description;
    // Only the standard prefix is stripped. A description such as "File not found: /a.csv" leaves
    // "/a.csv", while a description in other words is appended whole. A description equal to the
    // English text leaves nothing, so the result is the Portuguese text alone.
    if (extra.starts_with(entry.english)) {
        extra.remove_prefix(entry.english.size());
        // Drops the one colon and then every space before the detail.
        if (extra.starts_with(":")) extra.remove_prefix(1);
        while (extra.starts_with(" ")) extra.remove_prefix(1);
    }
    if (!extra.empty()) {
        out += ": ";
        out += extra;
    }
    return out;
}

// The number and the English description are kept, so logs and hosts still see the standard
// report. Only the user text changes, e.g. "O ficheiro de dados não existe: /data/x.csv".
VbError missingFileError(const VbError& e, std::string_view subject, std::string_view path) {
    std::string user(subject);
    user += " não existe: ";
    user += path;
    return VbError(e.number(), e.description(), std::move(user));
}

// A user text given when the error was raised takes priority over the translated description.
std::string userMessage(const VbError& e) {
    return e.userText().empty() ? userMessage(e.number(), e.description()) : e.userText();
}

}  // namespace quarv
