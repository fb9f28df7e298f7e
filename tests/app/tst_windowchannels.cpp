/*
 * Opens files through the window's parse hook and checks what the channels display holds
 * afterwards. For a good file it waits until each row has the layer's texture, grabs the picture
 * and compares the brightest pixel of several columns with the position worked out from the
 * frequency scale. For a bad file it expects one prompt and no rows. init builds a new plug-in
 * tree with the WAV reader before each test, and cleanup drops it once the test's local window is
 * gone.
 */
#include "app/MainWindow.h"

#include "core/Convert.h"
#include "display/ChannelsDisplay.h"
#include "display/SpectralChannel.h"
#include "project/ProjectTabs.h"
#include "tests/app/TwoSineWav.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/support/ModalTestSupport.h"

#include "pluginapi/ILayer.h"

#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace WindowTestSupport;

namespace {

// An unweighted sum from 0 to 765; it serves only to rank pixels against each other.
int brightness(QRgb pixel)
{
    return qRed(pixel) + qGreen(pixel) + qBlue(pixel);
}

} // namespace

// The channels display inside the window: a file opened the program's way
// shows one row per channel, each with its own spectrum; a file the reader
// refuses leaves the display empty.
class TestWindowChannels : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PluginTree> m_tree;
    QTemporaryDir m_files;

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(korvane);
        QLoggingCategory::setFilterRules(QStringLiteral("korvane.*.debug=false"));
    }

    void init()
    {
        m_tree = std::make_unique<PluginTree>();
        QVERIFY(m_tree->add(QStringLiteral("Files/wav"), KORVANE_FILE_PLUGIN));
        QVERIFY(loadSettings(m_tree->plugins(), m_tree->session()));
    }

    void cleanup() { m_tree.reset(); }

    // Each channel's sine is brightest, in every column, at its row on the
    // display's frequency scale.
    void openedFileShowsEachChannel()
    {
        // Two different frequencies, so that swapped or mixed channels put a peak in the wrong
        // place.
        const double hz[2] = {1000.0, 2500.0};
        const QString path = m_files.filePath(QStringLiteral("two.wav"));
        QVERIFY(writeTwoSines(path, hz));
        MainWindow window;
        window.resize(1200, 1000);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.projectHooks().parse(path, 0, 0, QString(), QString()));

        ChannelsDisplay* display = window.channelsDisplay();
        QCOMPARE(display->rowCount(), 2);
        const ProjectState& state = window.projectTabs()->projects().at(0);
        const LayerPtr layer = state.layerRoot.layer(LayerRoot::Project)->children(0).value(0);
        QVERIFY(layer);
        Convert convert(&state.format);
        convert.setFreqScale(state.freqScale);
        const Area visible = convert.warpArea(display->area());
        // Guards the division by frequencyLength below.
        QVERIFY(visible.frequencyLength > 0.0);

        for (int row = 0; row < 2; ++row) {
            SpectralChannel* view = display->spectralChannel(row);
            QVERIFY(view->isVisible());
            // The comma operator makes every retry draw a frame first and then ask for the
            // texture. The picture is thrown away; the one to measure is grabbed below, once the
            // texture is there.
            QTRY_VERIFY_WITH_TIMEOUT((view->grabFramebuffer(), view->hasTexture(layer)), 60000);
            const QImage image = view->grabFramebuffer();
            QVERIFY(image.height() > 40);
            // Pixel rows count downwards while frequency rises upwards, hence the 1.0 minus. A
            // tone a quarter of the way up a 400 pixel image is expected at 400 * 0.75 = 300.
            const double expected = image.height()
                                    * (1.0 - (convert.warpFrequency(hz[row]) - visible.frequency) / visible.frequencyLength);
            // Samples columns away from the edges: a width of 800 gives 100, 300, 500 and 700.
            for (int x = image.width() / 8; x < image.width(); x += image.width() / 4) {
                int brightest = 0;
                // The strict comparison keeps the topmost of equally bright pixels, so a column of
                // one colour yields 0.
                for (int y = 1; y < image.height(); ++y)
                    brightest = brightness(image.pixel(x, y)) > brightness(image.pixel(x, brightest)) ? y : brightest;
                // Adding 0.5 measures from the pixel's centre: row 299 counts as 299.5, which is
                // 0.5 away from an expected 300.
                QVERIFY2(std::abs(brightest + 0.5 - expected) <= 3.0,
                         qPrintable(QStringLiteral("row %1, column %2: brightest at %3, expected %4")
                                        .arg(row)
                                        .arg(x)
                                        .arg(brightest)
                                        .arg(expected)));
            }
        }
    }

    void refusedFileLeavesTheDisplayEmpty()
    {
        const QString path = m_files.filePath(QStringLiteral("broken.wav"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The length is given because the text holds zero bytes. After the WAVE tag come just four
        // bytes, too few for a chunk's name and size.
        file.write("RIFF\x10\0\0\0WAVEjunk", 16);
        file.close();
        MainWindow window;
        // Must exist before parse runs, so that the prompt about the refused file is recorded.
        TestSupport::PromptRecorder prompts;
        QVERIFY(!window.projectHooks().parse(path, 0, 0, QString(), QString()));
        QCOMPARE(prompts.requests.size(), 1);
        QCOMPARE(window.channelsDisplay()->rowCount(), 0);
        // isHidden() asks about the widget's own state, so a hidden parent could not make this
        // pass.
        QVERIFY(window.channelsDisplay()->rowsWidget()->isHidden());
    }
};

QTEST_MAIN(TestWindowChannels)
#include "tst_windowchannels.moc"
