/*
 * Hands ErrorBeep the desktop beep, calling it directly on the application's thread and queuing it
 * to that thread from any other one.
 */
#include "system_beep.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>

#include "util/Vop_tool.h"

namespace {

void Beep()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr)
        return;
    if (QThread::currentThread() == app->thread())
        QApplication::beep();
    else
        QMetaObject::invokeMethod(
            app, [] { QApplication::beep(); }, Qt::QueuedConnection);
}

} // namespace

void InstallSystemBeep() { SetErrorBeepHook(&Beep); }
