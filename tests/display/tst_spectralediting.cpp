#include "display/SpectralChannel.h"

#include "display/SpectralTexture.h"
#include "tests/support/EditFixture.h"
#include "tests/support/InputStateStub.h"
#include "tests/support/QueuedSignalCounter.h"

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

} // namespace

// Mouse input on a spectrogram view runs the edit manager for real,
// offscreen: the fixture tool changes the active layer through the
// manager, and the move tool's drag goes through the manager's transform.
class TestSpectralEditing : public QObject, public edittest::EditFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Transform::initialiseLibrary();
        QLoggingCategory::setFilterRules(QStringLiteral("korvane.spectraltexture.debug=false"));
        loadFixtureTool();
    }

    void cleanup()
    {
        m_view.reset();
        tearDownProject();
        m_input.reset();
    }

    // A stroke of the fixture tool: the pressed records change the layer
    // under the pointer, the release records the step, and the layer's
    // thread is asked for frames of the changed layer.
    void strokeRunsTheTool()
    {
        m_input = std::make_unique<TestSupport::InputStateStub>();
        m_view = std::make_unique<SpectralChannel>(0);
        m_view->resize(200, 100);
        Setup setup;
        setup.attachTool = true;
        buildProject(setup);
        IEvent::send(nullptr, DisplayAreaChange, Area{0.0, 0.0, 24000.0, 24000.0}, nullptr);
        const std::vector<float> before = edittest::samplesOf(m_layer);
        SpectralTexture* thread = m_view->textureThread(m_layer);
        QVERIFY(thread);

        mouse(*m_view, QEvent::MouseMove, QPoint(100, 50), Qt::NoButton, Qt::NoButton);
        QVERIFY(edittest::samplesOf(m_layer) == before); // hovering changes nothing
        // Publishing asked the thread for passes that may still run: once
        // they have finished, only the stroke asks it for more.
        thread->clean();
        const qint64 framesBefore = thread->counters().framesCreated;
        TestSupport::QueuedSignalCounter tiles(thread, &SpectralTexture::textureAvailable);
        mouse(*m_view, QEvent::MouseButtonPress, QPoint(100, 50), Qt::LeftButton, Qt::LeftButton);
        mouse(*m_view, QEvent::MouseMove, QPoint(110, 50), Qt::NoButton, Qt::LeftButton);
        mouse(*m_view, QEvent::MouseButtonRelease, QPoint(110, 50), Qt::LeftButton, Qt::NoButton);

        QVERIFY(edittest::samplesOf(m_layer) != before);
        QVERIFY(m_recorder->count(LayerContentChange) > 0);
        QCOMPARE(m_recorder->historyNames.size(), 1);
        // Far from the pointer (sample 12000 of 24000) nothing changed.
        QVERIFY(edittest::samplesOf(m_layer, Range{0, 2000}) == std::vector<float>(before.begin(), before.begin() + 4000));
        QVERIFY(tiles.waitFor(1));
        QVERIFY(thread->counters().framesCreated > framesBefore);
    }

    // A move drag through the view, the active layer announced again in
    // the middle of it, then another tool: the layers come back bit for bit.
    void moveDragThenAnotherTool()
    {
        m_view = std::make_unique<SpectralChannel>(0);
        m_view->resize(200, 100);
        buildProject(Setup());
        IEvent::send(nullptr, ToolMoveActivate, 0, nullptr);
        IEvent::send(nullptr, DisplayAreaChange, Area{0.0, 0.0, 24000.0, 24000.0}, nullptr);
        const edittest::Snapshot before = edittest::Snapshot::of(root());
        m_recorder->clear();

        mouse(*m_view, QEvent::MouseButtonPress, QPoint(100, 50), Qt::LeftButton, Qt::LeftButton);
        mouse(*m_view, QEvent::MouseMove, QPoint(120, 50), Qt::NoButton, Qt::LeftButton);
        IEvent::send(nullptr, LayerActivate, m_layer, nullptr);
        mouse(*m_view, QEvent::MouseMove, QPoint(140, 50), Qt::NoButton, Qt::LeftButton);
        QVERIFY(m_recorder->count(ToolTransformChange) >= 2);
        IEvent::send(nullptr, ToolNoneActivate, 0, nullptr);

        QVERIFY(edittest::Snapshot::of(root()) == before);
        QVERIFY(m_recorder->historyNames.isEmpty());
    }

private:
    std::unique_ptr<TestSupport::InputStateStub> m_input;
    std::unique_ptr<SpectralChannel> m_view;
};

QTEST_MAIN(TestSpectralEditing)
#include "tst_spectralediting.moc"
