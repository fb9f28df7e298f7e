// A program for the settings store test: it writes a settings store and is
// ended by the file size limit in the middle of the write, as a kill would
// end it, leaving what an interrupted write leaves beside the file.
//
//   settings_write_helper <organization> <application> <limit in bytes>

#include "core/GuardedSettings.h"

#include <QCoreApplication>

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 4)
        return 2;
    GuardedSettings store(arguments.at(1), arguments.at(2));
    store.setValue(QStringLiteral("lastfolder"), QString(100000, QLatin1Char('x')));

    // The limit's signal ends the process where the write crosses it; no
    // core file is written on the way.
    ::prctl(PR_SET_DUMPABLE, 0);
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 2;
    limit.rlim_cur = rlim_t(arguments.at(3).toLongLong());
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 2;
    std::signal(SIGXFSZ, SIG_DFL);
    store.save();
    return 3;
}
