// SPDX-License-Identifier: MIT
#include "SessionServices.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <mutex>

#include "MachineIdKeySource.h"
#include "session/Session.h"
#ifdef QUARV_HAVE_ODBC
#include "OdbcConnection.h"
#endif

namespace quarv {

namespace {
[[maybe_unused]] const bool machineKeyAtLoad = [] {
    if (!currentMachineKeySource()) installMachineKeySource();
    return true;
}();
}  // namespace

void connectSessionToPlatform() {
    // One check at a time, so that two first uses install one of each.
    static std::mutex wiring;
    std::lock_guard lock(wiring);
#ifdef QUARV_HAVE_ODBC
    if (!currentConnectionFactory()) odbc::installOdbcConnections();
#endif
    // Other events run while a connection opens; the short pause keeps the
    // wait from spinning a processor between two polls.
    if (!currentYieldHook()) {
        setYieldHook([] {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QThread::msleep(1);
        });
    }
}

}  // namespace quarv
