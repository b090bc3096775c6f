// SPDX-License-Identifier: MIT
// The reporter interface is public; what follows are the component's own
// helpers around it.
#pragma once

#include <functional>
#include <memory>

#include <quarv/ErrorReporter.h>

namespace quarv {

// Installs the reporter used while no factory is installed by the host; the Qt
// platform installs one that also shows the user the error. An empty function
// restores `LogErrorReporter`.
void setDefaultErrorReporterFactory(ErrorReporterFactory factory);

// The factory currently installed (empty for the default).
ErrorReporterFactory currentErrorReporterFactory();

}  // namespace quarv
