// The frame both process plug-ins share, on the staged libraries: their
// identity and meta-object, the refusals, preview and its reverting, Bypass,
// OK while a preview plays, and a host window that goes first. The run
// cases use the Channels Remixer, whose output is known exactly: with
// output 0 taking input 0 at 50 %, channel 0 becomes half of itself.

#include "tests/plugins/ProcessHost.h"

#include "core/LayerGroup.h"

#include <QJsonObject>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTabWidget>

using namespace processtest;

namespace {

// The menu action's text, which okStopsAPlayingPreviewFirst() also expects as the name of the
// history step.
const QString Remix = QStringLiteral("Channels Remixer...");

// Types a weight into its field; false when there is none.
bool typeWeight(QDialog* dialog, int output, int input, const QString& text)
{
    // Each output has its own tab, and the fields on that page are indexed by input, so (0, 0,
    // "50") sets how much of input 0 goes to output 0.
    auto* tabs = dialog->findChild<QTabWidget*>();
    QWidget* page = tabs ? tabs->widget(output) : nullptr;
    // value() returns null for an index past the end, which turns a missing field into a false
    // result instead of a crash.
    QLineEdit* found = page ? page->findChildren<QLineEdit*>().value(input) : nullptr;
    if (found)
        type(found, text);
    return found;
}


// Channel 0 of the layer at `gain` times the original, channel 1 as it was.
bool halvedChannel0(const LayerPtr& layer, const std::vector<float>& original, float gain)
{
    // Samples are interleaved in two channels, so even indices belong to channel 0. The comparison
    // can be exact because gains of 0.5 and 1 bring no rounding; a gain of 1 asks for an unchanged
    // layer.
    const std::vector<float> now = samplesOf(layer);
    if (now.size() != original.size())
        return false;
    for (size_t i = 0; i < now.size(); ++i) {
        const float expected = i % 2 == 0 ? original[i] * gain : original[i];
        if (now[i] != expected)
            return false;
    }
    return true;
}

} // namespace

// Both libraries stay loaded throughout, and use() chooses the one that the host's helpers act on.
// Apart from identity(), refusals() and hostWindowGoneFirst(), which name their library, the tests
// rely on the Remixer being the chosen one.
class TestProcessFrame : public QObject, public ProcessHost
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void identity_data();
    void identity();
    void refusals_data();
    void refusals();
    void previewThenCancelLeavesTheLayersAsTheyWere();
    void secondPreviewStartsFromTheUnprocessedAudio();
    void bypass_data();
    void bypass();
    void okStopsAPlayingPreviewFirst();
    void hostWindowGoneFirst_data();
    void hostWindowGoneFirst();

private:
    QPluginLoader& loader(const QString& library) { return library == "jorrel" ? m_jorrel : m_mavrel; }

    QPluginLoader m_jorrel{QStringLiteral(KORVANE_JORREL_PLUGIN)};
    QPluginLoader m_mavrel{QStringLiteral(KORVANE_MAVREL_PLUGIN)};
};

void TestProcessFrame::initTestCase()
{
    loadHost();
    QVERIFY2(ready(m_jorrel, &m_hostWindow), qPrintable(m_jorrel.errorString()));
    QVERIFY2(ready(m_mavrel, &m_hostWindow), qPrintable(m_mavrel.errorString()));
    // The run cases type weights, which need the Remixer's dialog.
    use(m_mavrel);
}

void TestProcessFrame::cleanup()
{
    stopHost();
    // refusals() may have switched to the other plug-in, and cleanup() runs after a failed test
    // too, so the next test starts with the Remixer again.
    use(m_mavrel);
}

void TestProcessFrame::identity_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("submenu");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("methods");
    // The order counts, since identity() compares whole lists: the three shared signals come first
    // and a plug-in's own slots after them.
    const QStringList signalNames{"previewToggled()", "previewStarted()", "previewStopped()"};
    QTest::newRow("jorrel") << "jorrel" << "Reverb Reduction" << "" << QStringList{"Reverb Reduction..."}
                            << (signalNames + QStringList{"updateGraph()"});
    QTest::newRow("mavrel") << "mavrel" << "Channels Remixer" << "Amplitude" << QStringList{"Channels Remixer..."}
                            << signalNames;
}

void TestProcessFrame::identity()
{
    QFETCH(QString, library);
    QFETCH(QString, name);
    QFETCH(QString, submenu);
    QFETCH(QStringList, actions);
    QFETCH(QStringList, methods);
    QPluginLoader& plugin = loader(library);
    QCOMPARE(plugin.metaData().value("IID").toString(), QStringLiteral("com.Application.IProcessPlugin"));
    // Both libraries use the same class name, so only name() and the other answers tell the
    // plug-ins apart.
    QCOMPARE(plugin.metaData().value("className").toString(), QStringLiteral("ProcessPlugin"));
    QCOMPARE(QFileInfo(plugin.fileName()).dir().dirName(), QStringLiteral("Process"));

    QObject* object = plugin.instance();
    auto* process = qobject_cast<IProcessPlugin*>(object);
    QVERIFY(process);
    QCOMPARE(process->name(), name);
    QCOMPARE(process->submenu(), submenu);
    QCOMPARE(process->actions(), actions);

    // The interfaces answer with the object's interface part, not its QObject.
    QCOMPARE(object->qt_metacast("ProcessPlugin"), static_cast<void*>(object));
    void* dialogPart = object->qt_metacast("IProcessDialogPlugin");
    // The interface is a second base at another address than the QObject. A caller that turns the
    // void pointer back into IProcessPlugin* would call through the wrong table if the QObject's
    // address came back.
    QCOMPARE(dialogPart, static_cast<void*>(process));
    QCOMPARE(object->qt_metacast("com.Application.IProcessPlugin"), dialogPart);
    QVERIFY(dialogPart != static_cast<void*>(object));
    // An interface the plug-in does not implement must give null.
    QCOMPARE(object->qt_metacast("com.Application.IToolPlugin"), nullptr);

    const QMetaObject* meta = object->metaObject();
    QCOMPARE(meta->className(), "ProcessPlugin");
    QStringList found;
    // Starting at methodOffset() leaves out what QObject itself declares, such as destroyed() and
    // deleteLater().
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        found << QString::fromLatin1(meta->method(i).methodSignature());
    QCOMPARE(found, methods);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(meta->method(meta->methodOffset() + i).methodType(), QMetaMethod::Signal);
}

void TestProcessFrame::refusals_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("text");
    // The order has to match the case numbers 0 to 4 in refusals(), where these names are out of
    // scope.
    enum { NoActive, Group, Muted, NoneSelected, SoloDeselected };
    for (const char* library : {"jorrel", "mavrel"}) {
        const QByteArray l(library);
        const QString name = QString::fromLatin1(library);
        QTest::newRow(l + ": no active layer") << name << int(NoActive) << "No active layer.";
        QTest::newRow(l + ": a group") << name << int(Group) << "No writable layer.";
        QTest::newRow(l + ": a muted layer") << name << int(Muted) << "No writable layer.";
        QTest::newRow(l + ": no channel selected") << name << int(NoneSelected) << "No writable channel.";
        QTest::newRow(l + ": the soloed channel not selected") << name << int(SoloDeselected) << "No writable channel.";
    }
}

void TestProcessFrame::refusals()
{
    QFETCH(QString, library);
    QFETCH(int, fault);
    QFETCH(QString, text);
    // The plug-in is chosen before the host is started for it.
    use(loader(library));
    startHost();
    ChannelsMode mode = m_project->state().channelsMode;
    switch (fault) {
    case 0: m_project->activate(LayerPtr()); break;
    case 1: {
        const LayerPtr group = LayerGroup::create(m_layer->format(), QStringLiteral("G"), true, false, 1, 1.0f,
                                                  QColor(Qt::white), true, true);
        root().layer(LayerRoot::Project)->appendChild(group, false);
        m_project->activate(group);
        break;
    }
    case 2: static_cast<Layer*>(m_layer.data())->m_enabled = false; break;
    case 3: mode.selected.fill(false); publishChannels(mode); break;
    // Channel 0 is still selected, but solo narrows the choice to channel 1, which is not, so no
    // channel is left to write.
    case 4: mode.solo.setBit(1); mode.selected.clearBit(1); publishChannels(mode); break;
    }
    // Taken after the fault is set up, so that only changes made by the action would show.
    const Snapshot before = Snapshot::of(root());

    QString title;
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    // The handler has to be in place before runAction(), which does not return until the dialog
    // closes. It accepts whatever dialog appears, so a wrong one cannot hang the test; title and
    // text then stay empty and fail the checks below.
    ModalSequence answers({[&](QDialog* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            title = box->windowTitle();
            shown = box->text();
            format = box->textFormat();
        }
        dialog->accept();
    }});
    runAction(m_process->actions().first());
    QCOMPARE(answers.answered(), 1);
    QCOMPARE(answers.unexpected(), 0);
    QCOMPARE(title, QStringLiteral("Process"));
    QCOMPARE(shown, text);
    QCOMPARE(format, Qt::PlainText);
    QVERIFY(m_recorder->historyNames.isEmpty());
    QVERIFY(Snapshot::of(root()) == before);
}

void TestProcessFrame::previewThenCancelLeavesTheLayersAsTheyWere()
{
    startHost();
    const std::vector<float> original = samplesOf(m_layer);
    const Snapshot before = Snapshot::of(root());
    // Results are collected here and checked after the run, because a failing QVERIFY inside the
    // handler would return from the handler alone and leave the dialog open.
    bool previewed = false;
    bool playing = false;
    QString title;
    ModalSequence answers({[&](QDialog* dialog) {
        title = dialog->windowTitle();
        // The steps run in this order and stop at the first failure. Preview writes into the layer
        // itself, so the halved channel can be read while the dialog is still open.
        previewed = typeWeight(dialog, 0, 0, QStringLiteral("50")) && click(dialog, QStringLiteral("Preview"))
                    && halvedChannel0(m_layer, original, 0.5f);
        // While a preview plays, the Preview button reads Stop.
        playing = m_transport->isTimedActive() && button(dialog, QStringLiteral("Stop"));
        dialog->reject();
    }});
    runAction(Remix);
    QCOMPARE(answers.answered(), 1);
    QCOMPARE(answers.unexpected(), 0);
    QCOMPARE(title, QStringLiteral("Channels Remixer"));
    QVERIFY(previewed);
    QVERIFY(playing);
    // Cancel has to stop the playback as well as put the audio back, and leaves no history step.
    QVERIFY(!m_transport->isTimedActive());
    QVERIFY(Snapshot::of(root()) == before);
    QVERIFY(m_recorder->historyNames.isEmpty());
}

void TestProcessFrame::secondPreviewStartsFromTheUnprocessedAudio()
{
    startHost();
    const std::vector<float> original = samplesOf(m_layer);
    QList<bool> halved;
    ModalSequence answers({[&](QDialog* dialog) {
        typeWeight(dialog, 0, 0, QStringLiteral("50"));
        for (int run = 0; run < 2; ++run) {
            // Were the second run to start from the first one's result, channel 0 would come out
            // at 0.25 instead of 0.5.
            halved << (click(dialog, QStringLiteral("Preview")) && halvedChannel0(m_layer, original, 0.5f));
            click(dialog, QStringLiteral("Stop"));
        }
        dialog->reject();
    }});
    runAction(Remix);
    QCOMPARE(halved, (QList<bool>{true, true}));
    QVERIFY(samplesOf(m_layer) == original);
}

void TestProcessFrame::bypass_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<float>("gain");   // channel 0 after the run, relative to before
    QTest::addColumn<int>("steps");
    QTest::newRow("Bypass, then Preview: only reverted") << false << 1.0f << 0;
    // OK applies the process even with Bypass ticked; the box affects previews only.
    QTest::newRow("Bypass, then OK: applied") << true << 0.5f << 1;
}

void TestProcessFrame::bypass()
{
    QFETCH(bool, accept);
    QFETCH(float, gain);
    QFETCH(int, steps);
    startHost();
    const std::vector<float> original = samplesOf(m_layer);
    bool reverted = false;
    ModalSequence answers({[&](QDialog* dialog) {
        typeWeight(dialog, 0, 0, QStringLiteral("50"));
        // A preview is made and stopped before Bypass is ticked, so that the next click has
        // something to revert.
        click(dialog, QStringLiteral("Preview"));
        click(dialog, QStringLiteral("Stop"));
        bypassBox(dialog)->setChecked(true);
        reverted = click(dialog, QStringLiteral("Preview")) && samplesOf(m_layer) == original;
        // Closes the dialog in both rows: by OK when the row accepts, otherwise, or if OK cannot
        // be clicked, by reject().
        if (!accept || !click(dialog, QStringLiteral("OK")))
            dialog->reject();
    }});
    runAction(Remix);
    QCOMPARE(answers.unexpected(), 0);
    QVERIFY(reverted);
    QVERIFY(halvedChannel0(m_layer, original, gain));
    QCOMPARE(m_recorder->historyNames.size(), steps);
}

void TestProcessFrame::okStopsAPlayingPreviewFirst()
{
    startHost();
    const std::vector<float> original = samplesOf(m_layer);
    // The signal is given by name because instance() returns a plain QObject, whose type does not
    // declare it.
    QSignalSpy toggles(m_loader->instance(), SIGNAL(previewToggled()));
    QSignalSpy stops(m_transport.get(), SIGNAL(stopped()));
    int stopsBeforeOk = -1;
    bool playing = false;
    QPushButton* previewButton = nullptr;
    ModalSequence answers({[&](QDialog* dialog) {
        typeWeight(dialog, 0, 0, QStringLiteral("50"));
        click(dialog, QStringLiteral("Preview"));
        playing = m_transport->isTimedActive();
        // Kept as a pointer, since the label is expected to change back to Preview. The dialog
        // outlives the run, so the button can still be read afterwards.
        previewButton = button(dialog, QStringLiteral("Stop"));
        // Counted just before OK, so that stops from starting the preview do not matter and
        // exactly one more is due.
        stopsBeforeOk = stops.size();
        if (!click(dialog, QStringLiteral("OK")))
            dialog->reject();
    }});
    runAction(Remix);
    QCOMPARE(answers.unexpected(), 0);
    QVERIFY(playing);
    // One toggle for the start of the preview and one for its end by OK.
    QCOMPARE(toggles.size(), 2);
    QCOMPARE(stops.size(), stopsBeforeOk + 1);
    QVERIFY(!m_transport->isTimedActive());
    QVERIFY(previewButton);
    QCOMPARE(previewButton->text(), QStringLiteral("Preview"));
    // Half and not a quarter: OK works on the unprocessed audio, not on the previewed result.
    QVERIFY(halvedChannel0(m_layer, original, 0.5f));
    QCOMPARE(m_recorder->historyNames, QStringList{Remix});

    // Undone, the layer is as it was, bit for bit.
    m_history->undo();
    QVERIFY(samplesOf(m_layer) == original);
}

void TestProcessFrame::hostWindowGoneFirst_data()
{
    QTest::addColumn<QString>("library");
    QTest::newRow("jorrel") << "jorrel";
    QTest::newRow("mavrel") << "mavrel";
}

void TestProcessFrame::hostWindowGoneFirst()
{
    QFETCH(QString, library);
    QPluginLoader& plugin = loader(library);
    // Once its root object is deleted, the loader creates a new one on the next instance() call,
    // so ready() below begins with a plug-in that has no dialog yet.
    delete plugin.instance();
    // A window of its own, which can be destroyed without touching the shared m_hostWindow.
    auto host = std::make_unique<QWidget>();
    IProcessPlugin* process = ready(plugin, host.get());
    QVERIFY(process);
    // The QPointer turns null when the dialog is deleted, which is how the test sees that the
    // window took it along.
    QPointer<QDialog> dialog = host->findChild<QDialog*>();
    QVERIFY(dialog);
    QVERIFY(dialog->windowFlags().testFlag(Qt::Tool));

    // Destroying the window deletes its child dialog while the plug-in object lives on.
    host.reset();
    QVERIFY(dialog.isNull());
    // The plug-in runs nothing without its dialog, and goes without deleting it again.
    QVERIFY(!process->execute(process->actions().first()));
    QPointer<QObject> object = plugin.instance();
    delete object.data();
    QVERIFY(object.isNull());

    // Gives the library a new instance on the shared window, which cleanup() and later tests need.
    QVERIFY(ready(plugin, &m_hostWindow));
}

QTEST_MAIN(TestProcessFrame)
#include "tst_processframe.moc"
