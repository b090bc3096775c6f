// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarv {

// ASCII letters compared without regard to case; other bytes exactly.
bool equalsAsciiNoCase(std::string_view a, std::string_view b);

// One "key=value" pair of a connection string, the value unquoted.
struct ConnectionPart {
    std::string key;
    std::string value;
};

// A value as written into an OLE DB style connection string: as it is, or,
// when it holds ';', '=', a quote, a brace or blanks at either end, between
// double quotes with inner double quotes doubled. A password or a server name
// therefore cannot add or change keys of the string.
std::string oledbValue(std::string_view value);

// The pairs of an OLE DB style connection string ("k=v;k2=\"v;2\""): keys and
// unquoted values trimmed of blanks, quoted values (double or single quotes,
// the quote doubled inside) taken exactly. Throws VbError 3001 for an
// unterminated quote or a part without '='.
std::vector<ConnectionPart> parseOledbConnectionString(std::string_view text);

// The value of the last pair named `key` (letter case ignored), or "" when absent.
std::string connectionValue(const std::vector<ConnectionPart>& parts, std::string_view key);

// The connection string of a login: provider, credentials, catalog, server and
// a 15-second connect timeout, in that order.
std::string sqlServerConnectionString(std::string_view persistSecurityInfo, std::string_view user,
                                      std::string_view password, std::string_view initialCatalog,
                                      std::string_view dataSource);

// `message` with every password removed: the values of "PWD=" and "Password="
// keys (plain, quoted or in braces) and every occurrence of each of `secrets`
// become "***". Empty secrets are skipped.
std::string scrubSecrets(std::string message, const std::vector<std::string>& secrets);

}  // namespace quarv
