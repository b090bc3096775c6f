// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarv {

// One problem of a definitions file: where it is, how serious, and what fixes it.
struct DefinitionsProblem {
    std::size_t line = 0;  // 1-based; 0 for the file as a whole
    bool warning = false;  // the file still reads as written
    std::string text;      // Portuguese: what is wrong and what would fix it
};

// A field as the definitions file declares it.
struct DeclaredField {
    std::string name;
    std::size_t line = 0;
    std::optional<std::int32_t> first;  // "ini=", for "TEXTO"
    std::optional<std::int32_t> last;   // "fim="
};

// What a definitions file says, read by the same rules as the wizard reads it,
// and every problem found on the way.
struct DefinitionsReport {
    std::string format;  // the last "Formato=" value, as written
    std::size_t formatLine = 0;
    std::optional<std::string> delimiter;
    std::optional<std::string> lineStart;  // the "LineStart=" value, as written
    std::optional<bool> preview;
    std::vector<DeclaredField> fields;
    std::vector<DefinitionsProblem> problems;  // in line order

    // True when no problem is more than a warning: the wizard reads the file
    // as it is written.
    bool readsAsWritten() const noexcept;
};

// Checks the decoded text of a definitions file: unknown keys, keys not at the
// start of their line (the wizard then reads a wrong value), a format with a
// letter-case or space error, a delimiter missing, a "TEXTO" field without its
// "ini="/"fim=" lines or with positions the reading refuses, fields before
// "Formato=TEXTO", a "LineStart=" that is not a whole number from 1, names
// equal apart from letter case, no fields; as warnings: positions that overlap
// or leave gaps, lines the wizard ignores. Never changes how the wizard reads.
DefinitionsReport checkDefinitionsText(std::string_view text);
// The same for a file; a file that cannot be read is one problem at line 0.
DefinitionsReport checkDefinitionsFile(const std::string& path);

// The report as text for a person (Portuguese), `name` naming the file.
std::string describeDefinitions(const DefinitionsReport& report, std::string_view name);

}  // namespace quarv
