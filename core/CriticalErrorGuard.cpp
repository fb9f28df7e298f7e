/*
 * Ties the process-wide crash guard to an object's lifetime: construction installs it, destruction
 * removes it. The message and program path are converted to plain byte strings at install time,
 * and a failed installation is only logged.
 */
#include "core/CriticalErrorGuard.h"

#include "platform/CrashGuard.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>

CriticalErrorGuard::CriticalErrorGuard(const QString& message)
{
    install(message);
}

CriticalErrorGuard::~CriticalErrorGuard()
{
    remove();
}

void CriticalErrorGuard::install(const QString& message)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application)
        application->setProperty("errormessage", message);
    CrashRestart restart;
    // Without an application object there is no path to ask for, so program keeps its default.
    if (application)
        restart.program = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    restart.message = message.toUtf8().toStdString();
    // The tag of the log's critical lines; the handler may not format the time.
    restart.logPrefix = "CRITICAL\t";
    if (!installCrashGuard(restart))
        qWarning() << "crash guard not installed";
}

void CriticalErrorGuard::remove()
{
    removeCrashGuard();
}
