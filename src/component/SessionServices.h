// SPDX-License-Identifier: MIT
#pragma once

namespace quarv {

// The machine key of the scrambling routines (/etc/machine-id) is installed
// when the library is loaded: a host may scramble its credentials before it
// creates a General.
//
// Wires the database session to this platform whenever General needs it
// (SQLConnect, Build) and finds nothing installed: the ODBC connections and
// the yield to Qt's event loop while a connection opens. What the host has
// installed (setConnectionFactory, setYieldHook) is left alone.
void connectSessionToPlatform();

}  // namespace quarv
