// SPDX-License-Identifier: MIT
#include "fonts/SetFormFont.h"

#include "session/CheckSQLConnection.h"
#include "session/Session.h"
#include "text/Unicode.h"

namespace quarv {

namespace {

// The font name is kept per thread. An empty value means not yet found, so a lookup that finds
// nothing runs the query again on the next call.
thread_local std::string tCachedFontName;

// Only these kinds take the configured font; buttons, frames, pictures, list views and the other
// kinds keep theirs.
bool changesFont(ControlKind kind) {
    switch (kind) {
    case ControlKind::OptionButton:
    case ControlKind::TextBox:
    case ControlKind::ComboBox:
    case ControlKind::CheckBox:
    case ControlKind::Label:
    case ControlKind::ListBox: return true;
    default: return false;
    }
}

// The configured font name when an installed font matches it, else "".
std::string lookUpFontName(const InstalledFonts& fonts) {
    std::shared_ptr<Connection> shared;
    // A non-empty result from the connection check means failure; the lookup then gives "" instead
    // of querying.
    if (!CheckSQLConnection(nullptr, shared, true, true, false, false).empty()) return {};

    // The query also returns FXFontSize rows; only FXFontName is used, and if several rows hold
    // it, the last one wins.
    const QueryRows rows = SqlServer()->Execute(kFontQuery);
    std::string candidate;
    for (std::size_t r = 0; r < rows.RowCount(); ++r) {
        const auto& variavel = rows.Value(r, "variavel");
        const auto& valor = rows.Value(r, "valor");
        if (variavel && *variavel == "FXFontName" && valor) candidate = *valor;
    }
    if (candidate.empty()) return {};

    // Letter case is ignored in the match, but the configured spelling is what gets returned and
    // applied.
    const std::string wanted = upperCased(candidate);
    for (std::size_t i = 0; i < fonts.FontCount(); ++i) {
        if (upperCased(fonts.FontName(i)) == wanted) return candidate;
    }
    return {};
}

}  // namespace

const std::string& CachedFontName() { return tCachedFontName; }
void forgetCachedFontName() { tCachedFontName.clear(); }

bool SetFormFont(FontForm* Frm, const std::shared_ptr<Connection>& Cn, const InstalledFonts& fonts) {
    try {
        if (!Frm) return false;
        // A null `Cn` falls back to the shared connection. A closed connection returns before any
        // lookup, so no query runs on it.
        const std::shared_ptr<Connection> checked = Cn ? Cn : SqlServer();
        if (checked->State() != adStateOpen) return false;

        if (tCachedFontName.empty()) tCachedFontName = lookUpFontName(fonts);
        // "MS Sans Serif" counts as nothing to change, so controls keep their font and the call
        // reports false.
        if (tCachedFontName.empty() || tCachedFontName == "MS Sans Serif") return false;

        for (std::size_t i = 0; i < Frm->ControlCount(); ++i) {
            if (changesFont(Frm->Kind(i))) Frm->SetFontName(i, tCachedFontName);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace quarv
