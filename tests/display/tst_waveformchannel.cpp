// The waveform view without OpenGL (offscreen, never painted): its texture
// entries, bus handlers, context menu, and its pointer, wheel and touch input
// with the sample edits.
#include "display/WaveformChannel.h"

#include "core/HistoryEntry.h"
#include "core/Layer.h"
#include "core/LayerGroup.h"
#include "display/WaveformTexture.h"
#include "tests/display/RowWaiter.h"
#include "tests/support/AppPropertyScope.h"
#include "tests/support/InputStateStub.h"
#include "tests/support/ModalTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace TestSupport;

Q_DECLARE_METATYPE(Qt::KeyboardModifiers)
Q_DECLARE_METATYPE(Qt::MouseButtons)

namespace {

constexpr int ViewWidth = 400;
constexpr int ViewHeight = 100;

// Records what the view announces.
class Listener : public IEvent
{
public:
    Listener() : IEvent(QStringLiteral("Listener")) {}
    QList<int> ids;
    QList<LayerRange> contents;
    QStringList historyNames;
    QList<bool> grids;
    int count(int id) const { return int(ids.count(id)); }

    void onLayerContentChange(int id, const LayerRange& range) override
    {
        ids << id;
        contents << range;
    }
    void onHistoryRecord(int id, const HistoryEntry& entry) override
    {
        ids << id;
        historyNames << entry.name();
    }
    void onDisplayEnable(int id, const bool& enabled) override
    {
        ids << id;
        if (id == DisplayGridEnable)
            grids << enabled;
    }
    void onDisplayAreaChange(int id, const Area&) override { ids << id; }
    void onDisplayPowerChange(int id, const FRange&) override { ids << id; }
};

LayerPtr makeLayer(const SamplingFormat& format, const QString& name, const std::vector<float>& values)
{
    LayerPtr layer = Layer::create(format, name, true, false, 1, 1.0f, QColor(Qt::red), 0, QString(), false, true);
    const qint64 count = qint64(values.size()) / format.sampleType;
    layer->writeSamples(values.data(), Range{0, count}, 0, true);
    layer->takeModifiedRange();
    return layer;
}

std::vector<float> constant(qint64 count, float value, int sampleType = 1)
{
    return std::vector<float>(size_t(count * sampleType), value);
}

// A project of one channel: layers A and B and the group G (C and D inside)
// under "Project", announced to the view as an open project does.
struct Scene
{
    SamplingFormat format;
    LayerRoot root;
    LayerPtr a, b, group, c, d;
    std::unique_ptr<WaveformChannel> view;

    explicit Scene(int sampleType = SamplingFormat::Real, bool shown = true)
        : format(makeFormat(1, sampleType)), root(format)
    {
        a = makeLayer(format, "A", constant(48000, 0.25f, sampleType));
        b = makeLayer(format, "B", constant(48000, -0.25f, sampleType));
        group = LayerGroup::create(format, "G", true, false, 1, 1.0f, QColor(Qt::green), true, true);
        c = makeLayer(format, "C", constant(1000, 0.5f, sampleType));
        d = makeLayer(format, "D", constant(48000, 0.1f, sampleType));
        group->appendChild(c, false);
        group->appendChild(d, false);
        const LayerPtr project = root.layer(LayerRoot::Project);
        project->appendChild(a, false);
        project->appendChild(b, false);
        project->appendChild(group, false);
        view = std::make_unique<WaveformChannel>(0);
        view->resize(ViewWidth, ViewHeight);
        if (shown)
            view->show();
        IEvent::send(nullptr, SamplingFormatChange, format, nullptr);
        IEvent::send(nullptr, LayerRootChange, root, nullptr);
        setArea({0.0, 0.0, 4800.0, 24000.0});
        IEvent::send(nullptr, DisplayPowerChange, FRange{-1.0, 1.0}, nullptr);
    }
    ~Scene()
    {
        view.reset();
        root.setActiveLayer(LayerPtr());
    }

    void setArea(const Area& area) { IEvent::send(nullptr, DisplayAreaChange, area, nullptr); }
    // The area showing `pixelsPerSample` with sample 0 at the left edge.
    void zoomTo(double pixelsPerSample) { setArea({0.0, 0.0, ViewWidth / pixelsPerSample, 24000.0}); }
    void activate(const LayerPtr& layer)
    {
        root.setActiveLayer(layer);
        IEvent::send(nullptr, LayerActivate, layer, nullptr);
    }
    WaveformTexture* thread(const LayerPtr& layer) const { return view->textureThread(layer); }

    // The widget position of sample i's dot with value v.
    QPoint dot(qint64 i, double v) const
    {
        const Area& area = view->visibleArea();
        const FRange& power = view->amplitudeRange();
        const double x = (double(i) - area.time) * ViewWidth / area.timeLength;
        const double y = ViewHeight - (v - power.low()) * ViewHeight / (power.high() - power.low());
        return QPoint(qRound(x), qRound(y));
    }

    void move(QPoint position, Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent event(QEvent::MouseMove, position, view->mapToGlobal(position), Qt::NoButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
    }
    void press(QPoint position, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent event(QEvent::MouseButtonPress, position, view->mapToGlobal(position), button, button,
                          Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
    }
    void release(QPoint position)
    {
        QMouseEvent event(QEvent::MouseButtonRelease, position, view->mapToGlobal(position), Qt::LeftButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
    }
    float sample(const LayerPtr& layer, qint64 i, int part = 0) const
    {
        float values[2] = {0.0f, 0.0f};
        layer->readSamples(values, Range{i, 1}, 0, true, false, 1.0f);
        return values[part];
    }
};

// Waits for the next row of a layer's thread and drops it.
bool waitForRow(WaveformTexture* thread, RowWaiter& waiter)
{
    return waiter.next() != nullptr && thread;
}

} // namespace

class TestWaveformChannel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The view registers as a bus listener under its class name and channel.
        WaveformChannel view(3);
        QCOMPARE(IEvent::listenerName(&view), QStringLiteral("WaveformChannel3"));
        QVERIFY(view.qt_metacast("IEvent"));
        QVERIFY(view.qt_metacast("QOpenGLFunctions"));
    }

    // Composite view draws "Project" alone, else every direct child of it;
    // "Selection" always follows.
    void compositeSwitch()
    {
        Scene scene;
        const LayerPtr selection = scene.root.layer(LayerRoot::Selection);
        const auto drawn = [&] {
            QList<LayerPtr> layers = scene.view->drawnLayers();
            std::sort(layers.begin(), layers.end());
            return layers;
        };
        const auto sorted = [](QList<LayerPtr> layers) {
            std::sort(layers.begin(), layers.end());
            return layers;
        };
        QCOMPARE(drawn(), sorted({scene.a, scene.b, scene.group, selection}));

        IEvent::send(nullptr, DisplayCompositeEnable, true, nullptr);
        QCOMPARE(drawn(), sorted({scene.root.layer(LayerRoot::Project), selection}));
        QVERIFY(scene.thread(scene.a) == nullptr);

        IEvent::send(nullptr, DisplayCompositeEnable, false, nullptr);
        QCOMPARE(drawn(), sorted({scene.a, scene.b, scene.group, selection}));
        QVERIFY(scene.thread(scene.a));

        // A group's content change brings the entries in line with its children.
        const LayerPtr e = makeLayer(scene.format, "E", constant(100, 0.0f));
        scene.root.layer(LayerRoot::Project)->appendChild(e, false);
        IEvent::send(nullptr, LayerContentChange, LayerRange{scene.root.layer(LayerRoot::Project), 0, 0}, nullptr);
        QVERIFY(scene.view->drawnLayers().contains(e));
    }

    // A content change inside a group re-renders the group's entry for the
    // changed range only (with composite: the entry of "Project").
    void contentChangeInsideAGroup_data()
    {
        QTest::addColumn<bool>("composite");
        QTest::newRow("layers") << false;
        QTest::newRow("composite") << true;
    }
    void contentChangeInsideAGroup()
    {
        QFETCH(bool, composite);
        Scene scene;
        IEvent::send(nullptr, DisplayCompositeEnable, composite, nullptr);
        const LayerPtr top = composite ? scene.root.layer(LayerRoot::Project) : scene.group;
        WaveformTexture* thread = scene.thread(top);
        QVERIFY(thread);
        RowWaiter waiter(thread);
        IEvent::send(nullptr, LayerContentChange, LayerRange{scene.c, 0, 4800}, nullptr);
        QVERIFY(waitForRow(thread, waiter));
        const qint64 all = thread->counters().columnsComputed;
        QVERIFY(all >= ViewWidth);

        IEvent::send(nullptr, LayerContentChange, LayerRange{scene.c, 120, 12}, nullptr);
        QVERIFY(waitForRow(thread, waiter));
        // 12 samples a column: the changed columns and one more on each side.
        QVERIFY(thread->counters().columnsComputed - all <= 4);
        QVERIFY(thread->counters().columnsComputed - all >= 1);
        if (!composite)
            QCOMPARE(scene.thread(scene.a)->counters().passes, qint64(0));
    }

    // Setting changes: a layer inside a group re-renders its own range of the
    // group's entry (internal) or the whole group (external); a top-level
    // layer's settings apply at draw time; an empty pointer does nothing.
    void settingChanges_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("layer");
        QTest::addColumn<int>("leastColumns");
        QTest::addColumn<int>("mostColumns");

        // C holds samples 0 to 999: about 84 columns of 12 samples.
        QTest::newRow("internal, inside a group") << int(LayerInternalSettingChange) << "C" << 80 << 90;
        QTest::newRow("external, inside a group") << int(LayerExternalSettingChange) << "C" << ViewWidth << 410;
        QTest::newRow("internal, top-level") << int(LayerInternalSettingChange) << "G" << 0 << 0;
        QTest::newRow("external, top-level") << int(LayerExternalSettingChange) << "G" << 0 << 0;
        QTest::newRow("internal, no layer") << int(LayerInternalSettingChange) << "" << 0 << 0;
        QTest::newRow("external, no layer") << int(LayerExternalSettingChange) << "" << 0 << 0;
    }
    void settingChanges()
    {
        QFETCH(int, id);
        QFETCH(QString, layer);
        QFETCH(int, leastColumns);
        QFETCH(int, mostColumns);
        Scene scene;
        WaveformTexture* thread = scene.thread(scene.group);
        RowWaiter waiter(thread);
        IEvent::send(nullptr, LayerContentChange, LayerRange{scene.d, 0, 48000}, nullptr);
        QVERIFY(waitForRow(thread, waiter));
        const WaveformTexture::Counters before = thread->counters();

        const LayerPtr changed = layer == "C" ? scene.c : layer == "G" ? scene.group : LayerPtr();
        IEvent::send(nullptr, id, changed, nullptr);
        if (mostColumns == 0) {
            QCOMPARE(thread->pendingPasses(), 0);
            QCoreApplication::processEvents();
            QCOMPARE(thread->counters().passes, before.passes);
            return;
        }
        QVERIFY(waitForRow(thread, waiter));
        const qint64 computed = thread->counters().columnsComputed - before.columnsComputed;
        QVERIFY2(computed >= leastColumns && computed <= mostColumns, qPrintable(QString::number(computed)));
    }

    // A muted layer's content change stops its thread; a hidden view only
    // cleans; the transform change cleans, the filtering change does not.
    void handlersThatClean()
    {
        {
            Scene scene;
            static_cast<Layer*>(scene.a.data())->m_enabled = false;
            WaveformTexture* thread = scene.thread(scene.a);
            IEvent::send(nullptr, LayerContentChange, LayerRange{scene.a, 0, 100}, nullptr);
            QVERIFY(!thread->isRunning());
            QCOMPARE(thread->counters().passes, qint64(0));
        }
        {
            Scene hidden(SamplingFormat::Real, false);
            WaveformTexture* thread = hidden.thread(hidden.a);
            IEvent::send(nullptr, LayerContentChange, LayerRange{hidden.a, 0, 100}, nullptr);
            IEvent::send(nullptr, LayerInternalSettingChange, hidden.c, nullptr);
            QVERIFY(!thread->isRunning());
            QCOMPARE(thread->counters().passes, qint64(0));
            QCOMPARE(hidden.thread(hidden.group)->counters().passes, qint64(0));
        }
        Scene scene;
        WaveformTexture* thread = scene.thread(scene.a);
        RowWaiter waiter(thread);
        IEvent::send(nullptr, LayerContentChange, LayerRange{scene.a, 0, 100}, nullptr);
        QVERIFY(waitForRow(thread, waiter));
        const qint64 computed = thread->counters().columnsComputed;
        IEvent::send(nullptr, FilteringChange, int(Convert::FilteringRaw), nullptr);
        IEvent::send(nullptr, LayerContentChange, LayerRange{scene.a, 0, 1}, nullptr);
        QVERIFY(waitForRow(thread, waiter));
        QVERIFY(thread->counters().columnsComputed - computed <= 2); // the cache stayed
        IEvent::send(nullptr, TransformChange, Transform(), nullptr);
        QVERIFY(!thread->isRunning());
        IEvent::send(nullptr, LayerContentChange, LayerRange{scene.a, 0, 1}, nullptr);
        QVERIFY(waitForRow(thread, waiter));
        QVERIFY(thread->counters().columnsComputed - computed >= ViewWidth); // all again
    }

    // "Unit Grid" sends DisplayGridEnable to all when clicked; the event
    // from elsewhere checks it without sending anything back.
    void unitGrid()
    {
        Scene scene;
        Listener listener;
        IEvent::send(nullptr, DisplayGridEnable, true, nullptr);
        QVERIFY(scene.view->isGridChecked());
        QCOMPARE(listener.grids, QList<bool>{true});

        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), scene.view->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(scene.view.get(), &event);
        QMenu* menu = scene.view->contextMenu();
        QCOMPARE(menu->actions().size(), 2);
        QVERIFY(menu->actions()[0]->isSeparator());
        QCOMPARE(menu->actions()[1]->text(), QStringLiteral("Unit Grid"));
        menu->actions()[1]->trigger();
        menu->close();
        QCOMPARE(listener.grids, (QList<bool>{true, false}));
        QVERIFY(!scene.view->isGridChecked());
    }

    // Dots can be grabbed above 15 pixels per sample; the context menu then
    // offers "Edit Sample...".
    void hover_data()
    {
        QTest::addColumn<double>("pixelsPerSample");
        QTest::addColumn<bool>("hovered");
        QTest::newRow("15 pixels a sample") << 15.0 << false;
        QTest::newRow("16 pixels a sample") << 16.0 << true;
    }
    void hover()
    {
        QFETCH(double, pixelsPerSample);
        QFETCH(bool, hovered);
        Scene scene;
        scene.activate(scene.a);
        scene.zoomTo(pixelsPerSample);
        scene.move(scene.dot(10, 0.25) + QPoint(3, 4)); // 5 pixels away
        QCOMPARE(scene.view->hoveredLayer() == scene.a, hovered);
        QCOMPARE(scene.view->cursor().shape(), hovered ? Qt::PointingHandCursor : Qt::OpenHandCursor);
        if (hovered)
            QCOMPARE(scene.view->hoveredSample(), qint64(10));

        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), scene.view->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(scene.view.get(), &event);
        QMenu* menu = scene.view->contextMenu();
        QCOMPARE(menu->actions().size(), hovered ? 3 : 2);
        if (hovered)
            QCOMPARE(menu->actions()[0]->text(), QStringLiteral("Edit Sample..."));
        menu->close();

        scene.move(scene.dot(10, 0.25) + QPoint(0, 7)); // out of reach
        QVERIFY(!scene.view->hoveredLayer());
    }

    // A complex sample whose parts are equal has its two dots in one place:
    // the later one, the imaginary part, is taken.
    void lastDotWins()
    {
        Scene scene(SamplingFormat::Complex);
        scene.activate(scene.a);
        scene.zoomTo(20.0);
        scene.move(scene.dot(4, 0.25));
        QCOMPARE(scene.view->hoveredLayer(), scene.a);
        QCOMPARE(scene.view->hoveredSample(), qint64(4));
        QCOMPARE(scene.view->hoveredPart(), 2);
    }

    // A drag writes the amplitude under the pointer on every move; the
    // release records one "Sample Edit", also after a press without a move.
    void dragEditsASample()
    {
        Scene scene;
        Listener listener;
        scene.activate(scene.a);
        scene.zoomTo(20.0);
        const QPoint dot = scene.dot(7, 0.25);
        scene.move(dot);
        scene.press(dot);
        QVERIFY(scene.view->isEditing());
        scene.move(QPoint(dot.x() + 30, 75), Qt::LeftButton); // amplitude -0.5
        QCOMPARE(scene.sample(scene.a, 7), -0.5f);
        scene.move(QPoint(dot.x(), 10), Qt::LeftButton); // 0.8
        COMPARE_NEAR(scene.sample(scene.a, 7), 0.8, 1e-6);
        QCOMPARE(scene.sample(scene.a, 8), 0.25f);
        QCOMPARE(listener.count(LayerContentChange), 2);
        QCOMPARE(listener.contents.last().layer, scene.a);
        QCOMPARE(listener.contents.last().start, qint64(7));
        QCOMPARE(listener.contents.last().length, qint64(1));
        QCOMPARE(scene.view->visibleArea().time, 0.0); // no pan while editing
        scene.release(QPoint(dot.x(), 10));
        QCOMPARE(listener.historyNames, QStringList{"Sample Edit"});
        QVERIFY(!scene.view->isEditing());

        scene.move(scene.dot(3, 0.25));
        scene.press(scene.dot(3, 0.25));
        scene.release(scene.dot(3, 0.25));
        QCOMPARE(listener.historyNames, (QStringList{"Sample Edit", "Sample Edit"}));
        QCOMPARE(scene.sample(scene.a, 3), 0.25f);
    }

    // Dragging the imaginary dot of a complex sample changes that part only.
    void dragEditsAnImaginaryPart()
    {
        Scene scene(SamplingFormat::Complex);
        scene.activate(scene.a);
        scene.zoomTo(20.0);
        scene.move(scene.dot(4, 0.25));
        QCOMPARE(scene.view->hoveredPart(), 2);
        scene.press(scene.dot(4, 0.25));
        scene.move(QPoint(0, 75), Qt::LeftButton);
        scene.release(QPoint(0, 75));
        QCOMPARE(scene.sample(scene.a, 4, 0), 0.25f);
        QCOMPARE(scene.sample(scene.a, 4, 1), -0.5f);
    }

    // Composite view and groups refuse edits with a warning; nothing changes.
    void refusals_data()
    {
        QTest::addColumn<bool>("composite");
        QTest::addColumn<QString>("title");
        QTest::newRow("composite view") << true << "Cannot edit samples in composite view";
        QTest::newRow("layer in a group") << false << "Cannot edit samples from a group";
    }
    void refusals()
    {
        QFETCH(bool, composite);
        QFETCH(QString, title);
        Scene scene;
        Listener listener;
        PromptRecorder prompts;
        IEvent::send(nullptr, DisplayCompositeEnable, composite, nullptr);
        scene.activate(scene.d); // inside G
        scene.zoomTo(20.0);
        // D (0.1) and C (0.5) mix to 0.6 in G and in "Project" (A and B cancel).
        const QPoint dot = scene.dot(5, 0.6);
        scene.move(dot);
        QVERIFY(scene.view->hoveredLayer());
        scene.press(dot);
        QCOMPARE(prompts.requests.size(), 1);
        QCOMPARE(prompts.requests[0].kind, Prompt::Kind::Warning);
        QCOMPARE(prompts.requests[0].title, title);
        QVERIFY(!scene.view->isEditing());
        scene.move(QPoint(dot.x(), 90), Qt::LeftButton);
        scene.release(QPoint(dot.x(), 90));
        QCOMPARE(scene.sample(scene.d, 5), 0.1f);
        QCOMPARE(scene.sample(scene.c, 5), 0.5f);
        QCOMPARE(listener.count(LayerContentChange), 0);
        QCOMPARE(listener.count(HistoryRecord), 0);
    }

    // "Edit Sample...": accepted writes the real part and records the step;
    // cancelled changes nothing. The imaginary part stays.
    void editSampleDialog()
    {
        Scene scene(SamplingFormat::Complex);
        Listener listener;
        scene.activate(scene.a);
        scene.zoomTo(20.0);
        scene.move(scene.dot(6, 0.25));
        QCOMPARE(scene.view->hoveredSample(), qint64(6));
        {
            double shown = 0.0;
            ModalAnswer<QInputDialog> answer([&shown](QInputDialog* dialog) {
                shown = dialog->doubleValue();
                QCOMPARE(dialog->windowTitle(), QStringLiteral("Edit Sample"));
                QCOMPARE(dialog->labelText(), QStringLiteral("Sample Value:"));
                QCOMPARE(dialog->doubleMinimum(), -65538.0);
                QCOMPARE(dialog->doubleMaximum(), 65538.0);
                QCOMPARE(dialog->doubleDecimals(), 3);
                dialog->setDoubleValue(-0.75);
            }, ModalAnswer<QInputDialog>::Close::Accept);
            scene.view->editSample();
            QVERIFY(answer.found());
            QCOMPARE(shown, 0.25);
        }
        QCOMPARE(scene.sample(scene.a, 6, 0), -0.75f);
        QCOMPARE(scene.sample(scene.a, 6, 1), 0.25f);
        QCOMPARE(listener.count(LayerContentChange), 1);
        QCOMPARE(listener.historyNames, QStringList{"Sample Edit"});
        {
            ModalAnswer<QInputDialog> answer([](QInputDialog* dialog) { dialog->setDoubleValue(0.5); },
                                             ModalAnswer<QInputDialog>::Close::Reject);
            scene.view->editSample();
            QVERIFY(answer.found());
        }
        QCOMPARE(scene.sample(scene.a, 6, 0), -0.75f);
        QCOMPARE(listener.count(LayerContentChange), 1);
        QCOMPARE(listener.count(HistoryRecord), 1);
    }

    // An undo during a drag deletes the layer: the edit ends without a
    // write or a history step, and "Edit Sample..." does nothing.
    void layerDeletedMidDrag()
    {
        Scene scene;
        Listener listener;
        scene.activate(scene.a);
        scene.zoomTo(20.0);
        const QPoint dot = scene.dot(7, 0.25);
        scene.move(dot);
        scene.press(dot);
        QWeakPointer<ILayer> weak = scene.a;
        scene.activate(scene.b);
        const LayerPtr project = scene.root.layer(LayerRoot::Project);
        project->removeChild(scene.a, 0);
        scene.a.reset();
        IEvent::send(nullptr, LayerContentChange, LayerRange{project, 0, 0}, nullptr);
        QVERIFY(!weak.toStrongRef());
        listener.ids.clear();
        scene.move(QPoint(dot.x(), 80), Qt::LeftButton);
        QVERIFY(!scene.view->isEditing());
        scene.release(QPoint(dot.x(), 80));
        QCOMPARE(listener.count(LayerContentChange), 0);
        QCOMPARE(listener.count(HistoryRecord), 0);
        scene.view->editSample(); // no dialog: it would never be answered
    }

    // A drag away from the dots pans time and amplitude; panning left of
    // the project start stops at 0; with the centre locked to 0 a vertical
    // pan leaves the range as it is.
    void pan()
    {
        Scene scene;
        Listener listener;
        scene.setArea({1000.0, 0.0, 4000.0, 24000.0}); // 10 samples a pixel
        listener.ids.clear();
        scene.press(QPoint(200, 50));
        QCOMPARE(scene.view->cursor().shape(), Qt::ClosedHandCursor);
        scene.move(QPoint(150, 60), Qt::LeftButton);
        QCOMPARE(scene.view->visibleArea().time, 1500.0);
        COMPARE_NEAR(scene.view->amplitudeRange().low(), -0.8, 1e-12);
        COMPARE_NEAR(scene.view->amplitudeRange().high(), 1.2, 1e-12);
        QCOMPARE(listener.count(DisplayAreaChange), 1);
        QCOMPARE(listener.count(DisplayPowerChange), 1);
        scene.move(QPoint(400, 60), Qt::LeftButton);
        QCOMPARE(scene.view->visibleArea().time, 0.0);
        QCOMPARE(scene.view->visibleArea().timeLength, 4000.0);
        scene.release(QPoint(400, 60));
        QCOMPARE(scene.view->cursor().shape(), Qt::OpenHandCursor);

        IEvent::send(nullptr, DisplayPowerChange, FRange{-1.0, 1.0}, nullptr);
        IEvent::send(nullptr, DisplayLockCenterTo0Enable, true, nullptr);
        scene.press(QPoint(200, 50));
        scene.move(QPoint(200, 80), Qt::LeftButton);
        COMPARE_NEAR(scene.view->amplitudeRange().low(), -1.0, 1e-12);
        COMPARE_NEAR(scene.view->amplitudeRange().high(), 1.0, 1e-12);

        // The right button does not start a pan.
        scene.release(QPoint(200, 80));
        scene.press(QPoint(100, 50), Qt::RightButton);
        QCOMPARE(scene.view->cursor().shape(), Qt::OpenHandCursor);
    }

    // The wheel zooms time or amplitude at the pointer; which by the axes,
    // the modifiers and the middle button.
    void wheel_data()
    {
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<Qt::MouseButtons>("buttons");
        QTest::addColumn<Qt::KeyboardModifiers>("eventModifiers");
        QTest::addColumn<bool>("invert");
        QTest::addColumn<double>("timeFactor");
        QTest::addColumn<double>("amplitudeFactor");

        const Qt::KeyboardModifiers none = Qt::NoModifier;
        const double notch = std::pow(2.0, 0.25);
        QTest::newRow("vertical wheel") << QPoint(0, 120) << none << Qt::MouseButtons() << none << true << 1 / notch << 1.0;
        QTest::newRow("vertical wheel back") << QPoint(0, -120) << none << Qt::MouseButtons() << none << true << notch << 1.0;
        QTest::newRow("horizontal wheel") << QPoint(120, 0) << none << Qt::MouseButtons() << none << true << 1.0 << notch;
        QTest::newRow("shift") << QPoint(0, 120) << Qt::KeyboardModifiers(Qt::ShiftModifier) << Qt::MouseButtons() << none
                               << true << 1.0 << 1 / notch;
        QTest::newRow("middle button") << QPoint(0, 120) << none << Qt::MouseButtons(Qt::MiddleButton) << none << true
                                       << 1.0 << 1 / notch;
        QTest::newRow("alt, horizontal") << QPoint(120, 0) << Qt::KeyboardModifiers(Qt::AltModifier) << Qt::MouseButtons()
                                         << none << true << 1 / notch << 1.0;
        QTest::newRow("ctrl") << QPoint(0, 120) << none << Qt::MouseButtons()
                              << Qt::KeyboardModifiers(Qt::ControlModifier) << true << 1 / notch << 1 / notch;
        QTest::newRow("axes not inverted") << QPoint(0, 120) << none << Qt::MouseButtons() << none << false << 1.0
                                           << 1 / notch;
    }
    void wheel()
    {
        QFETCH(QPoint, delta);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(Qt::MouseButtons, buttons);
        QFETCH(Qt::KeyboardModifiers, eventModifiers);
        QFETCH(bool, invert);
        QFETCH(double, timeFactor);
        QFETCH(double, amplitudeFactor);
        AppPropertyScope properties{{"invertwheelaxes", invert}};
        InputStateStub input;
        input.modifiers = modifiers;
        Scene scene;
        Listener listener;
        scene.setArea({1000.0, 0.0, 4000.0, 24000.0});
        listener.ids.clear();
        const QPoint pointer(100, 25); // a quarter across and down
        QWheelEvent event(QPointF(pointer), QPointF(scene.view->mapToGlobal(pointer)), QPoint(), delta, buttons,
                          eventModifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scene.view.get(), &event);

        const Area& area = scene.view->visibleArea();
        COMPARE_NEAR(area.timeLength, 4000.0 * timeFactor, 1e-3);
        COMPARE_NEAR(area.time, 1000.0 + (4000.0 - area.timeLength) * 0.25, 1e-3);
        const FRange& power = scene.view->amplitudeRange();
        COMPARE_NEAR(power.high() - power.low(), 2.0 * amplitudeFactor, 1e-6);
        COMPARE_NEAR(0.25 * power.low() + 0.75 * power.high(), 0.5, 1e-6); // the anchor stays
        QCOMPARE(listener.count(DisplayAreaChange), 1);
        QCOMPARE(listener.count(DisplayPowerChange), 1);
    }

    // Zooming out past the project shows the whole project; a zoom with the
    // centre locked to 0 stays centred.
    void wheelLimits()
    {
        Scene scene;
        IEvent::send(nullptr, DisplayLockCenterTo0Enable, true, nullptr);
        scene.setArea({40000.0, 0.0, 6000.0, 24000.0});
        InputStateStub input;
        const auto turn = [&](QPoint delta) {
            QWheelEvent event(QPointF(300, 10), QPointF(300, 10), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(scene.view.get(), &event);
        };
        for (int i = 0; i < 4; ++i)
            turn(QPoint(0, -480));
        QCOMPARE(scene.view->visibleArea().time, 0.0);
        QCOMPARE(scene.view->visibleArea().timeLength, 48000.0);
        input.modifiers = Qt::ShiftModifier;
        turn(QPoint(0, -120));
        const FRange& power = scene.view->amplitudeRange();
        QVERIFY(power.high() > 1.0);
        COMPARE_NEAR(power.low() + power.high(), 0.0, 1e-9);
    }

    // Two-finger touch pans and pinches; coincident points only pan; late
    // updates change the view without publishing it; one finger does nothing.
    void touch()
    {
        InputStateStub input;
        Scene scene;
        Listener listener;
        scene.setArea({1000.0, 0.0, 4000.0, 24000.0});
        listener.ids.clear();
        QTouchDevice* device = QTest::createTouchDevice();
        const auto send = [&](QEvent::Type type, QPointF a, QPointF lastA, QPointF b, QPointF lastB, ulong time,
                              Qt::TouchPointState state = Qt::TouchPointMoved) {
            QList<QTouchEvent::TouchPoint> points;
            for (int i = 0; i < 2; ++i) {
                QTouchEvent::TouchPoint point(i);
                point.setPos(i == 0 ? a : b);
                point.setLastPos(i == 0 ? lastA : lastB);
                point.setState(i == 1 ? state : Qt::TouchPointMoved);
                points << point;
            }
            QTouchEvent event(type, device, Qt::NoModifier, Qt::TouchPointMoved | state, points);
            event.setTimestamp(time);
            QApplication::sendEvent(scene.view.get(), &event);
        };

        // The first touch pairs the clock with the timestamps.
        input.wallClock = 50000;
        send(QEvent::TouchBegin, {100, 50}, {100, 50}, {200, 50}, {200, 50}, 1000, Qt::TouchPointPressed);
        QVERIFY(scene.view->isTouchActive());
        QCOMPARE(scene.view->visibleArea(), (Area{1000.0, 0.0, 4000.0, 24000.0}));
        QCOMPARE(listener.count(DisplayAreaChange), 1);

        // Both fingers move right by 40 pixels: a pan of 400 samples back.
        input.wallClock = 50005;
        send(QEvent::TouchUpdate, {140, 50}, {100, 50}, {240, 50}, {200, 50}, 1005);
        QVERIFY(scene.view->isTouchActive());
        QCOMPARE(scene.view->visibleArea().time, 600.0);
        QCOMPARE(scene.view->visibleArea().timeLength, 4000.0);
        QCOMPARE(listener.count(DisplayAreaChange), 2);

        // A horizontal pinch out to twice the distance halves the time span.
        send(QEvent::TouchUpdate, {100, 50}, {150, 50}, {300, 50}, {250, 50}, 1010);
        COMPARE_NEAR(scene.view->visibleArea().timeLength, 2000.0, 1e-9);
        COMPARE_NEAR(scene.view->amplitudeRange().high() - scene.view->amplitudeRange().low(), 2.0, 1e-9);

        // Coincident points: a pan only, and nothing that is not a number.
        const Area before = scene.view->visibleArea();
        send(QEvent::TouchUpdate, {200, 50}, {210, 50}, {200, 50}, {190, 50}, 1020);
        QCOMPARE(scene.view->visibleArea().timeLength, before.timeLength);
        QVERIFY(std::isfinite(scene.view->visibleArea().time));
        send(QEvent::TouchUpdate, {190, 50}, {200, 50}, {210, 50}, {200, 50}, 1030);
        QCOMPARE(scene.view->visibleArea().timeLength, before.timeLength);
        QVERIFY(std::isfinite(scene.view->amplitudeRange().low()));

        // An update that arrives 150 ms late is applied but not published.
        const int published = listener.count(DisplayAreaChange);
        input.wallClock = 50000 + 200;
        send(QEvent::TouchUpdate, {100, 50}, {110, 50}, {200, 50}, {210, 50}, 1050);
        QCOMPARE(listener.count(DisplayAreaChange), published);
        const double applied = scene.view->visibleArea().time;
        QVERIFY(applied != before.time);

        // Mouse and wheel input wait while the fingers move.
        scene.move(QPoint(10, 10), Qt::LeftButton);
        QCOMPARE(scene.view->visibleArea().time, applied);

        // Lifting a finger publishes the area and ends the gesture.
        input.wallClock = 50000 + 60;
        send(QEvent::TouchEnd, {100, 50}, {100, 50}, {200, 50}, {200, 50}, 1060, Qt::TouchPointReleased);
        QVERIFY(!scene.view->isTouchActive());
        QCOMPARE(listener.count(DisplayAreaChange), published + 1);
    }
};

QTEST_MAIN(TestWaveformChannel)
#include "tst_waveformchannel.moc"
