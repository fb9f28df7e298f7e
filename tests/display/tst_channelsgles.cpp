#include "display/ChannelsDisplay.h"

#include "core/Transform.h"
#include "display/SpectralChannel.h"
#include "display/WaveformChannel.h"
#include "tests/support/AppPropertyScope.h"
#include "tests/support/TestProject.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QOpenGLContext>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

QMutex s_mutex;
QStringList s_warnings;
QtMessageHandler s_previous = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg) {
        QMutexLocker locker(&s_mutex);
        s_warnings << message;
    }
    if (s_previous)
        s_previous(type, context, message);
}

} // namespace

// The display's rows on OpenGL ES 3 (Mesa on a virtual X server): the
// request reaches the views' contexts, and both views upload and draw their
// pictures without a GL error. Not every driver offers ES: label gles,
// outside the default test run.
class TestChannelsGles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(korvane);
        Transform::initialiseLibrary();
        QLoggingCategory::setFilterRules(QStringLiteral("korvane.*.debug=false"));
        s_previous = qInstallMessageHandler(recordMessage);
    }

    void rowsDrawOnOpenGlEs()
    {
        QTemporaryDir session;
        TestSupport::AppPropertyScope properties{{"renderingapi", QStringLiteral("OpenGL ES")},
                                                 {"sessionpath", session.path()}};
        ChannelsDisplay display;
        SamplingFormat format;
        format.sampleRate = 8000.0;
        format.channels = 1;
        format.channelsMask = 4;
        TestSupport::TestProject project(format);
        std::vector<float> sine(16000);
        for (size_t i = 0; i < sine.size(); ++i)
            sine[i] = float(0.5 * std::sin(2.0 * M_PI * 1000.0 * double(i) / 8000.0));
        const LayerPtr layer = project.addLayer(QStringLiteral("sine"), sine);
        display.resize(600, 500);
        display.show();
        QVERIFY(QTest::qWaitForWindowExposed(&display));
        project.publish();

        QCOMPARE(display.rowCount(), 1);
        SpectralChannel* spectral = display.spectralChannel(0);
        WaveformChannel* waveform = display.waveformChannel(0);
        QTRY_VERIFY_WITH_TIMEOUT((spectral->grabFramebuffer(), spectral->hasTexture(layer)), 30000);
        const QImage picture = spectral->grabFramebuffer();
        waveform->grabFramebuffer();
        // The sine's row stands out from the rest: the column is not one colour.
        QSet<QRgb> colours;
        for (int y = 0; y < picture.height(); y += 4)
            colours.insert(picture.pixel(picture.width() / 2, y));
        QVERIFY(colours.size() >= 2);
        QVERIFY(spectral->context() && spectral->context()->isOpenGLES());
        QVERIFY(waveform->context() && waveform->context()->isOpenGLES());
        QMutexLocker locker(&s_mutex);
        for (const QString& warning : qAsConst(s_warnings))
            QVERIFY2(!warning.startsWith(QLatin1String("gl error")), qPrintable(warning));
    }
};

QTEST_MAIN(TestChannelsGles)
#include "tst_channelsgles.moc"
