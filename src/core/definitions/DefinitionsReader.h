// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "definitions/ReadingState.h"
#include "errors/VbError.h"
#include "reading/Dialogs.h"

namespace quarv {

// Keys of a definitions file; the equals sign belongs to the key.
namespace defkey {
inline constexpr std::string_view LineStart = "LineStart=";
inline constexpr std::string_view Preview0 = "Preview=0";
inline constexpr std::string_view Preview1 = "Preview=1";
inline constexpr std::string_view Formato = "Formato=";
inline constexpr std::string_view SpecialChar = "SpecialCharSeparatedValue=";
inline constexpr std::string_view NomeCampo = "nome_campo=";
inline constexpr std::string_view Ini = "ini=";
inline constexpr std::string_view Fim = "fim=";
}  // namespace defkey

// Format names, compared exactly (letter case counts, spaces are not removed).
namespace format {
inline constexpr std::string_view Texto = "TEXTO";
inline constexpr std::string_view Dcsv = "DCSV";
inline constexpr std::string_view SpecialChar = "SpecialCharSeparatedValue";
inline constexpr std::string_view Excel = "EXCEL";
}  // namespace format

// The messages of the definitions and reading phases, in their exact texts.
namespace msg {
inline constexpr std::string_view DataDefinitionsError = "Erro nas definições de dados!";
inline constexpr std::string_view NoValidFormat = "Não foi indicado nenhum formato válido no ficheiro de definições!";
inline constexpr std::string_view NoDelimiter = "Não foi indicado o caracter delimitador de valores na tabela!";
inline constexpr std::string_view NoFields = "Não foi indicado nenhum campo no ficheiro de definições!";
}  // namespace msg

// "Erro nas definições de importação." LF CR LF CR "O ficheiro ''<name>'' contém
// definições de campos em duplicado."
std::string duplicateFieldsMessage(std::string_view definitionsFile);

// The matching rule of definitions lines: a line matches `key` when the key
// occurs anywhere in it, letter case ignored; the value is then the rest of the
// line after its first N characters, N being the key's length, untrimmed (so it
// is right only when the key begins the line). nullopt when the line does not
// match. The line is UTF-8; characters, not bytes, are skipped.
std::optional<std::string_view> matchKey(std::string_view line, std::string_view key) noexcept;

// The step-3 presets of a definitions file.
struct StepPresets {
    // Decimal text of the last numeric "LineStart=" value (for Text2).
    std::optional<std::string> LineStart;
    // Last "Preview=0"/"Preview=1" seen; when one line holds both, 1 wins.
    std::optional<bool> Preview;
};

// Reads the presets from the definitions file at `path` into `out`, line by
// line, so that `out` holds what was read before an error. A "LineStart=" value
// that fails IsNumeric is ignored; one beyond the 32-bit range raises VbError 6.
// File errors are raised as VbError (readFileBytes). The caller applies `out`
// to Text2 and FXPreview and traps the error as "Run_Defs".
void readStepPresets(const std::string& path, StepPresets& out);
// The same over the decoded text of a definitions file.
void readStepPresetsFromText(std::string_view text, StepPresets& out);

// A message box the definitions phase asks for, shown once `afterField`
// fields have been declared (so that it comes where the file raised it).
struct DefinitionsNotice {
    std::size_t afterField = 0;
    std::string_view text;
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
};

// What the definitions phase of one reading found in a definitions file.
struct Definitions {
    // The reading state after the file: the state it started from, with the
    // format, delimiter and positions the file set.
    ReadingState state;
    // The fields, in file order: one per "nome_campo=" line.
    std::vector<std::string> fields;
    // The message boxes to show while the fields are declared.
    std::vector<DefinitionsNotice> notices;
    // The error that ended the reading of the file early: what was found
    // before it is kept above, and the error is raised once it is applied.
    std::optional<VbError> stoppedBy;

    const std::string& format() const noexcept { return state.DataFormat; }
    const std::string& delimiter() const noexcept { return state.Delimiter; }
};

// The definitions phase of a reading, starting from the reading state
// `before` (a file that lacks a key keeps the value of the file read before
// it). Every "nome_campo=" line adds a field; "Formato=" and
// "SpecialCharSeparatedValue=" set the format and delimiter; for "TEXTO" the
// two lines after a field line give its "ini=" and "fim=" positions, and a
// missing key asks msg::DataDefinitionsError (Yes/No, question icon) and goes on.
// These stop the reading of the file, kept in `stoppedBy`: 3367 for a field
// name repeated (letter case ignored, as the record set compares them; the
// repeated one is not listed), 13 for a non-numeric position, 6 for one beyond
// the 32-bit range, 9 for a position of a 256th "TEXTO" field, 62 when the file
// ends where a position line is expected. File errors are raised as VbError
// (readFileBytes) before anything is read.
Definitions readDefinitions(const std::string& path, const ReadingState& before);
// The same over the decoded text of a definitions file.
Definitions readDefinitionsText(std::string_view text, const ReadingState& before);

}  // namespace quarv
