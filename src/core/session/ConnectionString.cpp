// SPDX-License-Identifier: MIT
#include "session/ConnectionString.h"

#include "errors/VbError.h"

namespace quarv {

namespace {

// Only A to Z are lowered; every other byte, including each byte of a UTF-8 sequence, compares
// exactly.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

[[noreturn]] void malformed() { throw VbError(vberr::BadArguments); }

// Position of `needle` in `haystack` from `from`, ASCII case ignored.
std::size_t findNoCase(std::string_view haystack, std::string_view needle, std::size_t from) {
    // An empty needle is reported as absent rather than found at `from`.
    if (needle.empty() || haystack.size() < needle.size()) return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= haystack.size(); ++i) {
        if (equalsAsciiNoCase(haystack.substr(i, needle.size()), needle)) return i;
    }
    return std::string_view::npos;
}

// End of a value starting at `pos`: a braced or quoted value ends after its
// closing mark (doubled marks stay inside), any other at the next ';'.
std::size_t valueEnd(std::string_view s, std::size_t pos) {
    // Example: for {a}}b};x at pos 0 the doubled '}}' stays inside, and the result is 6, the index
    // of the ';' after the closing '}'.
    if (pos < s.size() && (s[pos] == '{' || s[pos] == '"' || s[pos] == '\'')) {
        const char close = s[pos] == '{' ? '}' : s[pos];
        std::size_t i = pos + 1;
        while (i < s.size()) {
            if (s[i] == close) {
                if (i + 1 < s.size() && s[i + 1] == close) {
                    i += 2;
                    continue;
                }
                return i + 1;
            }
            ++i;
        }
        // An unclosed mark runs the value to the end of the text.
        return s.size();
    }
    const std::size_t semi = s.find(';', pos);
    // A plain value stops before the ';', so the separator is left in place.
    return semi == std::string_view::npos ? s.size() : semi;
}

void replaceAll(std::string& text, const std::string& what, std::string_view with) {
    // An empty pattern would match at every position and never advance, so it is skipped.
    if (what.empty()) return;
    std::size_t pos = 0;
    while ((pos = text.find(what, pos)) != std::string::npos) {
        text.replace(pos, what.size(), with);
        // Searching resumes after the inserted text, so a replacement that itself contains the
        // pattern is not replaced again.
        pos += with.size();
    }
}

}  // namespace

bool equalsAsciiNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

std::string oledbValue(std::string_view value) {
    // Example: p;w"d holds ';' and becomes "p;w""d" with the inner quote doubled, while abc is
    // written unchanged; single quotes are left as they are inside the double quotes.
    const bool needsQuotes = value.find_first_of(";=\"'{}") != std::string_view::npos ||
                             (!value.empty() && (isBlank(value.front()) || isBlank(value.back())));
    if (!needsQuotes) return std::string(value);
    std::string out = "\"";
    for (char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// Example: a=1; b = "x;y" ;;c= gives a/1, b/x;y and c with an empty value; the empty part between
// ';;' is skipped.
std::vector<ConnectionPart> parseOledbConnectionString(std::string_view text) {
    std::vector<ConnectionPart> parts;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t semi = text.find(';', pos);
        const std::size_t eq = text.find('=', pos);
        // The ';' found here may lie inside a later quoted value; it matters only when it comes
        // before the first '=', meaning the current part has no '='.
        if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
            // A part without '=' is allowed only when blank ("a=1;;b=2", a trailing ';').
            const std::size_t end = semi == std::string_view::npos ? text.size() : semi;
            if (!trimBlanks(text.substr(pos, end - pos)).empty()) malformed();
            pos = end + 1;
            continue;
        }
        ConnectionPart part;
        part.key = std::string(trimBlanks(text.substr(pos, eq - pos)));
        std::size_t v = eq + 1;
        while (v < text.size() && isBlank(text[v])) ++v;
        // A value counts as quoted only when its first non-blank character is a quote.
        if (v < text.size() && (text[v] == '"' || text[v] == '\'')) {
            const char quote = text[v];
            std::size_t i = v + 1;
            bool closed = false;
            while (i < text.size()) {
                if (text[i] == quote) {
                    // A doubled quote inside stands for one quote character of the value.
                    if (i + 1 < text.size() && text[i + 1] == quote) {
                        part.value += quote;
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                part.value += text[i++];
            }
            if (!closed) malformed();
            while (i < text.size() && isBlank(text[i])) ++i;
            // Anything other than blanks between the closing quote and the next ';' makes the
            // string malformed.
            if (i < text.size() && text[i] != ';') malformed();
            // At the end of the text this moves pos one past the end, which ends the loop.
            pos = i + 1;
        } else {
            const std::size_t end = semi == std::string_view::npos ? text.size() : semi;
            part.value = std::string(trimBlanks(text.substr(v, end - v)));
            pos = end + 1;
        }
        // A part such as '=x' has an empty key and is refused after its value has been read.
        if (part.key.empty()) malformed();
        parts.push_back(std::move(part));
    }
    return parts;
}

std::string connectionValue(const std::vector<ConnectionPart>& parts, std::string_view key) {
    std::string value;
    for (const auto& p : parts) {
        if (equalsAsciiNoCase(p.key, key)) value = p.value;
    }
    return value;
}

std::string sqlServerConnectionString(std::string_view persistSecurityInfo, std::string_view user,
                                      std::string_view password, std::string_view initialCatalog,
                                      std::string_view dataSource) {
    // Each variable value passes through oledbValue, so a value holding ';' or '=' stays a single
    // value of its own key.
    std::string s = "Provider=SQLOLEDB.1;";
    s += "Persist Security Info=" + oledbValue(persistSecurityInfo) + ";";
    s += "User ID=" + oledbValue(user) + ";";
    s += "Password=" + oledbValue(password) + ";Encrypt=yes;";
    s += "Initial Catalog=" + oledbValue(initialCatalog) + ";";
    s += "Data Source=" + oledbValue(dataSource) + ";";
    s += "Connect Timeout=15";
    return s;
}

std::string scrubSecrets(std::string message, const std::vector<std::string>& secrets) {
    // The keys are found anywhere in the message, in any letter case, so the tail of a longer key
    // ending in 'pwd=' is masked too.
    for (std::string_view key : {"pwd=", "password="}) {
        std::size_t pos = 0;
        while ((pos = findNoCase(message, key, pos)) != std::string::npos) {
            std::size_t v = pos + key.size();
            while (v < message.size() && message[v] == ' ') ++v;
            // Example: in Password={a;b};x the value {a;b} ends after its brace, giving
            // Password=***;x.
            const std::size_t end = valueEnd(message, v);
            message.replace(v, end - v, "***");
            // Resuming after the three mask characters moves the search past this value.
            pos = v + 3;
        }
    }
    // The listed secrets are masked after the keyed values, which catches passwords that appear
    // without a key.
    for (const auto& secret : secrets) replaceAll(message, secret, "***");
    return message;
}

}  // namespace quarv
