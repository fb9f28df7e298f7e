// A program for the crash test: it edits one project through the real
// project tabs, edit manager, undo history and fixture tool with seeded
// steps (strokes, layer and group additions and removals, time edits,
// marker edits, undo, redo), each committed and so backed up, and prints
// "step <n>" once step n and its backup are done.
//
//   session_crash_helper run <session folder> <seed> <steps> <kill step> <kill kind>
//     Runs the steps, then prints "done" and waits to be killed. Kill kind
//     "content" kills itself at the first layer change announced by the kill
//     step, "stroke" makes the kill step a stroke and kills itself in the
//     middle of it; "none" leaves the killing to the test.
//   session_crash_helper replay <session folder> <seed> <steps> <kill step> <kill kind> <done> <out file>
//     Runs the first <done> steps the same way and writes a CrashReplay of
//     them and of the step after them to the out file.
// The environment variable KORVANE_CRASH_PROJECT_PATH, when set, is the
// project's file path (its backup names it); nothing is written there.

#include "core/LayerGroup.h"
#include "engine/DataManager.h"
#include "engine/HistoryModel.h"
#include "tests/project/CrashReplay.h"
#include "tests/support/EditTestSupport.h"
#include "tests/support/TestProject.h"

#include <QApplication>
#include <QFile>
#include <QPluginLoader>
#include <QRandomGenerator>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

using namespace TestSupport;

namespace {

// Kills the process at the first layer change announced while armed.
class KillOnContentChange : public IEvent
{
public:
    KillOnContentChange() : IEvent(QStringLiteral("KillOnContentChange")) {}
    void onLayerContentChange(int, const LayerRange&) override
    {
        if (armed)
            std::raise(SIGKILL);
    }
    bool armed = false;
};

class Editor
{
public:
    Editor(IToolPlugin* tool, quint32 seed)
        : m_random(seed), m_project(stereo(48000.0, 0x3))
    {
        const SamplingFormat format = m_project.format();
        const LayerPtr a = edittest::makeSignalLayer(format, QStringLiteral("A"), 24000, seed);
        project()->appendChild(a, false);
        project()->resetBackup();
        m_project.root().setActiveLayer(a);
        m_project.chooseTool(tool);
        m_project.publish();
        const QString path = qEnvironmentVariable("KORVANE_CRASH_PROJECT_PATH");
        if (!path.isEmpty())
            m_project.state().filePath = path;
        m_project.tabs().backup();
    }

    const ProjectState& state() { return m_project.state(); }
    LayerPtr project() { return m_project.root().layer(LayerRoot::Project); }

    // One seeded step; `strokeStep` makes it a stroke, which ends the process
    // half-way with `killInStroke`.
    void step(int number, bool strokeStep, bool killInStroke)
    {
        const quint32 pick = m_random.bounded(100u);
        if (strokeStep) {
            stroke(killInStroke);
            return;
        }
        if (pick < 30)
            stroke(false);
        else if (pick < 40)
            addLayer(number, false);
        else if (pick < 45)
            addLayer(number, true);
        else if (pick < 55)
            removeNode();
        else if (pick < 70)
            editTime();
        else if (pick < 80)
            editMarkers(number);
        else if (pick < 93)
            m_history.undo();
        else
            m_history.redo();
    }

private:
    void stroke(bool killHalfWay)
    {
        const Range range = m_project.root().layer(LayerRoot::Active)->range(false);
        MouseEvent event;
        event.time = double(range.start) + m_random.generateDouble() * double(qMax<qint64>(1, range.length));
        event.freq = 500.0 + 4000.0 * m_random.generateDouble();
        event.lastTime = event.time;
        event.lastFreq = event.freq;
        event.pressure = 1.0f;
        event.lastPressure = -1.0f;
        IEvent::send(nullptr, MousePositionChange, event, nullptr);
        if (killHalfWay)
            std::raise(SIGKILL);
        event.lastTime = event.time;
        event.time += 2048.0;
        event.lastPressure = 1.0f;
        IEvent::send(nullptr, MousePositionChange, event, nullptr);
        event.pressure = 0.0f;
        IEvent::send(nullptr, MousePositionChange, event, nullptr);
    }

    void addLayer(int number, bool inGroup)
    {
        const SamplingFormat format = m_project.format();
        const qint64 start = qint64(m_random.bounded(30000u));
        const qint64 frames = 100 + qint64(m_random.bounded(5000u));
        LayerPtr node = noiseLayer(format, QStringLiteral("N%1").arg(number), start, frames, quint32(number));
        if (inGroup) {
            const LayerPtr group = LayerGroup::create(format, QStringLiteral("G%1").arg(number), true, false, 1, 1.0f,
                                                      QColor(Qt::green), true, true);
            group->appendChild(node, false);
            node = group;
        }
        project()->appendChild(node, true);
        m_manager.commit(QStringLiteral("Add Layer"), QIcon());
    }

    void removeNode()
    {
        // "A" stays: the tool draws on it.
        const QList<LayerPtr> nodes = project()->children(2);
        const quint32 pick = m_random.bounded(quint32(nodes.size()));
        if (pick == 0)
            return;
        project()->removeChild(nodes.at(int(pick)), 2);
        m_manager.commit(QStringLiteral("Remove Layer"), QIcon());
    }

    void editTime()
    {
        const Range range = project()->range(false);
        const quint32 kind = m_random.bounded(3u);
        const qint64 at = range.start + qint64(m_random.bounded(quint32(qMax<qint64>(1, range.length))));
        const qint64 length = 1 + qint64(m_random.bounded(3000u));
        if (kind == 0) {
            m_manager.editTimeBy(DataManager::TimeEdit::Insert, Range{at, length});
        } else if (kind == 1) {
            m_manager.editTimeBy(DataManager::TimeEdit::Delete, Range{at, length});
        } else {
            const qint64 start = range.start + range.length / 8;
            m_manager.editTimeBy(DataManager::TimeEdit::Crop, Range{start, range.length * 3 / 4});
        }
    }

    void editMarkers(int number)
    {
        const double time = m_random.generateDouble() * 50000.0;
        if (m_random.bounded(2u) == 0) {
            MarkerList markers = state().markers;
            markers.append(Marker(number, Range{qint64(time), qint64(m_random.bounded(500u))},
                                  QStringLiteral("m%1").arg(number)));
            m_manager.replaceMarkers(markers);
        } else {
            SpectralMarkerList markers = state().spectralMarkers;
            markers.append(SpectralMarker(time + 0.25, 1000.5, 300.0, 200.0, QStringLiteral("s%1").arg(number)));
            m_manager.replaceSpectralMarkers(markers);
        }
    }

    QRandomGenerator m_random;
    // Registered on the bus in the main window's order: history, manager, tabs.
    HistoryModel m_history;
    DataManager m_manager;
    TestProject m_project;
};

int fail(const char* message)
{
    std::cerr << message << std::endl;
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const bool replay = arguments.value(1) == QLatin1String("replay");
    if (arguments.size() != (replay ? 9 : 7))
        return fail("usage: session_crash_helper run|replay <folder> <seed> <steps> <kill step> <kill kind> "
                    "[<done> <out file>]");
    const quint32 seed = arguments.at(3).toUInt();
    const int steps = arguments.at(4).toInt();
    const int killStep = arguments.at(5).toInt();
    const QString killKind = arguments.at(6);

    setProjectDefaults(true);
    application.setProperty("sessionpath", arguments.at(2));
    application.setProperty("sessionid", replay ? QStringLiteral("replay") : QStringLiteral("crashed"));
    application.setProperty("maxhistory", 6);
    application.setProperty("maxbuffersizemb", 300);
    Prompt::setResponder([](const Prompt::Request&) { return QMessageBox::Ok; });
    QPluginLoader loader(QStringLiteral(KORVANE_FIXTURE_TOOL_PLUGIN));
    IToolPlugin* tool = edittest::loadTool(loader);
    if (!tool)
        return fail("no fixture tool");

    Editor editor(tool, seed);
    if (!replay) {
        KillOnContentChange killer;
        std::cout << "ready" << std::endl;
        for (int number = 1; number <= steps; ++number) {
            killer.armed = number == killStep && killKind == QLatin1String("content");
            const bool strokeStep = number == killStep && killKind == QLatin1String("stroke");
            editor.step(number, strokeStep, strokeStep);
            std::cout << "step " << number << std::endl;
        }
        std::cout << "done" << std::endl;
        // Waits for the test's kill; a closed input ends it too.
        std::string line;
        std::getline(std::cin, line);
        std::raise(SIGKILL);
    }

    const int done = arguments.at(7).toInt();
    auto isStrokeStep = [&](int number) { return number == killStep && killKind == QLatin1String("stroke"); };
    for (int number = 1; number <= done; ++number)
        editor.step(number, isStrokeStep(number), false);
    CrashReplay result;
    result.done = ProjectSnapshot::of(editor.state());
    if (done < steps) {
        editor.step(done + 1, isStrokeStep(done + 1), false);
        result.stepUnderWay = true;
        result.next = ProjectSnapshot::of(editor.state());
    }
    QFile out(arguments.at(8));
    if (!out.open(QIODevice::WriteOnly))
        return fail("cannot write the replay");
    QDataStream stream(&out);
    stream << result;
    return 0;
}
