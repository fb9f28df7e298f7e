/*
 * Collects facts about the run, the system and the hardware through Qt and two project helpers,
 * and writes them to the log as qInfo lines in a fixed order. The small helpers above the writer
 * shape its figures. The screen comes last, because its absence ends the function early.
 */
#include "app/StartBanner.h"

#include "app/CpuFeatures.h"
#include "platform/SystemMemory.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QStorageInfo>
#include <QSysInfo>
#include <QtDebug>

#include <cmath>

namespace {

// Rounds to the nearest whole multiple of 2^30 bytes: 16,500,000,000 bytes are about 15.37, plus
// 0.5 gives 15.87, and the floor is 15.
qint64 roundedGiB(double bytes)
{
    return qint64(std::floor(bytes / double(1ull << 30) + 0.5));
}

// Real numbers as a debug stream prints them: six significant digits at most.
QString real(double value)
{
    // 59.94026 becomes "59.9403", and 60.0 becomes "60" without trailing zeros.
    return QString::number(value, 'g', 6);
}

} // namespace

void writeStartBanner(const QList<QByteArray>& rawArguments, const QString& sessionId, const QString& serverName,
                      int threadCount, quint64 cpuFeatures)
{
    QString commandLine;
    for (const QByteArray& argument : rawArguments)
        commandLine += QString::fromUtf8(argument) + QLatin1Char(' ');
    // Without noquote() the stream would put quotation marks around the text and escape characters
    // in it.
    qInfo().noquote() << commandLine;
    qInfo().noquote() << QStringLiteral("session ") + sessionId + QStringLiteral(" started - ") + serverName;
    // One arg() call fills all three places in a single pass, so a "%1" inside a name is not
    // filled in again.
    qInfo().noquote() << QStringLiteral("launching %1 (%2 - x64 - Qt %3)")
                             .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion(),
                                  QString::fromLatin1(qVersion()));
    qInfo().noquote() << QStringLiteral("OS: %1 (Kernel: %2) / %3")
                             .arg(QSysInfo::prettyProductName(), QSysInfo::kernelVersion(), QLocale::system().name());
    qInfo().noquote() << QStringLiteral("CPU: %1 threads / %2").arg(threadCount).arg(CpuFeatures::label(cpuFeatures));
    qInfo().noquote() << QStringLiteral("RAM: %1 GB").arg(roundedGiB(double(physicalMemoryBytes())));
    const QStorageInfo root = QStorageInfo::root();
    qInfo().noquote() << QStringLiteral("HDD: %1 GB (%2 GB free)")
                             .arg(roundedGiB(double(root.bytesTotal())))
                             .arg(roundedGiB(double(root.bytesFree())));
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        qInfo().noquote() << QStringLiteral("SCR: none");
        return;
    }
    // The size is in device-independent pixels: 1280x720 at a pixel ratio of 1.5 stands for
    // 1920x1080 device pixels.
    qInfo().noquote() << QStringLiteral("SCR: %1x%2x%3@%4Hz (pixel ratio: %5)")
                             .arg(screen->geometry().width())
                             .arg(screen->geometry().height())
                             .arg(screen->depth())
                             .arg(real(screen->refreshRate()))
                             .arg(real(screen->devicePixelRatio()));
}
