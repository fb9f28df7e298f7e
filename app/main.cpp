/*
 * Carries a run from the raw command line to the event loop and down again. What Qt reads from the
 * environment is set before the application object exists; then come the settings, the log's final
 * place, a possible restart with another scale factor, the search for a running instance, and last
 * the server and the window. Settings live as dynamic properties on the application object, so
 * each step depends on the ones that filled them. Several paths return before the event loop: a
 * message to show, an unknown edition, a restart, or a hand-over to a running instance.
 */
#include "app/CommandLineMessage.h"
#include "app/CpuFeatures.h"
#include "app/LogPruning.h"
#include "app/Logging.h"
#include "app/MainWindow.h"
#include "app/ParentHost.h"
#include "app/QApplicationExt.h"
#include "app/RawArguments.h"
#include "app/RunTimeProperties.h"
#include "app/ScaleFactorArgument.h"
#include "app/SessionCommandWriter.h"
#include "app/SessionServer.h"
#include "app/SettingsStore.h"
#include "app/StartBanner.h"
#include "app/ThreadLimit.h"
#include "core/GuardedSettings.h"
#include "core/Metatypes.h"
#include "core/SettingsBounds.h"
#include "core/Transform.h"
#include "dialogs/ProgressStepper.h"
#include "widgets/Prompt.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLocale>
#include <QMetaEnum>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <memory>

namespace {

// Hooks for the tests that run the staged program; read nowhere else.
//   KORVANE_TEST_PROMPTS   comma-separated answers ("Ok", "Yes", "No", ...)
//                          given in turn to the message boxes in place of a
//                          person; past the last one a box gets its default
//                          button, else Cancel, No or Ok, the first offered.
//                          Setting it (even empty) makes every box answered
//                          this way and written to standard error as
//                          "KORVANE_TEST prompt|<kind>|<title>|<text>|<answer>".
//   KORVANE_TEST_QUIT      quit as soon as the event loop runs.
//   KORVANE_TEST_QUIT_AFTER_SOCKET
//                          quit once the first session socket has ended and
//                          what it sent has run.
//   KORVANE_TEST_PRINT_RESTART
//                          write a restart as "KORVANE_TEST restart|<arguments>"
//                          (joined by "|") to standard error instead of
//                          starting it.
void installTestPromptHook()
{
    if (!qEnvironmentVariableIsSet("KORVANE_TEST_PROMPTS"))
        return;
    // Empty parts are dropped and use up no box: "Ok,,No" holds two answers.
    const QStringList script =
        qEnvironmentVariable("KORVANE_TEST_PROMPTS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    // `next` is kept inside the responder, hence `mutable`: it counts the answers used from one
    // box to the next.
    Prompt::setResponder([script, next = 0](const Prompt::Request& request) mutable {
        // Indexed by the number of request.kind below, so the order must follow that enumeration.
        static const char* const kinds[] = {"Information", "Warning", "Critical", "Question"};
        const QMetaEnum buttons =
            QMessageBox::staticMetaObject.enumerator(QMessageBox::staticMetaObject.indexOfEnumerator("StandardButtons"));
        QMessageBox::StandardButton answer = request.defaultButton;
        if (next < script.size())
            answer = QMessageBox::StandardButton(buttons.keyToValue(script.at(next++).trimmed().toLatin1()));
        else if (answer == QMessageBox::NoButton)
            for (QMessageBox::StandardButton escape : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok})
                if (request.buttons & escape) {
                    // A box with Yes and No and no default button is answered No: Cancel is tried
                    // first, but the box does not offer it.
                    answer = escape;
                    break;
                }
        // Line breaks become the two characters "\n", so that each box makes exactly one line of
        // output.
        auto oneLine = [](QString text) { return text.replace(QLatin1Char('\n'), QLatin1String("\\n")); };
        const QString line = QStringLiteral("KORVANE_TEST prompt|%1|%2|%3|%4\n")
                                 .arg(QLatin1String(kinds[int(request.kind)]), oneLine(request.title),
                                      oneLine(request.text), QLatin1String(buttons.valueToKey(answer)));
        std::fputs(line.toUtf8().constData(), stderr);
        std::fflush(stderr);
        return answer;
    });
}

// Returns whether the new process was started; the callers end this run on true and go on with it
// on false.
bool startDetached(const QString& program, const QStringList& arguments)
{
    if (qEnvironmentVariableIsSet("KORVANE_TEST_PRINT_RESTART")) {
        const QString line = QStringLiteral("KORVANE_TEST restart|") + arguments.join(QLatin1Char('|'))
                             + QLatin1Char('\n');
        std::fputs(line.toUtf8().constData(), stderr);
        std::fflush(stderr);
        // Reported as started, so that the caller closes down just as after a real restart.
        return true;
    }
    return QProcess::startDetached(program, arguments);
}

QString utf8(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

} // namespace

// The exit code is 0 after a shown message, an unknown edition, a restart or a completed
// hand-over, 1 when the hand-over failed, and otherwise what the event loop returned.
int main(int argc, char* argv[])
{
    // Taken before the application object is made, since Qt's constructor removes the options it
    // handles itself from argv.
    const RawArguments raw(argc, argv);
    const bool debug = raw.contains("-debug");
    qInstallMessageHandler(messageHandler);
    // The fields run from the year down to the millisecond at fixed widths, so log files named
    // after it sort by time. The id holds no colon, which Windows does not allow in file names.
    const QString sessionId = QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd-HH.mm.ss.zzz"));
    // A first place for the log only: the configured folder is known once the settings are loaded,
    // and the log then moves there under the same session id.
    if (debug)
        setLogFile(RunTimeProperties::documentsFolder() + QLatin1Char('/') + sessionId + QStringLiteral(".txt"), true);
    else
        setLogFile(QString(), false);
    LOG_DEBUG("main") << "log started";

    // Qt reads these variables while the application object is being built, so setting them after
    // that would have no effect.
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    qputenv("QT_OPENGL", "desktop");
    Transform::initialiseLibrary();
    Q_INIT_RESOURCE(korvane);
    registerMetatypes();
    // Zero stands for "no usable factor given"; the check against the screen further down relies
    // on it.
    double argumentScaleFactor = 0.0;
    for (const QByteArray& factor : raw.valuesOf("-dpiscaling")) {
        if (!isUsableScaleFactor(factor)) {
            qWarning().noquote() << QStringLiteral("-dpiscaling %1 is ignored: the factor must be a number from %2 to %3")
                                        .arg(QString::fromLatin1(factor))
                                        .arg(MinimumScaleFactor)
                                        .arg(MaximumScaleFactor);
            continue;
        }
        // Automatic scaling is switched off so that it does not add to the given factor. The last
        // usable value wins: "1.5" followed by "abc" leaves 1.5 in force.
        qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "0");
        qputenv("QT_SCALE_FACTOR", factor);
        argumentScaleFactor = factor.toDouble();
    }
    const quint64 cpuFeatures = CpuFeatures::limit(CpuFeatures::detect(), raw.valuesOf("-cpu"));
    CpuFeatures::setActive(cpuFeatures);
    const QList<QByteArray> threadValues = raw.valuesOf("-threads");
    const int threadCount = limitedThreadCount(QThread::idealThreadCount(), threadValues);
    // The global pool keeps Qt's own limit unless "-threads" was given. With 16 ideal threads, a
    // value of 4 gives 4, 64 gives 16 and 0 gives 1.
    if (!threadValues.isEmpty())
        QThreadPool::globalInstance()->setMaxThreadCount(threadCount);
    LOG_DEBUG("main") << "early init done";

    const QString parentPath = ParentHost::parentProcessPath();
    LOG_DEBUG("main") << "parent process: " << parentPath;
    QString parentName = ParentHost::hostNameFor(parentPath);
    // A name on the command line takes precedence over the detected one, and the last of several
    // counts.
    for (const QByteArray& name : raw.valuesOf("-parent"))
        parentName = utf8(name);
    QString serverName;
    for (const QByteArray& name : raw.valuesOf("-server"))
        serverName = utf8(name);

    LOG_DEBUG("main") << "creating app";
    // Held by pointer so that each way out can destroy it at a chosen point. Qt keeps a reference
    // to argc, which as a parameter of main outlives the object.
    auto application = std::make_unique<QApplicationExt>(argc, argv, parentName, serverName);
    LOG_DEBUG("main") << "app created";
    ProgressStepper::install();
    // Has to come before the first Prompt call below, or that box would wait for a person.
    installTestPromptHook();
    const QStringList arguments = QCoreApplication::arguments();

    // Such a run only shows a message: it returns before settings are loaded or a running instance
    // is looked for.
    if (ListedArguments::contains(arguments, QStringLiteral("-criticalerror"))) {
        const QString title = ListedArguments::valueAfter(arguments, QStringLiteral("-criticalerror"), 1);
        const QString text = ListedArguments::valueAfter(arguments, QStringLiteral("-criticalerror"), 2);
        LOG_DEBUG("main") << "critical error message (" << title << ") " << text;
        Prompt::critical(nullptr, QStringLiteral("Critical Error (%1)").arg(title), text);
        application.reset();
        return 0;
    }

    QString editionId = SettingsStore::editionFromFile(QCoreApplication::applicationDirPath()
                                                       + QStringLiteral("/../Resources"));
    // An edition on the command line replaces the one from the file, but only when a value follows
    // the option.
    if (ListedArguments::hasValue(arguments, QStringLiteral("-edition")))
        editionId = ListedArguments::valueAfter(arguments, QStringLiteral("-edition"));
    LOG_DEBUG("main") << "loading properties...";
    if (!SettingsStore::load(application.get(), &editionId)) {
        LOG_DEBUG("main") << editionId << " is not a valid edition id";
        Prompt::warning(nullptr, QStringLiteral("Error"), editionId + QStringLiteral(" is not a valid edition id."));
        return 0;
    }
    LOG_DEBUG("main") << "edition found";
    RunTimeProperties::set(application.get(), sessionId, QCoreApplication::applicationDirPath());
    RunTimeProperties::applyIdentity(application.get());
    // Read before applyStored() can put stored values over them; ensureFolder() gets them below as
    // the default paths.
    const QString defaultSessionPath = application->property("sessionpath").toString();
    const QString defaultLogsPath = application->property("logspath").toString();

    // Must run before applyStored(), while the properties do not yet hold any stored value.
    SettingsStore::captureDefaults(application.get());
    std::unique_ptr<GuardedSettings> store = SettingsStore::openStore(application.get());
    // What a run that was killed while writing its settings left beside them.
    store->removeLeftovers();
    SettingsStore::applyStored(application.get(), *store,
                               ListedArguments::contains(arguments, QStringLiteral("-reset")));
    QString storeError;
    // A failed save is only logged; the run goes on with the properties as they are in memory.
    if (!store->save(&storeError))
        qWarning().noquote() << "settings:" << storeError;

    RunTimeProperties::ensureFolder(application.get(), "sessionpath", defaultSessionPath);
    RunTimeProperties::ensureFolder(application.get(), "logspath", defaultLogsPath);
    // Read only now, after ensureFolder() had its chance to change the property.
    const QString logsPath = application->property("logspath").toString();
    LOG_DEBUG("main") << "relocating log to \"" << logsPath << "\"...";
    // On failure the user is told, but the start goes on.
    if (!setLogFile(logsPath + QLatin1Char('/') + sessionId + QStringLiteral(".txt"), debug)) {
        Prompt::critical(nullptr, QStringLiteral("Error creating log file"),
                         QStringLiteral("Could not create log file.<br/>Check file permissions for %1").arg(logsPath));
    }
    LOG_DEBUG("main") << "log relocated";

    const QScreen* screen = QGuiApplication::primaryScreen();
    // The factor applies before any screen is known: one too large for this
    // screen would make every window larger than the screen.
    if (screen && argumentScaleFactor > 0.0) {
        // The geometry is in scaled units, so the ratio turns it back into device pixels: a screen
        // 1080 pixels high reports 540 at a ratio of 2, and 540 * 2 is 1080.
        const double heightPixels = screen->geometry().height() * screen->devicePixelRatio();
        // mid(1) drops the program's path, which startDetached() gets separately. An empty list
        // means that the factor can stay.
        const QStringList restartArguments = scaleFactorCapRestart(arguments.mid(1), argumentScaleFactor, heightPixels);
        if (!restartArguments.isEmpty()) {
            // Qt knows the screen's height only as rounded at the factor, so
            // its height in device pixels comes out as a fraction: the
            // height at the factor is the figure the decision rests on.
            qWarning().noquote() << QStringLiteral("-dpiscaling %1 is too large for this screen: at that factor it is "
                                                   "%2 pixels high, below the %3 a window needs; restarting with %4")
                                        .arg(argumentScaleFactor)
                                        .arg(qRound(heightPixels / argumentScaleFactor))
                                        .arg(RunTimeProperties::MinimumScaledScreenHeight)
                                        .arg(restartArguments.last());
            if (startDetached(QCoreApplication::applicationFilePath(), restartArguments)) {
                closeLogFile();
                application.reset();
                return 0;
            }
            qWarning().noquote() << "could not restart with the scale factor" << restartArguments.last()
                                 << "- going on without it";
        }
    }
    // The restart below adds "-dpiscaling" to the arguments, so the new process skips this block;
    // without the check it could restart again and again.
    if (screen && !ListedArguments::contains(arguments, QStringLiteral("-dpiscaling"))) {
        const QVariant factor =
            RunTimeProperties::scaleRestartFactor(application->property("dpiscaling"), screen->geometry().height());
        if (factor.isValid()) {
            application->setProperty("dpiscaling", factor);
            LOG_DEBUG("main") << "restarting with custom dpiscaling (" << factor.toString() << ")";
            const QStringList restartArguments =
                arguments.mid(1) + QStringList{QStringLiteral("-dpiscaling"), factor.toString()};
            if (startDetached(QCoreApplication::applicationFilePath(), restartArguments)) {
                closeLogFile();
                application.reset();
                return 0;
            }
            qWarning().noquote() << "could not restart with the scale factor" << factor.toString()
                                 << "- going on without it";
        }
    }

    // Installing a translator does not hand over ownership, so both live in main's own scope,
    // where they last through the event loop.
    QTranslator baseTranslator;
    QTranslator appTranslator;
    const QString language = application->property("language").toString();
    const QString translations = QStringLiteral(":/language");
    // A chosen language names its files directly: "de" loads "qtbase_de" and "app_de". Otherwise
    // Qt picks the files by the system's locale. Where no file is found, the texts stay in their
    // source language.
    if (!language.isEmpty()) {
        baseTranslator.load(QStringLiteral("qtbase_") + language, translations);
        appTranslator.load(QStringLiteral("app_") + language, translations);
    } else {
        baseTranslator.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"), translations);
        appTranslator.load(QLocale::system(), QStringLiteral("app"), QStringLiteral("_"), translations);
    }
    // Qt asks the translator installed last first, so the application's own texts take precedence
    // over Qt's.
    QCoreApplication::installTranslator(&baseTranslator);
    QCoreApplication::installTranslator(&appTranslator);

    // Built once, because the same bytes go to the import queue and, if an instance answers, to
    // that instance.
    const QByteArray message = commandLineMessage(arguments, QCoreApplication::applicationFilePath(),
                                                  application->parentName(), application->serverName());
    appendToImportQueue(message);

    // Edition "abc" with major version 3 gives "abc3srv", so only starts of the same edition and
    // major version find each other.
    const QString sessionServerName = editionId + application->property("major").toString() + QStringLiteral("srv");
    const QString sessionSocketPath = SessionServer::socketPath(sessionServerName);
    LOG_DEBUG("main") << "connecting to " << sessionServerName << "...";
    {
        // The inner scope ends the client socket before this process starts to listen on the same
        // path.
        QLocalSocket instance;
        // Connecting has to be tried before listening, since a successful connection is what shows
        // that another instance is running.
        if (SessionServer::connectToInstance(&instance, sessionSocketPath)) {
            LOG_DEBUG("main") << "active session found, sending commands and closing";
            QString error;
            const bool sent = SessionServer::sendMessage(&instance, message, &error);
            // A start whose files were not handed over must not pass for one
            // that was.
            if (!sent)
                qCritical().noquote() << "could not hand the command line to the running instance:" << error;
            closeLogFile();
            application.reset();
            return sent ? 0 : 1;
        }
    }
    LOG_DEBUG("main") << "no session found";
    LOG_DEBUG("main") << "creating " << sessionServerName;
    // Made before the window, which only gets a plain pointer to it; this function keeps
    // ownership.
    auto server = std::make_unique<QLocalServer>();
    SessionServer::listen(server.get(), sessionSocketPath);

    // Placed after the search for an instance, so a start that merely hands over its command line
    // prunes no logs and writes no banner.
    pruneLogs(logsPath, SettingsBounds::count("maxlogs"), openLogFile());
    writeStartBanner(raw.all(), sessionId, sessionServerName, threadCount, cpuFeatures);

    auto window = std::make_unique<MainWindow>();
    // The window is the receiver here, so Qt drops these connections by itself when the window is
    // destroyed.
    QObject::connect(application.get(), &QApplicationExt::keyboardModifiersChanged, window.get(),
                     &MainWindow::setModifier);
    QObject::connect(application.get(), &QApplicationExt::tabletProximityChanged, window.get(),
                     &MainWindow::setTabletProximity);
    QObject::connect(application.get(), &QApplicationExt::sessionImported, window.get(), &MainWindow::sessionImport);
    // Queued, so that quit() runs from the event loop after the code that emitted the signal has
    // returned.
    if (qEnvironmentVariableIsSet("KORVANE_TEST_QUIT_AFTER_SOCKET"))
        QObject::connect(window.get(), &MainWindow::sessionSocketFinished, application.get(), &QCoreApplication::quit,
                         Qt::QueuedConnection);
    window->attachSessionServer(server.get());

    // quit() does nothing before the event loop runs, so a zero timer calls it on the loop's first
    // pass.
    if (qEnvironmentVariableIsSet("KORVANE_TEST_QUIT"))
        QTimer::singleShot(0, application.get(), &QCoreApplication::quit);
    const int result = QCoreApplication::exec();

    LOG_DEBUG("main") << "app closed";
    LOG_DEBUG("main") << "deleting objects and server...";
    // The window goes first, while the server it was given and the application object still exist;
    // widgets must not outlive the application object.
    window.reset();
    server->close();
    application.reset();
    // Written when the application object is already gone, so the message handler has to work
    // without it.
    qInfo() << "session ended";
    return result;
}
