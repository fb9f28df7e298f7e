#include "app/MainWindow.h"

#include "app/CommandLineMessage.h"
#include "app/SessionCommandWriter.h"
#include "app/SessionServer.h"
#include "display/ChannelsDisplay.h"
#include "display/FrequencyScale.h"
#include "display/SpectralChannel.h"
#include "display/WaveformChannel.h"
#include "panels/DisplayPanel.h"
#include "project/ProjectTabs.h"
#include "tests/app/TwoSineWav.h"
#include "tests/app/WindowTestSupport.h"
#include "widgets/QLineEditExt.h"

#include "pluginapi/ILayer.h"

#include <QDockWidget>
#include <QHash>
#include <QImage>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace WindowTestSupport;

namespace {

constexpr int WaitMs = 60000;
// The Display dock's width in the window at its default size.
constexpr int DockWidth = 300;

bool isUniform(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != image.pixel(0, 0))
                return false;
        }
    }
    return true;
}

} // namespace

// Ranges from a command line or the session socket, and numbers and colours
// from the settings file, however odd: the window still paints its views,
// the Display dock keeps its width and shows short numbers, and the sheet
// keeps the window dark. A stereo file of 2 s at 8 kHz is open throughout.
class TestWindowRanges : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PluginTree> m_tree;
    QTemporaryDir m_files;
    QString m_wav;

    std::unique_ptr<MainWindow> openWindow()
    {
        auto window = std::make_unique<MainWindow>();
        window->resize(1280, 768);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        return window;
    }

    // Every row of the channels display paints a spectrogram, a waveform and
    // a frequency ruler that are not a single colour, over a visible area
    // inside the project; the Display dock stays narrow and its fields show
    // finite numbers of a few digits.
    void verifyDrawn(MainWindow& window)
    {
        ChannelsDisplay* display = window.channelsDisplay();
        QCOMPARE(display->rowCount(), 2);
        const Area area = display->area();
        QVERIFY2(area.time >= 0.0 && area.timeLength > 0.0 && area.time + area.timeLength <= 16000.0,
                 qPrintable(QStringLiteral("time %1 + %2").arg(area.time).arg(area.timeLength)));
        QVERIFY2(area.frequency >= 0.0 && area.frequencyLength > 0.0 && area.frequency + area.frequencyLength <= 4000.0,
                 qPrintable(QStringLiteral("frequency %1 + %2").arg(area.frequency).arg(area.frequencyLength)));
        const ProjectState& state = window.projectTabs()->projects().at(0);
        const LayerPtr layer = state.layerRoot.layer(LayerRoot::Project)->children(0).value(0);
        QVERIFY(layer);
        for (int row = 0; row < 2; ++row) {
            SpectralChannel* spectrogram = display->spectralChannel(row);
            QTRY_VERIFY_WITH_TIMEOUT((spectrogram->grabFramebuffer(), spectrogram->hasTexture(layer)), WaitMs);
            QVERIFY2(!isUniform(spectrogram->grabFramebuffer()), qPrintable(QString::number(row)));
            WaveformChannel* waveform = display->waveformChannel(row);
            QTRY_VERIFY_WITH_TIMEOUT(!isUniform(waveform->grabFramebuffer()), WaitMs);
            QVERIFY(!isUniform(display->frequencyScale(row)->grab().toImage()));
        }

        auto* panel = window.findChild<DisplayPanel*>();
        QVERIFY(panel);
        QTRY_VERIFY2_WITH_TIMEOUT(panel->width() <= DockWidth, qPrintable(QString::number(panel->width())), WaitMs);
        for (QLineEditExt* field : panel->findChildren<QLineEditExt*>()) {
            const QString text = field->text();
            QVERIFY2(text.size() <= 12 && !text.contains("nan") && !text.contains("inf"),
                     qPrintable(field->toolTip() + ": " + text));
        }
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(korvane);
        QLoggingCategory::setFilterRules(QStringLiteral("korvane.*.debug=false"));
        m_wav = m_files.filePath(QStringLiteral("two.wav"));
        const double hz[2] = {440.0, 1500.0};
        QVERIFY(writeTwoSines(m_wav, hz));
    }

    void init()
    {
        m_tree = std::make_unique<PluginTree>();
        QVERIFY(m_tree->add(QStringLiteral("Files/wav"), KORVANE_FILE_PLUGIN));
        QVERIFY(loadSettings(m_tree->plugins(), m_tree->session()));
        // As start-up does: what the settings resource ships stands in for
        // a stored value that does not read.
        SettingsStore::captureDefaults(QCoreApplication::instance());
    }

    void cleanup() { m_tree.reset(); }

    void ranges_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("frequencies huge") << "-freqrange" << "-1e300" << "1e300";
        QTest::newRow("frequencies huge top") << "-freqrange" << "0" << "1e300";
        QTest::newRow("frequencies reversed") << "-freqrange" << "3000" << "-2000";
        QTest::newRow("frequencies equal") << "-freqrange" << "0" << "0";
        QTest::newRow("frequencies no numbers") << "-freqrange" << "abc" << "def";
        QTest::newRow("frequencies not finite") << "-freqrange" << "nan" << "inf";
        QTest::newRow("times at the ends of 64 bits") << "-timerange" << "-9223372036854775807"
                                                      << "9223372036854775807";
        QTest::newRow("times reversed") << "-timerange" << "12000" << "-8000";
        QTest::newRow("times equal") << "-timerange" << "0" << "0";
        // Positive spans too thin to draw, or whose end rounds onto their
        // start, widen to a frequency bin or a sample.
        QTest::newRow("frequencies a nanohertz wide") << "-freqrange" << "300" << "1e-9";
        QTest::newRow("frequencies below a double's step") << "-freqrange" << "300" << "1e-300";
        QTest::newRow("frequencies the smallest doubles") << "-freqrange" << "5e-324" << "1e-323";
        QTest::newRow("frequencies tiny from 0") << "-freqrange" << "0" << "1e-300";
        QTest::newRow("frequencies at the top, tiny") << "-freqrange" << "4000" << "-1e-9";
        QTest::newRow("times one sample") << "-timerange" << "8000" << "1";
    }

    // The range arrives twice: on the command line of the start that opens
    // the file, then as the same arguments from a second start over the
    // session socket to the running window.
    void ranges()
    {
        QFETCH(QString, option);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QTemporaryDir socketFolder;
        QLocalServer server;
        QVERIFY(SessionServer::listen(&server, socketFolder.filePath(QStringLiteral("kvp5srv"))));
        const QStringList arguments{QStringLiteral("Korvane"), m_wav, option, first, second};
        appendToImportQueue(commandLineMessage(arguments, QStringLiteral("/nowhere/Korvane"), QString(), QString()));
        std::unique_ptr<MainWindow> window = openWindow();
        QVERIFY(window);
        window->sessionImport();
        verifyDrawn(*window);

        window->attachSessionServer(&server);
        QSignalSpy finished(window.get(), &MainWindow::sessionSocketFinished);
        QLocalSocket client;
        client.connectToServer(server.fullServerName());
        QVERIFY(client.waitForConnected(5000));
        // Values the command line refuses give no record: the peer sends nothing.
        const QByteArray message =
            commandLineMessage({QStringLiteral("Korvane"), option, first, second}, QString(), QString(), QString());
        client.write(message);
        QVERIFY(message.isEmpty() || client.waitForBytesWritten(5000));
        client.disconnectFromServer();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, WaitMs);
        verifyDrawn(*window);
    }

    void hostileSettings_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("background with a rule after it") << QByteArray("colorback")
                                                         << "#282828;} QWidget{background:red";
        QTest::newRow("text colour with a rule for all") << QByteArray("colortext")
                                                         << "white;} * {background: red; color: red";
        QTest::newRow("background an open brace") << QByteArray("colorback") << "{";
        QTest::newRow("background transparent") << QByteArray("colorback") << "transparent";
        QTest::newRow("text colour see-through") << QByteArray("colortext") << "#00ff0000";
        QTest::newRow("lowest amplitude nan") << QByteArray("defaultlowdb") << "nan";
        QTest::newRow("lowest amplitude above the highest") << QByteArray("defaultlowdb") << "0";
        QTest::newRow("highest amplitude huge") << QByteArray("defaulthighdb") << "1e308";
        QTest::newRow("gamma -inf") << QByteArray("defaultgamma") << "-inf";
        QTest::newRow("sharpness huge") << QByteArray("defaultsharpness") << "1e300";
        QTest::newRow("waveform share nan") << QByteArray("waveformdisplay") << "nan";
    }

    void hostileSettings()
    {
        QFETCH(QByteArray, key);
        QFETCH(QString, value);
        QCoreApplication::instance()->setProperty(key.constData(), value);
        LogCapture log;
        appendToImportQueue(
            commandLineMessage({QStringLiteral("Korvane"), m_wav}, QStringLiteral("/nowhere/Korvane"), QString(),
                               QString()));
        std::unique_ptr<MainWindow> window = openWindow();
        QVERIFY(window);
        window->sessionImport();
        verifyDrawn(*window);
        QCOMPARE(log.linesStartingWith("Could not parse"), QStringList());
        QVERIFY(!qApp->styleSheet().contains(QRegularExpression(": *red")));
        auto* panel = window->findChild<DisplayPanel*>();
        const QColor background = paintedBackground(panel);
        QVERIFY2(background.lightness() < 80, qPrintable(background.name()));
        QVERIFY(qApp->styleSheet().contains(QLatin1String("color: #ffffff;")));
    }
};

QTEST_MAIN(TestWindowRanges)
#include "tst_windowranges.moc"
