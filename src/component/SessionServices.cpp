// SPDX-License-Identifier: MIT
#include "SessionServices.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <mutex>

#include "FormHooks.h"
#include "MachineIdKeySource.h"
#include "QtFontForm.h"
#include "session/Session.h"
#ifdef QUARV_HAVE_ODBC
#include "OdbcConnection.h"
#endif

namespace quarv {

namespace {
// The scrambling routines work as soon as the library is loaded: a host may
// scramble its credentials before it creates a General.
[[maybe_unused]] const bool machineKeyAtLoad = [] {
    if (!currentMachineKeySource()) installMachineKeySource();
    return true;
}();
}  // namespace

void installSessionServices() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!currentMachineKeySource()) installMachineKeySource();
#ifdef QUARV_HAVE_ODBC
        if (!currentConnectionFactory()) odbc::installOdbcConnections();
#endif
        // Other events run while a connection opens; the short pause keeps
        // the wait from spinning a processor between two polls.
        setYieldHook([] {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QThread::msleep(1);
        });
        if (!formFontRoutine()) setFormFontRoutine([](QWidget& form) { qt::applyConfiguredFont(form); });
    });
}

}  // namespace quarv
