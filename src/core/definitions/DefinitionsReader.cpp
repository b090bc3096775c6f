// SPDX-License-Identifier: MIT
#include "definitions/DefinitionsReader.h"

#include <set>
#include <string>

#include "errors/VbError.h"
#include "text/Decode.h"
#include "text/Lines.h"
#include "text/Unicode.h"
#include "text/VbNumber.h"

namespace quarv {

namespace {

// Folds only the ASCII letters A to Z, so the bytes of a multi-byte UTF-8 character are compared
// exactly and non-ASCII letters stay case-sensitive.
char lowerAscii(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool containsIgnoringCase(std::string_view text, std::string_view key) noexcept {
    // An empty key matches every line, and matchKey then returns the whole line.
    if (key.empty()) return true;
    if (text.size() < key.size()) return false;
    const char first = lowerAscii(key.front());
    // Tries each start offset, checking the first byte before the rest. For example, "
    // formato=TEXTO" matches "Formato=" at offset 2.
    for (std::size_t i = 0; i + key.size() <= text.size(); ++i) {
        if (lowerAscii(text[i]) != first) continue;
        std::size_t k = 1;
        while (k < key.size() && lowerAscii(text[i + k]) == lowerAscii(key[k])) ++k;
        if (k == key.size()) return true;
    }
    return false;
}

// Stores the value of a position line ("ini=" or "fim=") of field `field`:
// an empty value leaves the position as it was.
void storePosition(ReadingState& state, std::int32_t field, std::size_t column, std::string_view value) {
    if (value.empty()) return;
    const std::int32_t position = CLng(value);
    // The field index is 1-based, so a value outside 1 to 255 makes positions() throw VbError 9
    // before anything is stored.
    state.positions(field)[column] = position;
}

// Runs `body` for line `number` of a definitions file; an error it raises
// names that line, so that a report says which line to fix.
template <class Body>
auto onLine(std::size_t number, Body&& body) {
    try {
        // The body's value is passed through, so readStepPresetsFromText gets the converted number
        // back.
        return body();
    } catch (const VbError& e) {
        std::string detail = "line " + std::to_string(number) + " of the definitions file";
        std::string userDetail = "linha " + std::to_string(number) + " do ficheiro de definições";
        // Only a subscript error gets the field-limit note, because that is the error positions()
        // raises past field 255.
        if (e.number() == vberr::SubscriptOutOfRange) {
            const std::string most = std::to_string(ReadingState::kMaxPositions);
            detail += " (a fixed-position definition holds at most " + most + " fields)";
            userDetail += " (uma definição de posições fixas tem no máximo " + most + " campos)";
        }
        // The rethrown error carries the same number, so callers that test the number still see 9,
        // 13 or 6.
        throw detailedError(e.number(), detail, userDetail);
    }
}

}  // namespace

std::string duplicateFieldsMessage(std::string_view definitionsFile) {
    std::string text = "Erro nas definições de importação.";
    // The bytes are LF CR LF CR, in that order.
    text += "\n\r\n\r";
    text += "O ficheiro ''";
    text += definitionsFile;
    text += "'' contém definições de campos em duplicado.";
    return text;
}

std::optional<std::string_view> matchKey(std::string_view line, std::string_view key) noexcept {
    if (!containsIgnoringCase(line, key)) return std::nullopt;
    // The skip counts from the start of the line, not from where the key was found. For example, "
    // Formato=TEXTO" gives "o=TEXTO", because the first 8 characters are "  Format".
    return line.substr(utf8Advance(line, key.size()));
}

void readStepPresets(const std::string& path, StepPresets& out) {
    const DecodedText file = openingFile("O ficheiro de definições", path, [&] { return readTextFile(path); });
    readStepPresetsFromText(file.view(), out);
}

void readStepPresetsFromText(std::string_view text, StepPresets& out) {
    LineReader lines(text);
    std::size_t number = 0;
    while (lines.more()) {
        const std::string_view line = lines.next();
        ++number;
        // The IsNumeric test comes first, so a non-numeric value is ignored silently. Only a
        // numeric value that overflows in CLng raises an error, and that error is tagged with its
        // line.
        if (const auto value = matchKey(line, defkey::LineStart); value && IsNumeric(*value))
            out.LineStart = std::to_string(onLine(number, [&] { return CLng(*value); }));
        if (matchKey(line, defkey::Preview0)) out.Preview = false;
        // The Preview=1 test runs after Preview=0, so a line holding both leaves true.
        if (matchKey(line, defkey::Preview1)) out.Preview = true;
    }
}

Definitions readDefinitions(const std::string& path, const ReadingState& before) {
    const DecodedText file = openingFile("O ficheiro de definições", path, [&] { return readTextFile(path); });
    return readDefinitionsText(file.view(), before);
}

Definitions readDefinitionsText(std::string_view text, const ReadingState& before) {
    // Starts from a copy of `before`, so a key the file lacks keeps its earlier value.
    Definitions defs{before, {}, {}, std::nullopt};
    ReadingState& state = defs.state;
    // Names are stored upper-cased, so "Nome" and "NOME" collide as a duplicate.
    std::set<std::string> names;  // upper-cased

    LineReader lines(text);
    std::size_t number = 0;  // of the line read last
    // The line after a "TEXTO" field line must carry `key`; its value is
    // stored in `column` of the positions of field `name`.
    const auto positionLine = [&](std::string_view key, std::size_t column, std::string_view name) {
        if (!lines.more())
            throw detailedError(vberr::InputPastEnd, "the definitions file ends where the positions of the field '" +
                                                         std::string(name) + "' are expected");
        // The position line is consumed here, so the main loop never scans it. A key such as
        // "nome_campo=" on this line is therefore lost.
        const std::string_view line = lines.next();
        ++number;
        // This runs after the field was added, so the count is the field's 1-based index: the
        // first field writes row 1.
        const auto field = static_cast<std::int32_t>(defs.fields.size());
        if (const auto value = matchKey(line, key)) {
            onLine(number, [&] { storePosition(state, field, column, *value); });
        } else {
            // A line without the key is only noted, with the current field count, and reading goes
            // on; that field's position stays as it was.
            defs.notices.push_back(
                {defs.fields.size(), msg::DataDefinitionsError, MsgButtons::YesNo, MsgIcon::Question});
        }
    };

    try {
        while (lines.more()) {
            const std::string_view line = lines.next();
            ++number;
            // Every line is tested against every key, so one line can set the format, set the
            // delimiter and declare a field at once.
            if (const auto value = matchKey(line, defkey::Formato)) state.DataFormat = *value;
            if (const auto value = matchKey(line, defkey::SpecialChar)) state.Delimiter = *value;
            if (const auto name = matchKey(line, defkey::NomeCampo)) {
                // The check runs before emplace_back, so a repeated name is never added to fields.
                if (!names.insert(upperCased(*name)).second) throw VbError(vberr::FieldExists);
                defs.fields.emplace_back(*name);
                // The comparison is exact and uses the format in effect at this line, so fields
                // declared before "Formato=TEXTO", or under "texto", get no position lines.
                if (state.DataFormat == format::Texto) {
                    positionLine(defkey::Ini, 0, *name);
                    positionLine(defkey::Fim, 1, *name);
                }
            }
        }
    } catch (const VbError& e) {
        // The fields, notices and state read before the error are kept alongside it.
        defs.stoppedBy = e;
    }
    return defs;
}

}  // namespace quarv
