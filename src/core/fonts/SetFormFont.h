// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "session/Connection.h"

namespace quarv {

// Kinds of controls a form holds, as far as the font routine tells them apart.
enum class ControlKind {
    OptionButton,
    TextBox,
    ComboBox,
    CheckBox,
    Label,
    ListBox,
    CommandButton,
    Frame,
    Picture,
    FileListBox,
    ListView,
    Other,
};

// A form seen by the font routine: its controls in collection order.
class FontForm {
public:
    virtual ~FontForm() = default;
    virtual std::size_t ControlCount() const = 0;
    virtual ControlKind Kind(std::size_t index) const = 0;
    virtual void SetFontName(std::size_t index, const std::string& name) = 0;
};

// The fonts installed on this machine, by index from 0.
class InstalledFonts {
public:
    virtual ~InstalledFonts() = default;
    virtual std::size_t FontCount() const = 0;
    virtual std::string FontName(std::size_t index) const = 0;
};

// Gives the text-bearing controls of `Frm` (option buttons, text boxes, combo
// boxes, check boxes, labels, list boxes) the screen font configured in
// tbConfig (module 3, "FXFontName"), once it is known to be installed.
//
// `Cn` null means the shared connection; it (or `Cn`) must be open. The font
// name is looked up once per thread: after a successful lookup every later
// call uses the cached name without a query. Returns true when fonts were
// applied; false when `Frm` is null, the connection is not open or the check
// of the connection fails, no installed font matches (letter case ignored),
// the configured name is "MS Sans Serif", or any error occurred. Reports
// nothing and never throws.
bool SetFormFont(FontForm* Frm, const std::shared_ptr<Connection>& Cn, const InstalledFonts& fonts);

// The query on tbConfig.
inline constexpr const char* kFontQuery =
    "SELECT valor, variavel FROM tbConfig WHERE (variavel = 'FXFontName' OR variavel = 'FXFontSize') AND "
    "module_id = 3";

// This thread's cached font name ("" until found).
const std::string& CachedFontName();
// Forgets this thread's cached font name (tests).
void forgetCachedFontName();

}  // namespace quarv
