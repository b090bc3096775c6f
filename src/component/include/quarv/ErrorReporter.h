// SPDX-License-Identifier: MIT
// The receiver of the component's error reports; a host installs its own with
// quarv::setErrorReporterFactory.
#pragma once
#include "errors/ErrorReporter.h"
