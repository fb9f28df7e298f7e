#include "display/ChannelsDisplay.h"

#include "display/SpectralChannel.h"
#include "display/SpectralTexture.h"
#include "tests/support/EditFixture.h"
#include "tests/support/InputStateStub.h"
#include "tests/support/QueuedSignalCounter.h"

#include <QImage>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QtTest>

#include <memory>

namespace {

void mouse(QWidget& view, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), QPointF(pos), QPointF(view.mapToGlobal(pos)), button, buttons,
                      Qt::NoModifier, Qt::MouseEventNotSynthesized);
    QCoreApplication::sendEvent(&view, &event);
}

// The summed brightness of one column of the picture.
qint64 columnBrightness(const QImage& image, int x)
{
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb pixel = image.pixel(x, y);
        sum += qRed(pixel) + qGreen(pixel) + qBlue(pixel);
    }
    return sum;
}

// The summed brightness of columns x0 to x1, without the rows within 20
// pixels of `skipRow`.
qint64 bandBrightness(const QImage& image, int x0, int x1, int skipRow)
{
    qint64 sum = 0;
    for (int x = x0; x <= x1; ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (std::abs(y - skipRow) <= 20)
                continue;
            const QRgb pixel = image.pixel(x, y);
            sum += qRed(pixel) + qGreen(pixel) + qBlue(pixel);
        }
    }
    return sum;
}

} // namespace

// A stroke on a row of the channels display, end to end on a virtual X
// server: the fixture tool under the real edit manager changes the layer
// around the stroke only, the row's texture thread recomputes only the
// frames around it, and only there the picture darkens.
class TestChannelsEditing : public QObject, public edittest::EditFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(korvane);
        Transform::initialiseLibrary();
        QLoggingCategory::setFilterRules(QStringLiteral("korvane.*.debug=false"));
        loadFixtureTool();
    }

    void strokeOnARowDarkensOnlyAroundIt()
    {
        TestSupport::InputStateStub input;
        ChannelsDisplay display;
        display.resize(800, 700);
        display.show();
        QVERIFY(QTest::qWaitForWindowExposed(&display));
        Setup setup;
        setup.attachTool = true;
        buildProject(setup);
        QCOMPARE(display.rowCount(), 2);
        const double frames = double(setup.frames);
        IEvent::send(nullptr, DisplayAreaChange, Area{0.0, 0.0, frames, 24000.0}, nullptr);

        SpectralChannel* view = display.spectralChannel(0);
        SpectralTexture* thread = view->textureThread(m_layer);
        QVERIFY(thread);
        QTRY_VERIFY_WITH_TIMEOUT((view->grabFramebuffer(), view->hasTexture(m_layer)), 60000);
        // The thread may still finish a pass for the area; let it settle.
        TestSupport::QueuedSignalCounter tiles(thread, &SpectralTexture::textureAvailable);
        while (tiles.wait(1000)) {
        }
        const QImage before = view->grabFramebuffer();
        const qint64 framesBefore = thread->counters().framesCreated;
        const qint64 passesBefore = thread->counters().passes;
        QVERIFY(framesBefore > 0);
        const std::vector<float> samplesBefore = edittest::samplesOf(m_layer);
        tiles.clear();

        const int middle = view->width() / 2;
        const int y = view->height() / 2;
        mouse(*view, QEvent::MouseMove, QPoint(middle, y), Qt::NoButton, Qt::NoButton);
        mouse(*view, QEvent::MouseButtonPress, QPoint(middle, y), Qt::LeftButton, Qt::LeftButton);
        mouse(*view, QEvent::MouseMove, QPoint(middle + 4, y), Qt::NoButton, Qt::LeftButton);
        mouse(*view, QEvent::MouseButtonRelease, QPoint(middle + 4, y), Qt::LeftButton, Qt::NoButton);

        const std::vector<float> samplesAfter = edittest::samplesOf(m_layer);
        QVERIFY(samplesAfter != samplesBefore);
        // Stereo frames: the first and last 2000 samples lie far from the stroke.
        QVERIFY(std::equal(samplesAfter.begin(), samplesAfter.begin() + 4000, samplesBefore.begin()));
        QVERIFY(std::equal(samplesAfter.end() - 4000, samplesAfter.end(), samplesBefore.end() - 4000));
        QCOMPARE(m_recorder->historyNames.size(), 1);

        QVERIFY(tiles.count() > 0 || tiles.wait(30000));
        while (tiles.wait(1000)) {
        }
        const qint64 recomputed = thread->counters().framesCreated - framesBefore;
        const qint64 passes = thread->counters().passes - passesBefore;
        QVERIFY(recomputed > 0);
        size_t first = 0;
        while (samplesAfter[first] == samplesBefore[first])
            ++first;
        size_t last = samplesAfter.size() - 1;
        while (samplesAfter[last] == samplesBefore[last])
            --last;
        // Each pass after the stroke (one per tool run at most) recomputes the
        // frames within a window length of the changed samples, at the
        // density of the first picture, and no others.
        const double window = m_project->state().transform.size;
        const double widened = (double(last - first) / 2.0 + 2.0 * window) * double(framesBefore) / frames + 2.0;
        QVERIFY(passes >= 1);
        QVERIFY2(recomputed <= double(passes) * widened,
                 qPrintable(QStringLiteral("%1 of %2 in %3 passes, %4 a pass expected at most")
                                .arg(recomputed)
                                .arg(framesBefore)
                                .arg(passes)
                                .arg(widened)));

        const QImage after = view->grabFramebuffer();
        QCOMPARE(after.size(), before.size());
        // Around the stroke, away from the pointer's dot.
        QVERIFY(bandBrightness(after, middle - 4, middle + 12, y) < bandBrightness(before, middle - 4, middle + 12, y));
        for (int x : {after.width() / 10, after.width() / 4, after.width() - after.width() / 10})
            QVERIFY2(columnBrightness(after, x) == columnBrightness(before, x), qPrintable(QString::number(x)));
        tearDownProject();
    }
};

QTEST_MAIN(TestChannelsEditing)
#include "tst_channelsediting.moc"
