// SPDX-License-Identifier: MIT
#include "definitions/DefinitionsCheck.h"

#include <algorithm>
#include <array>
#include <map>

#include "definitions/DefinitionsReader.h"
#include "definitions/ReadingState.h"
#include "errors/VbError.h"
#include "reading/Formats.h"
#include "text/Decode.h"
#include "text/Lines.h"
#include "text/Unicode.h"
#include "text/VbNumber.h"

namespace quarv {

namespace {

// The formats a reading knows; the checker only looks at their names and summaries.
const FormatTable& knownFormats() {
    // A function-local static, built on first use and shared by every check.
    static const FormatTable table;
    return table;
}
// The candidates for the "did you mean" hint in unknownLine, eight keys in all.
constexpr std::array<std::string_view, 8> kKeys = {defkey::Formato,  defkey::SpecialChar, defkey::NomeCampo,
                                                   defkey::Ini,      defkey::Fim,         defkey::LineStart,
                                                   defkey::Preview0, defkey::Preview1};

// Lowers only ASCII A–Z (for example 'F', 70, becomes 'f', 102). The bytes of multibyte UTF-8
// sequences fall outside that range and stay unchanged.
char lowerAscii(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) noexcept {
    // The sizes are compared first, so std::equal only runs on texts of the same length.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

bool startsIgnoringCase(std::string_view line, std::string_view key) noexcept {
    // Returns false when the line is shorter than the key.
    return line.size() >= key.size() && equalIgnoringCase(line.substr(0, key.size()), key);
}

std::string_view trimmed(std::string_view s) noexcept {
    // Only space and tab are trimmed; a carriage return or other whitespace stays in the text.
    const auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Wraps the text in single quotes with no escaping, so a quote inside the value shows as it is.
std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

std::string validFormats() {
    // Builds a comma-separated list of the format names in table order.
    std::string out;
    for (const Format& f : knownFormats().formats()) {
        if (!out.empty()) out += ", ";
        out += f.name;
    }
    return out;
}

// Levenshtein distance of two short ASCII texts, letter case ignored.
std::size_t distance(std::string_view a, std::string_view b) {
    // Single-row dynamic programming. Before row i is processed, row[j] holds the distance between
    // the first i-1 letters of a and the first j of b, and diagonal keeps the previous row's value
    // at j-1. Example: "Fromato=" against "Formato=" gives 2, because the swapped pair costs two
    // substitutions.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The three choices are deletion (above + 1), insertion (left + 1), and match or
            // substitution (diagonal + 0 or 1).
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (lowerAscii(a[i - 1]) != lowerAscii(b[j - 1]))});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Each Checker is used once: run() moves the report out of it.
class Checker {
public:
    // Lines are numbered from 1. Every key is tried on every line independently, so a line that
    // matches several keys is handled for each of them.
    DefinitionsReport run(std::string_view text) {
        LineReader lines(text);
        std::size_t number = 0;
        // Names are upper-cased so that names differing only in letter case collide.
        std::map<std::string, std::size_t> names;  // upper-cased name -> its line
        while (lines.more()) {
            const std::string_view line = lines.next();
            ++number;
            bool known = false;
            // Each Formato line overwrites both the format and its line, so the last one wins.
            if (const auto value = keyValue(line, number, defkey::Formato)) {
                known = true;
                r_.format = std::string(*value);
                r_.formatLine = number;
            }
            if (const auto value = keyValue(line, number, defkey::SpecialChar)) {
                known = true;
                r_.delimiter = std::string(*value);
                // The delimiter is kept untrimmed, so a trailing space is part of it; that is why
                // this is only a warning.
                if (!value->empty() && value->back() == ' ')
                    warn(number,
                         "o delimitador " + quoted(*value) +
                             " termina com um espaço, que faz parte dele; apague o espaço se não é de propósito");
            }
            if (const auto value = keyValue(line, number, defkey::LineStart)) {
                known = true;
                r_.lineStart = std::string(*value);
                checkLineStart(number, *value);
            }
            if (matchKey(line, defkey::Preview0) || matchKey(line, defkey::Preview1)) {
                known = true;
                // When both preview keys match, the Preview1 value wins.
                r_.preview = matchKey(line, defkey::Preview1).has_value();
                const std::string_view key = *r_.preview ? defkey::Preview1 : defkey::Preview0;
                // matchKey is called directly here, so the position is checked separately from
                // keyValue.
                if (!startsIgnoringCase(line, key))
                    error(number, "a chave " + std::string(key) +
                                      " não está no início da linha, mas o assistente "
                                      "lê-a mesmo assim; escreva-a no início da linha ou apague-a");
            }
            if (const auto name = keyValue(line, number, defkey::NomeCampo)) {
                known = true;
                addField(lines, number, *name, names);
            } else if (!known && (matchKey(line, defkey::Ini) || matchKey(line, defkey::Fim))) {
                known = true;
                // The message depends on the format in force at this point: under TEXTO the line
                // is misplaced, otherwise positions have no meaning.
                warn(number,
                     r_.format == format::Texto
                         ? std::string("linha de posição fora do sítio: o assistente só lê ini= e fim= nas duas "
                                       "linhas logo a seguir a nome_campo=, e ignora esta")
                         : "ini= e fim= só contam com Formato=TEXTO; o assistente ignora esta linha");
            }
            // Only lines that matched no key at all reach unknownLine.
            if (!known) unknownLine(number, line);
        }
        finish();
        std::stable_sort(r_.problems.begin(), r_.problems.end(),
                         [](const DefinitionsProblem& a, const DefinitionsProblem& b) { return a.line < b.line; });
        // Moving r_ out leaves the Checker unusable for a second run.
        return std::move(r_);
    }

private:
    // The problem's fields are line, warning and text; errors carry warning = false.
    void error(std::size_t line, std::string text) { r_.problems.push_back({line, false, std::move(text)}); }
    void warn(std::size_t line, std::string text) { r_.problems.push_back({line, true, std::move(text)}); }

    // The value the wizard reads for `key` on this line; a key not at the start
    // of its line is a problem, since the wizard then reads a value shifted.
    std::optional<std::string_view> keyValue(std::string_view line, std::size_t number, std::string_view key) {
        // matchKey may find the key anywhere in the line; only its position decides whether this
        // is an error.
        const auto value = matchKey(line, key);
        if (value && !startsIgnoringCase(line, key)) {
            error(number, "a chave " + std::string(key) + " não está no início da linha: o assistente lê o valor " +
                              quoted(*value) + "; escreva a chave no início da linha ou apague a linha");
        }
        return value;
    }

    void checkLineStart(std::size_t number, std::string_view value) {
        const std::string fix = "; escreva um número inteiro maior ou igual a 1";
        // Non-numeric text is rejected before CLng is called, so CLng only ever sees numeric text;
        // a VbError from it means the value is out of range.
        if (!IsNumeric(value)) {
            error(number, "LineStart=" + std::string(value) + " não é um número, e o assistente usa a linha 2" + fix);
            return;
        }
        try {
            const std::int32_t n = CLng(value);
            if (n < 1) error(number, "LineStart=" + std::string(value) + " é menor do que 1" + fix);
            else if (std::string_view(trimmed(value)) != std::to_string(n))
                warn(number, "LineStart=" + std::string(value) + " é lido como " + std::to_string(n) + fix);
        } catch (const VbError&) {
            error(number, "LineStart=" + std::string(value) + " está fora do intervalo de 32 bits" + fix);
        }
    }

    // number is taken by reference because positionLine consumes the following lines and advances
    // it.
    void addField(LineReader& lines, std::size_t& number, std::string_view name,
                  std::map<std::string, std::size_t>& names) {
        DeclaredField field;
        field.name = std::string(name);
        field.line = number;
        // An empty name is still recorded as a field after the error.
        if (name.empty()) error(number, "nome_campo= sem nome; escreva o nome do campo a seguir ao sinal de igual");
        const std::string key = upperCased(name);
        // The first declaration keeps the map entry, so every later duplicate cites that first
        // line.
        if (const auto it = names.find(key); it != names.end()) {
            error(number, "o campo " + quoted(name) + " repete o nome do campo da linha " + std::to_string(it->second) +
                              " (maiúsculas e minúsculas não distinguem nomes); o assistente recusa o ficheiro; "
                              "mude um dos nomes");
        } else {
            names.emplace(key, number);
        }
        // Positions are read only when TEXTO is already in force; a Formato line written later
        // does not reach back to earlier fields.
        if (r_.format == format::Texto) {
            // Every field past kMaxPositions gets its own error but is still recorded. For
            // example, with a limit of N, the (N+1)th field sees size N, and N + 1 > N.
            if (r_.fields.size() + 1 > static_cast<std::size_t>(ReadingState::kMaxPositions))
                error(number, "uma definição de posições fixas tem no máximo " +
                                  std::to_string(ReadingState::kMaxPositions) + " campos");
            field.first = positionLine(lines, number, defkey::Ini, name);
            field.last = positionLine(lines, number, defkey::Fim, name);
        }
        // positionsRead_ runs parallel to r_.fields, one entry per field index.
        positionsRead_.push_back(r_.format == format::Texto);
        r_.fields.push_back(std::move(field));
    }

    // The position line right after a "TEXTO" field line, as the wizard reads it.
    std::optional<std::int32_t> positionLine(LineReader& lines, std::size_t& number, std::string_view key,
                                             std::string_view name) {
        const std::string fix = "; a seguir a nome_campo=" + std::string(name) + " escreva as linhas ini= e fim=";
        // The next line is consumed whatever it holds. If it is not the expected key, it is not
        // examined again as a line of its own.
        if (!lines.more()) {
            error(number,
                  "o ficheiro termina onde se espera a linha " + std::string(key) + " do campo " + quoted(name) + fix);
            return std::nullopt;
        }
        const std::string_view line = lines.next();
        ++number;
        const auto value = keyValue(line, number, key);
        if (!value) {
            error(number, "falta " + std::string(key) + " do campo " + quoted(name) + " (o assistente mostra \"" +
                              std::string(msg::DataDefinitionsError) + "\")" + fix);
            return std::nullopt;
        }
        // The checks run in order (missing, empty, non-numeric, out of range) and the first
        // failure returns nullopt. That leaves the position unset, so checkPositions skips the
        // field.
        if (value->empty()) {
            error(number,
                  std::string(key) + " sem valor no campo " + quoted(name) + "; escreva uma posição a partir de 1");
            return std::nullopt;
        }
        if (!IsNumeric(*value)) {
            error(number, std::string(key) + quoted(*value) + " do campo " + quoted(name) +
                              " não é um número; escreva uma posição a partir de 1");
            return std::nullopt;
        }
        try {
            return CLng(*value);
        } catch (const VbError&) {
            error(number, std::string(key) + std::string(*value) + " está fora do intervalo de 32 bits");
            return std::nullopt;
        }
    }

    void unknownLine(std::size_t number, std::string_view line) {
        const std::string_view t = trimmed(line);
        // Blank lines produce nothing. Comments (# or ;) and lines without '=' produce only
        // warnings; other lines produce errors.
        if (t.empty()) return;
        const auto eq = t.find('=');
        if (eq == std::string_view::npos || t.front() == '#' || t.front() == ';') {
            warn(number, "linha sem chave conhecida, que o assistente ignora");
            return;
        }
        // The candidate key is the text up to and including the first '='.
        const std::string_view key = trimmed(t.substr(0, eq + 1));
        std::string_view best;
        // Starting at 4 means only keys within distance 3 are suggested. The strict comparison
        // makes the earliest key in kKeys win a tie.
        std::size_t bestDistance = 4;
        for (const auto k : kKeys) {
            const std::size_t d = distance(key, k);
            if (d < bestDistance) {
                bestDistance = d;
                best = k;
            }
        }
        std::string text = "chave desconhecida " + quoted(t.substr(0, eq + 1)) + ", que o assistente ignora";
        if (!best.empty()) text += "; queria dizer " + std::string(best) + "?";
        else
            text +=
                "; chaves válidas: Formato=, SpecialCharSeparatedValue=, nome_campo=, ini=, fim=, LineStart=, Preview=";
        error(number, std::move(text));
    }

    void finish() {
        const std::string& f = r_.format;
        const bool known = knownFormats().find(f) != nullptr;
        // Line numbers start at 1, so 0 means no Formato line was seen.
        if (r_.formatLine == 0) {
            error(0, "falta a linha Formato=; escreva uma de: Formato=" + validFormats());
        } else if (!known) {
            std::string text = "o formato " + quoted(f) + " não é válido";
            const std::string_view t = trimmed(f);
            const auto& formats = knownFormats().formats();
            // Formats are looked up exactly, so this trimmed, case-ignoring match only serves to
            // suggest the exact spelling.
            const auto close = std::find_if(formats.begin(), formats.end(),
                                            [&](const Format& k) { return equalIgnoringCase(t, k.name); });
            if (close != formats.end()) {
                text += " (maiúsculas, minúsculas e espaços contam): queria dizer " + std::string(close->name) + "?";
            } else {
                text += "; valores válidos: " + validFormats();
            }
            error(r_.formatLine, std::move(text));
        }
        // The delimiter must be present and must not be blank once spaces and tabs are trimmed.
        if (f == format::SpecialChar && (!r_.delimiter || trimmed(*r_.delimiter).empty()))
            error(r_.formatLine,
                  "com Formato=SpecialCharSeparatedValue falta o delimitador; escreva "
                  "SpecialCharSeparatedValue= seguido do carácter que separa os valores");
        if (r_.fields.empty()) error(0, "não há nenhum campo; escreva uma linha nome_campo= por campo");
        // Positions are checked only when the final format is TEXTO.
        if (f == format::Texto) checkPositions();
    }

    void checkPositions() {
        struct Span {
            std::int32_t first, last;
            const DeclaredField* field;
        };
        std::vector<Span> spans;
        for (std::size_t i = 0; i < r_.fields.size(); ++i) {
            const DeclaredField& field = r_.fields[i];
            // These fields never had their position lines read, so they have no positions to
            // check.
            if (!positionsRead_[i]) {
                error(field.line, "o campo " + quoted(field.name) +
                                      " vem antes de Formato=TEXTO, por isso o "
                                      "assistente não lê as suas posições; escreva Formato=TEXTO antes dos campos");
                continue;
            }
            // A position that could not be read was already reported, so the field is skipped
            // silently.
            if (!field.first || !field.last) continue;
            // Widened to 64 bits so that first - 1 cannot overflow.
            const std::int64_t first = *field.first, last = *field.last;
            if (first < 1) {
                error(field.line, "o campo " + quoted(field.name) + " começa na posição " + std::to_string(first) +
                                      "; as posições contam a partir de 1");
            } else if (last < first - 1) {
                error(field.line, "o campo " + quoted(field.name) + " acaba (fim=" + std::to_string(last) +
                                      ") antes de começar (ini=" + std::to_string(first) + "); troque os valores");
            } else if (last >= first) {
                spans.push_back({*field.first, *field.last, &field});
            }
        }
        // After sorting by start, only neighbouring spans are compared. std::sort is not stable,
        // so spans with the same start come in no set order.
        std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
        for (std::size_t i = 1; i < spans.size(); ++i) {
            const Span& a = spans[i - 1];
            const Span& b = spans[i];
            // Overlap example: a covers 1–10 and b covers 8–12, so 8 <= 10 and a warning is added.
            // Gap example: a covers 1–10 and b starts at 13; 13 > 11, so positions 11–12 are
            // reported as unread. The widening keeps a.last + 1 from overflowing.
            if (b.first <= a.last) {
                warn(b.field->line, "o campo " + quoted(b.field->name) + " (" + std::to_string(b.first) + "-" +
                                        std::to_string(b.last) + ") sobrepõe-se ao campo " + quoted(a.field->name) +
                                        " (" + std::to_string(a.first) + "-" + std::to_string(a.last) + ")");
            } else if (b.first > std::int64_t{a.last} + 1) {
                warn(b.field->line, "entre o campo " + quoted(a.field->name) + " (acaba em " + std::to_string(a.last) +
                                        ") e o campo " + quoted(b.field->name) + " (começa em " +
                                        std::to_string(b.first) + ") há posições que nenhum campo lê");
            }
        }
    }

    DefinitionsReport r_;
    // vector<bool> keeps one bit per field.
    std::vector<bool> positionsRead_;  // per field: whether "TEXTO" was in force when it was declared
};

}  // namespace

bool DefinitionsReport::readsAsWritten() const noexcept {
    // True when every problem is a warning, which includes the case of no problems at all.
    return std::all_of(problems.begin(), problems.end(), [](const DefinitionsProblem& p) { return p.warning; });
}

DefinitionsReport checkDefinitionsText(std::string_view text) { return Checker().run(text); }

DefinitionsReport checkDefinitionsFile(const std::string& path) {
    try {
        const DecodedText file = readTextFile(path);
        return checkDefinitionsText(file.view());
    } catch (const VbError& e) {
        DefinitionsReport r;
        r.problems.push_back({0, false, "o ficheiro não pode ser lido: " + e.description()});
        return r;
    }
}

// Builds the human-readable summary: format, delimiter, starting line, preview, the fields, then
// each problem and a closing count.
std::string describeDefinitions(const DefinitionsReport& r, std::string_view name) {
    std::string out = "Ficheiro de definições: " + std::string(name) + "\n";
    const auto formatName = [&]() -> std::string {
        if (const Format* f = knownFormats().find(r.format))
            return std::string(f->name) + " (" + std::string(f->summary) + ")";
        return r.formatLine ? quoted(r.format) + " (inválido)" : "(nenhum)";
    };
    out += "Formato: " + formatName();
    if (r.formatLine) out += "  [linha " + std::to_string(r.formatLine) + "]";
    out += "\n";
    // For Dcsv the delimiter shown is always ';', whatever delimiter line the file has.
    if (r.format == format::Dcsv) out += "Delimitador: ';'\n";
    else if (r.delimiter) out += "Delimitador: " + quoted(*r.delimiter) + "\n";
    // Shows 2 as the default, the same value checkLineStart's message gives for a non-numeric
    // LineStart.
    out += "Linha inicial: " + (r.lineStart ? *r.lineStart : std::string("2 (por omissão)")) + "\n";
    // The optional has three states: absent, true or false.
    out += "Pré-visualização: " + std::string(!r.preview ? "não indicada" : *r.preview ? "sim" : "não") + "\n";
    out += "Campos: " + std::to_string(r.fields.size()) + "\n";
    for (std::size_t i = 0; i < r.fields.size(); ++i) {
        const DeclaredField& f = r.fields[i];
        out += "  " + std::to_string(i + 1) + ". " + quoted(f.name);
        if (r.format == format::Texto) {
            out += "  posições " + (f.first ? std::to_string(*f.first) : std::string("?")) + "-" +
                   (f.last ? std::to_string(*f.last) : std::string("?"));
        }
        out += "  [linha " + std::to_string(f.line) + "]\n";
    }
    std::size_t errors = 0, warnings = 0;
    for (const DefinitionsProblem& p : r.problems) {
        out += p.line ? "linha " + std::to_string(p.line) + ": " : std::string();
        out += p.warning ? "aviso: " : "erro: ";
        out += p.text + "\n";
        (p.warning ? warnings : errors) += 1;
    }
    // With no errors the file is reported as read as written, counting any warnings in the
    // singular or plural.
    if (errors == 0) {
        out += "O assistente lê o ficheiro como está escrito";
        out += warnings ? " (" + std::to_string(warnings) + (warnings == 1 ? " aviso).\n" : " avisos).\n") : ".\n";
    } else {
        out += std::to_string(errors) + (errors == 1 ? " erro" : " erros") + ", " + std::to_string(warnings) +
               (warnings == 1 ? " aviso" : " avisos") + ".\n";
    }
    return out;
}

}  // namespace quarv
