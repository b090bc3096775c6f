// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

class QWidget;

namespace quarv {

// What runs at the end of every wizard's Form_Load with the wizard window:
// the form's font from the host's configuration. Installed once by the part
// of the component that knows the configuration; none by default.
using FormFontRoutine = std::function<void(QWidget& form)>;
void setFormFontRoutine(FormFontRoutine routine);
const FormFontRoutine& formFontRoutine();

}  // namespace quarv
