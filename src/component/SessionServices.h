// SPDX-License-Identifier: MIT
#pragma once

namespace quarv {

// Wires the database session to this platform, once per process: the machine
// key of the scrambling routines (/etc/machine-id), the ODBC connections, the
// yield to Qt's event loop while a connection opens, and the configured font
// at the end of every wizard's Form_Load. A host may replace any of them
// afterwards (setMachineKeySource, setConnectionFactory, setYieldHook,
// setFormFontRoutine).
void installSessionServices();

}  // namespace quarv
