#include "display/SpectralChannel.h"

#include "core/HistoryEntry.h"
#include "core/Layer.h"
#include "core/LayerRoot.h"
#include "core/Transform.h"
#include "display/SpectralTexture.h"
#include "display/SpectralTextureData.h"
#include "bench/support/LayerFixtures.h"
#include "pluginapi/IToolPlugin.h"
#include "tests/support/QueuedSignalCounter.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLoggingCategory>
#include <QtTest>

#include <memory>

using namespace TestSupport;

namespace {

constexpr double Rate = 48000.0;
constexpr qint64 Length = 48000;

// What the view sends, by id, with the payloads the tests look at.
class Recorder : public IEvent
{
public:
    Recorder() : IEvent(QStringLiteral("Recorder")) {}
    QList<int> ids;
    QList<LayerPtr> activated;
    QList<LayerRange> contentChanges;
    QStringList history;
    QList<Area> areas;
    QList<QVector2D> displacements;

    int count(int id) const { return int(ids.count(id)); }
    void clear()
    {
        ids.clear();
        activated.clear();
        contentChanges.clear();
        history.clear();
        areas.clear();
        displacements.clear();
    }
    void onLayerChange(int id, const LayerPtr& layer) override
    {
        ids.append(id);
        if (id == LayerActivate)
            activated.append(layer);
    }
    void onLayerContentChange(int id, const LayerRange& range) override
    {
        ids.append(id);
        contentChanges.append(range);
    }
    void onHistoryRecord(int id, const HistoryEntry& entry) override
    {
        ids.append(id);
        history.append(entry.name());
    }
    void onDisplayEnable(int id, const bool&) override { ids.append(id); }
    void onDisplayAreaChange(int id, const Area& area) override
    {
        ids.append(id);
        areas.append(area);
    }
    void onDisplayDisplacementChange(int id, const QVector2D& displacement) override
    {
        ids.append(id);
        displacements.append(displacement);
    }
    void onMousePositionChange(int id, const MouseEvent&) override { ids.append(id); }
};

class MenuTool : public IToolPlugin
{
public:
    MenuTool() { menu()->addAction(QStringLiteral("Tool option")); }
    bool initialize(QString, QWidget*) override { return true; }
    QString name() const override { return QStringLiteral("menu tool"); }
    QString group() const override { return QString(); }
    bool execute(MouseEvent*, QCursor*, QPainterPath*, ControlPointList*, int) override { return false; }
    void requestMouseEvent() override {}
    void resetSettings() override {}
};

// A layer of a tone over [start, start + Length) of the one channel.
LayerPtr toneLayer(const SamplingFormat& format, const QString& name, qint64 start = 0)
{
    LayerPtr layer = newLayer(format, start, true, name);
    std::vector<float> tone(static_cast<size_t>(Length));
    for (qint64 i = 0; i < Length; ++i)
        tone[size_t(i)] = float(0.5 * std::sin(2.0 * M_PI * 1000.0 * double(i) / Rate));
    layer->writeSamples(tone.data(), Range{start, Length}, 0, true);
    layer->resetChanges(0);
    return layer;
}

QStringList texts(const QList<QAction*>& actions)
{
    QStringList list;
    for (QAction* action : actions)
        list.append(action->isSeparator() ? QStringLiteral("|") : action->text());
    return list;
}

// Which of the view's threads have run a pass.
QList<LayerPtr> busyLayers(const SpectralChannel& view)
{
    QList<LayerPtr> busy;
    for (const LayerPtr& layer : view.drawnLayers()) {
        if (view.textureThread(layer)->counters().passes > 0)
            busy.append(layer);
    }
    return busy;
}

} // namespace

// The spectrogram view without painting (the offscreen platform has no
// OpenGL): its thread set, the handlers that ask threads for tiles or clean
// them, the context menu and "New Layer...".
class TestSpectralChannel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(korvane);
        Transform::initialiseLibrary();
        QLoggingCategory::setFilterRules(QStringLiteral("korvane.spectraltexture.debug=false"));
    }

    // Project holds A, group G (holding B, and a closed group C holding D)
    // and E; the project and view of one channel follow.
    void init()
    {
        m_session = std::make_unique<SessionFolderFixture>();
        m_format = makeFormat(1, SamplingFormat::Real, Rate);
        m_root = std::make_unique<LayerRoot>(m_format);
        const LayerPtr project = m_root->layer(LayerRoot::Project);
        a = toneLayer(m_format, QStringLiteral("A"));
        g = newGroup(m_format, QStringLiteral("G"));
        b = toneLayer(m_format, QStringLiteral("B"));
        c = newGroup(m_format, QStringLiteral("C"), false);
        d = toneLayer(m_format, QStringLiteral("D"));
        e = toneLayer(m_format, QStringLiteral("E"), 2 * Length);
        c->appendChild(d, false);
        g->appendChild(b, false);
        g->appendChild(c, false);
        project->appendChild(a, false);
        project->appendChild(g, false);
        project->appendChild(e, false);
        project->resetChanges(2);

        m_view = std::make_unique<SpectralChannel>(0);
        m_view->resize(200, 100);
        m_recorder = std::make_unique<Recorder>();
        publish();
    }

    void cleanup()
    {
        m_recorder.reset();
        m_view.reset();
        a = g = b = c = d = e = LayerPtr();
        m_root.reset();
        m_session.reset();
    }

    // With composite the view draws Project and Selection; without it each
    // direct child of Project (a group as one) and Selection, and Project's
    // thread is gone.
    void compositeChoosesTheDrawnLayers()
    {
        const LayerPtr project = m_root->layer(LayerRoot::Project);
        const LayerPtr selection = m_root->layer(LayerRoot::Selection);
        QCOMPARE(sorted(m_view->drawnLayers()), sorted({a, g, e, selection}));
        SpectralTexture* selectionThread = m_view->textureThread(selection);

        IEvent::send(nullptr, DisplayCompositeEnable, true, nullptr);
        QCOMPARE(sorted(m_view->drawnLayers()), sorted({project, selection}));
        QCOMPARE(m_view->textureThread(selection), selectionThread);

        IEvent::send(nullptr, DisplayCompositeEnable, false, nullptr);
        QCOMPARE(sorted(m_view->drawnLayers()), sorted({a, g, e, selection}));
        QVERIFY(!m_view->textureThread(project));
    }

    // A change of a layer inside a group asks the thread of the drawn layer
    // that holds it, and no other: the group's, or Project's with composite.
    void contentChangeAsksTheDrawnLayer_data()
    {
        QTest::addColumn<bool>("composite");
        QTest::addColumn<bool>("nested");
        QTest::newRow("in a group") << false << false;
        QTest::newRow("in a closed group inside a group") << false << true;
        QTest::newRow("composite") << true << false;
    }

    void contentChangeAsksTheDrawnLayer()
    {
        QFETCH(bool, composite);
        QFETCH(bool, nested);
        IEvent::send(nullptr, DisplayCompositeEnable, composite, nullptr);
        const LayerPtr expected = composite ? m_root->layer(LayerRoot::Project) : g;
        TestSupport::QueuedSignalCounter tiles(m_view->textureThread(expected), &SpectralTexture::textureAvailable);

        IEvent::send(nullptr, LayerContentChange, LayerRange{nested ? d : b, 100, 50}, nullptr);
        QVERIFY(tiles.count() > 0 || tiles.wait(20000));
        QCOMPARE(busyLayers(*m_view), QList<LayerPtr>{expected});
    }

    // A content change of a group updates the thread set first: a layer
    // just added to Project has its thread.
    void groupContentChangeUpdatesTheThreadsFirst()
    {
        const LayerPtr added = toneLayer(m_format, QStringLiteral("F"));
        m_root->layer(LayerRoot::Project)->appendChild(added, true);
        QVERIFY(!m_view->textureThread(added));
        IEvent::send(nullptr, LayerContentChange, m_root->layer(LayerRoot::Project)->takeModifiedRange(), nullptr);
        QVERIFY(m_view->textureThread(added));
    }

    // A drawn layer out of view, or a change of a layer that is not heard,
    // cleans the thread instead of asking it.
    void contentChangeOutOfViewCleans()
    {
        IEvent::send(nullptr, DisplayAreaChange, Area{0.0, 0.0, 0.5 * Length, Rate / 2}, nullptr);
        IEvent::send(nullptr, LayerContentChange, LayerRange{e, 2 * Length, 10}, nullptr);
        QCOMPARE(m_view->textureThread(e)->counters().passes, qint64(0));
        static_cast<Layer*>(a.data())->m_enabled = false;
        IEvent::send(nullptr, LayerContentChange, LayerRange{a, 0, 10}, nullptr);
        QCOMPARE(m_view->textureThread(a)->counters().passes, qint64(0));
    }

    // A new transform, frequency scale or filtering cleans every thread
    // (its queued tiles freed) and keeps the entries.
    void cleaningKeepsTheEntries_data()
    {
        QTest::addColumn<int>("id");
        QTest::newRow("transform") << int(TransformChange);
        QTest::newRow("frequency scale") << int(FreqScaleChange);
        QTest::newRow("filtering") << int(FilteringChange);
    }

    void cleaningKeepsTheEntries()
    {
        QFETCH(int, id);
        SpectralTexture* thread = m_view->textureThread(a);
        TestSupport::QueuedSignalCounter tiles(thread, &SpectralTexture::textureAvailable);
        IEvent::send(nullptr, LayerContentChange, LayerRange{a, 0, 10}, nullptr);
        QVERIFY(tiles.count() > 0 || tiles.wait(20000));
        QCOMPARE(queued(thread), 1);

        if (id == TransformChange)
            IEvent::send(nullptr, id, Transform(1, 3, 512, 4, 2), nullptr);
        else
            IEvent::send(nullptr, id, id == FreqScaleChange ? int(Convert::ScaleMel) : int(Convert::FilteringRaw),
                         nullptr);
        QCOMPARE(queued(thread), 0);
        QCOMPARE(m_view->textureThread(a), thread);
        QCOMPARE(m_view->drawnLayers().size(), 4);
    }

    // A setting of a layer inside a drawn group redraws the layer's own
    // range (internal) or the group's (external) through the group's thread;
    // a setting of a drawn layer, of a working layer or of no layer at all
    // (mute or solo with nothing active) only repaints.
    void settingChanges()
    {
        IEvent::send(nullptr, LayerInternalSettingChange, LayerPtr(), nullptr);
        IEvent::send(nullptr, LayerExternalSettingChange, LayerPtr(), nullptr);
        IEvent::send(nullptr, LayerInternalSettingChange, a, nullptr);
        IEvent::send(nullptr, LayerInternalSettingChange, m_root->layer(LayerRoot::Temporary), nullptr);
        QCOMPARE(busyLayers(*m_view), QList<LayerPtr>());

        TestSupport::QueuedSignalCounter tiles(m_view->textureThread(g), &SpectralTexture::textureAvailable);
        IEvent::send(nullptr, LayerExternalSettingChange, b, nullptr);
        QVERIFY(tiles.count() > 0 || tiles.wait(20000));
        QCOMPARE(busyLayers(*m_view), QList<LayerPtr>{g});
    }

    // "New Layer..." names the layer after the largest "Layer n" in any
    // case, and puts it in the active layer's place (first in Project
    // without one, or for an active layer outside Project), made active.
    void newLayerNameAndPlace_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<QString>("expectedParent");
        QTest::addColumn<int>("expectedIndex");
        const QStringList mixed{"Layer 1", "layer 7", "Layer x"};
        QTest::newRow("none active") << mixed << "" << "Layer 8" << "Project" << 0;
        QTest::newRow("no name of the form") << QStringList() << "" << "Layer 1" << "Project" << 0;
        QTest::newRow("active in a group") << mixed << "D" << "Layer 8" << "C" << 0;
        QTest::newRow("active second in a group") << mixed << "C" << "Layer 8" << "G" << 1;
        QTest::newRow("active outside Project") << mixed << "Selection" << "Layer 8" << "Project" << 0;
    }

    void newLayerNameAndPlace()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, active);
        QFETCH(QString, expectedName);
        QFETCH(QString, expectedParent);
        QFETCH(int, expectedIndex);
        const QList<LayerPtr> renamed{a, b, e};
        for (int i = 0; i < names.size(); ++i)
            static_cast<Layer*>(renamed[i].data())->m_name = names[i];
        const QHash<QString, LayerPtr> byName{{"C", c}, {"D", d}, {"G", g},
                                              {"Selection", m_root->layer(LayerRoot::Selection)}};
        if (!active.isEmpty())
            m_root->setActiveLayer(byName.value(active));

        trigger(menuAt(10).last());

        const LayerPtr created = m_root->layer(LayerRoot::Active);
        QVERIFY(created);
        QCOMPARE(created->name(), expectedName);
        QVERIFY(created->color() != QColor(Qt::white));
        const LayerPtr project = m_root->layer(LayerRoot::Project);
        const LayerPtr parent = project->ancestorOf(created, 2);
        QCOMPARE(parent->name(), expectedParent);
        QCOMPARE(parent->children(0).indexOf(created), expectedIndex);
        QCOMPARE(m_recorder->activated, QList<LayerPtr>{created});
        QCOMPARE(m_recorder->contentChanges.size(), 1);
        QCOMPARE(m_recorder->contentChanges[0].layer, parent);
        QCOMPARE(m_recorder->history, QStringList{"New Layer"});
    }

    // Without a project format "New Layer..." and "Zoom Out" do nothing.
    void actionsWithoutAFormat()
    {
        IEvent::send(nullptr, SamplingFormatChange, SamplingFormat(), nullptr);
        IEvent::send(nullptr, ToolZoomActivate, 0, nullptr);
        const QList<QAction*> actions = menuAt(10);
        trigger(actions.first());
        trigger(actions.last());
        QVERIFY(m_recorder->ids.isEmpty());
        QCOMPARE(m_root->layer(LayerRoot::Project)->children(0).size(), 3);
    }

    // The entries that open the menu depend on the tool; the display
    // entries follow, then the layers at the pointer and "New Layer...".
    void menuEntriesPerTool_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QStringList>("head");
        const QStringList display{"|", "Unit Grid", "Time Markers and Regions", "Spectral Markers and Regions",
                                  "Snap to Grid and Markers", "|"};
        QTest::newRow("pan") << int(ToolPanActivate) << QStringList{"Zoom Out"} + display;
        QTest::newRow("zoom") << int(ToolZoomActivate) << QStringList{"Zoom Out"} + display;
        QTest::newRow("displace") << int(ToolDisplaceActivate) << QStringList{"Reset 3D"} + display;
        QTest::newRow("time cursor") << int(ToolTimeCursorActivate) << display;
        QTest::newRow("tool plug-in") << int(ToolPluginActivate) << QStringList{"Tool option"} + display;
    }

    void menuEntriesPerTool()
    {
        QFETCH(int, tool);
        QFETCH(QStringList, head);
        MenuTool plugin;
        if (tool == ToolPluginActivate)
            IEvent::send(nullptr, ToolPluginActivate, static_cast<IToolPlugin*>(&plugin), nullptr);
        else
            IEvent::send(nullptr, tool, 0, nullptr);
        const QStringList entries = texts(menuAt(10));
        QCOMPARE(entries.mid(0, head.size()), head);
        QCOMPARE(entries.last(), QStringLiteral("New Layer..."));

        if (tool == ToolPluginActivate) {
            // A choice in the tool's menu runs the tool again with the last record.
            trigger(menuAt(10).first());
            QCOMPARE(m_recorder->count(MousePositionChange), 1);
        }
    }

    // Layers with data under the pointer are listed, indented by depth,
    // those in closed groups never; the active one is checked, and choosing
    // one makes it active.
    void layerEntries()
    {
        m_root->setActiveLayer(b);
        // C is listed (inside an open group), D inside closed C is not.
        QStringList layers = texts(menuAt(10)).mid(6);
        QCOMPARE(layers, (QStringList{"A", "G", " B", " C", "New Layer..."}));
        QList<QAction*> actions = menuAt(10);
        QVERIFY(actions[8]->isChecked());
        QVERIFY(!actions[6]->isCheckable());

        trigger(actions[6]);
        QCOMPARE(m_root->layer(LayerRoot::Active), a);
        QCOMPARE(m_recorder->activated, QList<LayerPtr>{a});

        // Sample 2.4 lengths: only E; past everything: no layer.
        QCOMPARE(texts(menuAt(120)).mid(6), (QStringList{"E", "New Layer..."}));
        QCOMPARE(texts(menuAt(190)).mid(6), QStringList{"New Layer..."});
    }

    // The display entries follow the events without sending them again,
    // and send their event when chosen; "Zoom Out" and "Reset 3D" send the
    // project's area from time 0 and no displacement.
    void displayEntriesAndViewActions()
    {
        IEvent::send(nullptr, DisplayGridEnable, true, nullptr);
        IEvent::send(nullptr, DisplaySnapEnable, true, nullptr);
        QList<QAction*> actions = menuAt(10);
        QVERIFY(actions[1]->isChecked());
        QVERIFY(!actions[2]->isChecked());
        QVERIFY(actions[4]->isChecked());
        QCOMPARE(m_recorder->ids, (QList<int>{DisplayGridEnable, DisplaySnapEnable}));

        trigger(actions[2]);
        QCOMPARE(m_recorder->ids.last(), int(DisplayMarkersEnable));
        QVERIFY(actions[2]->isChecked());

        a->moveBy(-1000);
        IEvent::send(nullptr, ToolPanActivate, 0, nullptr);
        trigger(menuAt(10).first());
        QCOMPARE(m_recorder->areas.size(), 1);
        QCOMPARE(m_recorder->areas[0].time, 0.0);
        QCOMPARE(m_recorder->areas[0].timeLength, 3.0 * Length);

        IEvent::send(nullptr, DisplayDisplacementChange, QVector2D(3, 4), nullptr);
        IEvent::send(nullptr, ToolDisplaceActivate, 0, nullptr);
        trigger(menuAt(10).first());
        QCOMPARE(m_recorder->displacements.last(), QVector2D(0, 0));
    }

private:
    void publish()
    {
        IEvent::send(nullptr, SamplingFormatChange, m_format, nullptr);
        IEvent::send(nullptr, TransformChange, Transform(1, 3, 256, 4, 2), nullptr);
        IEvent::send(nullptr, LayerRootChange, *m_root, nullptr);
        IEvent::send(nullptr, DisplayAreaChange, Area{0.0, 0.0, 4.0 * Length, Rate / 2}, nullptr);
        IEvent::send(nullptr, ToolTimeCursorActivate, 0, nullptr);
        m_recorder->clear();
    }

    // The popup for a request at widget x, closed again.
    QList<QAction*> menuAt(int x)
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(x, 50), m_view->mapToGlobal(QPoint(x, 50)));
        QCoreApplication::sendEvent(m_view.get(), &event);
        const_cast<QMenu&>(m_view->contextMenu()).hide();
        return m_view->contextMenu().actions();
    }

    // Chosen in the menu (which reports it through its own signal too).
    static void trigger(QAction* action) { action->trigger(); }

    static int queued(SpectralTexture* thread)
    {
        thread->lockTexQueue();
        const int count = thread->getTexQueue()->size();
        thread->unlockTexQueue();
        return count;
    }

    static QList<LayerPtr> sorted(QList<LayerPtr> layers)
    {
        std::sort(layers.begin(), layers.end(), [](const LayerPtr& x, const LayerPtr& y) { return x.data() < y.data(); });
        return layers;
    }

    std::unique_ptr<SessionFolderFixture> m_session;
    SamplingFormat m_format;
    std::unique_ptr<LayerRoot> m_root;
    std::unique_ptr<SpectralChannel> m_view;
    std::unique_ptr<Recorder> m_recorder;
    LayerPtr a, g, b, c, d, e;
};

QTEST_MAIN(TestSpectralChannel)
#include "tst_spectralchannel.moc"
