/*
 * Checks the delivery rules of the IEvent bus through what its listeners actually receive. Most
 * cases build a Scene of named Listeners, post events whose reactions may post again or create and
 * destroy listeners, then compare the joined log with one expected string, so that order,
 * recipients and payloads are checked together. A second recorder notes only which handler ran,
 * and serves a table that walks the event ids both at top level and from inside a delivery. No
 * case registers a listener explicitly: building one makes it reachable and destroying it ends
 * that, so object lifetimes are part of each scenario.
 */
#include "core/IEvent.h"

#include <QCursor>
#include <QPainterPath>
#include <QVector2D>
#include <QtTest>

#include <cstring>
#include <functional>
#include <map>
#include <memory>

namespace {

// Scene owns the listeners and each listener refers back to its Scene, so this declaration comes
// first, and the two Listener members that read Scene's fields are defined after Scene is
// complete.
struct Scene;

// Records every event it receives as "<name><id>=<value>" into the scene's
// log, then runs its reaction, which may post, build or destroy listeners
// (itself included).
class Listener : public IEvent
{
public:
    using Reaction = std::function<void(int id, const QString& value)>;

    Listener(Scene& scene, const QString& name) : IEvent(name), m_scene(scene), m_name(name) {}
    ~Listener() = default;

    // Left empty by default, in which case the listener only logs. It runs after the log entry is
    // written, so a listener that destroys itself has still been recorded.
    Reaction reaction;

    void onTimeUnitChange(int id, const int& value) override { record(id, QString::number(value)); }
    void onDisplayEnable(int id, const bool& value) override { record(id, value ? "true" : "false"); }
    void onDisplayValueChange(int id, const float& value) override { record(id, floatText(value)); }
    void onTransportVolumedBChange(int id, const float& value) override { record(id, floatText(value)); }
    void onTransportPositionChange(int id, const qint64& value) override { record(id, QString::number(value)); }
    // The pointer is logged as a hexadecimal number and never dereferenced, which is what allows a
    // made-up address as the payload.
    void onToolPluginActivate(int id, IToolPlugin* const& plugin) override
    {
        record(id, QString::number(quintptr(plugin), 16));
    }
    void onDisplayAreaChange(int id, const Area& area) override;

private:
    // Shows the value and its raw bits, so 2.0f becomes "2/40000000". The decimal part is rounded
    // for display; the eight hex digits, zero-padded, expose any change to the stored float. The
    // memcpy reads the bits without breaking the aliasing rules.
    static QString floatText(float value)
    {
        quint32 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return QStringLiteral("%1/%2").arg(double(value)).arg(bits, 8, 16, QLatin1Char('0'));
    }

    void record(int id, const QString& value);

    Scene& m_scene;
    QString m_name;
};

struct Scene
{
    QStringList log;
    std::map<QString, std::unique_ptr<Listener>> listeners;
    // Its first field is the time that the area handler logs, so a delivered copy of this object
    // appears as 7.
    Area area{7, 0, 100, 1000};
    // While this is null no delivered area can match it, and the handler logs the time instead of
    // "direct".
    const Area* directArea = nullptr; // the object a top-level post hands over

    // The listener lives on the heap behind a unique_ptr, so the returned reference stays valid
    // when other names are added or removed. Reusing a name destroys the listener that held it,
    // after the new one has been built.
    Listener& add(const QString& name)
    {
        auto& slot = listeners[name];
        slot = std::make_unique<Listener>(*this, name);
        return *slot;
    }
    // Throws std::out_of_range for a name that was never added or has been removed, whereas
    // remove() ignores an unknown name.
    Listener* at(const QString& name) { return listeners.at(name).get(); }
    void remove(const QString& name) { listeners.erase(name); }
    void addAll(const QStringList& names)
    {
        for (const QString& name : names)
            add(name);
    }
};

void Listener::record(int id, const QString& value)
{
    // Logging comes before the reaction, so an entry appears when the event arrives and not when
    // its consequences finish. An event 3 with value 0 reaching "A" is written as "A3=0".
    m_scene.log << QStringLiteral("%1%2=%3").arg(m_name).arg(id).arg(value);
    // The reaction may destroy this listener: run a copy, touch nothing after.
    const Reaction react = reaction;
    if (react)
        react(id, value);
}

// Compares addresses, not contents: "direct" means the handler was given the very object the
// scenario registered, while a number means it was given some other Area, such as a copy.
void Listener::onDisplayAreaChange(int id, const Area& area)
{
    record(id, &area == m_scene.directArea ? QStringLiteral("direct") : QString::number(area.time));
}

// An arbitrary address with no object behind it. It may be passed around and printed, in which
// case it reads "1234", but must not be dereferenced.
IToolPlugin* const fakePlugin = reinterpret_cast<IToolPlugin*>(quintptr(0x1234));

// Names the handler each event reaches.
class HandlerRecorder : public IEvent
{
public:
    HandlerRecorder() : IEvent(QStringLiteral("HandlerRecorder")) {}
    ~HandlerRecorder() = default;

    QStringList handlers;

// Each use defines one override that ignores its payload and appends the handler's own name and
// the id, for example "onTimeUnitChange:3". The name comes from stringizing the macro argument, so
// the text cannot drift from the method, and override makes a signature mismatch a compile error.
#define RECORD(handler, Type) \
    void handler(int id, Type) override { handlers << QStringLiteral(#handler ":%1").arg(id); }
    RECORD(onSamplingFormatChange, const SamplingFormat&)
    RECORD(onChannelsModeChange, const ChannelsMode&)
    RECORD(onTimeUnitChange, const int&)
    RECORD(onPowerUnitChange, const int&)
    RECORD(onFreqUnitChange, const int&)
    RECORD(onFreqScaleChange, const int&)
    RECORD(onFilteringChange, const int&)
    RECORD(onLayerContentChange, const LayerRange&)
    RECORD(onLayerChange, const LayerPtr&)
    RECORD(onMetaDataListChange, const MetaData&)
    RECORD(onMarkerListChange, const MarkerList&)
    RECORD(onSpectralMarkerListChange, const SpectralMarkerList&)
    RECORD(onHistoryActivate, const int&)
    RECORD(onDisplayEnable, const bool&)
    RECORD(onDisplayValueChange, const float&)
    RECORD(onDisplayColormapChange, const int&)
    RECORD(onDisplayAreaChange, const Area&)
    RECORD(onDisplayPowerChange, const FRange&)
    RECORD(onDisplayDisplacementChange, const QVector2D&)
    RECORD(onMousePositionChange, const MouseEvent&)
    RECORD(onMouseCursorChange, const QCursor&)
    RECORD(onMouseDrawingChange, const QPainterPath&)
    RECORD(onControlPointHoverChange, const int&)
    RECORD(onControlPointListChange, const ControlPointList&)
    RECORD(onTransportPositionChange, const qint64&)
    RECORD(onTransportVolumedBChange, const float&)
    RECORD(onTransportEnable, const bool&)
    RECORD(onTransportScrollActivate, const int&)
    RECORD(onToolTransformChange, const ToolTransform&)
    RECORD(onToolActivate, const int&)
    RECORD(onToolPluginActivate, IToolPlugin* const&)
#undef RECORD
};

// Posts `id` with a value of the payload type the id carries.
void postTyped(int id)
{
    // The static type of each argument matters as much as its value, because the bus drops a
    // payload whose type does not fit the id. Hence 1.5f and not 1.5, and qint64(7) and not 7. An
    // id with a new payload type needs its own case here, or it falls to the default and is posted
    // as an int.
    switch (id) {
    case 0: IEvent::send(nullptr, id, SamplingFormat(), nullptr); break;
    case 1: IEvent::send(nullptr, id, ChannelsMode(2, true, false, true), nullptr); break;
    case 9: case 10: case 11: IEvent::send(nullptr, id, LayerPtr(), nullptr); break;
    case 12: IEvent::send(nullptr, id, LayerRange(), nullptr); break;
    case 13: IEvent::send(nullptr, id, MetaData{{"INAM", "x"}}, nullptr); break;
    case 14: IEvent::send(nullptr, id, MarkerList{Marker()}, nullptr); break;
    case 15: IEvent::send(nullptr, id, SpectralMarkerList{SpectralMarker()}, nullptr); break;
    case 19: case 20: case 21: case 22: case 23: case 24: case 25:
    case 44: case 45: case 46: IEvent::send(nullptr, id, true, nullptr); break;
    case 26: case 27: case 28: case 29: case 30: case 32: case 43: IEvent::send(nullptr, id, 1.5f, nullptr); break;
    case 33: IEvent::send(nullptr, id, Area(), nullptr); break;
    case 34: IEvent::send(nullptr, id, FRange(), nullptr); break;
    case 35: IEvent::send(nullptr, id, QVector2D(1, 2), nullptr); break;
    case 36: IEvent::send(nullptr, id, MouseEvent(), nullptr); break;
    case 37: IEvent::send(nullptr, id, QCursor(Qt::CrossCursor), nullptr); break;
    case 38: IEvent::send(nullptr, id, QPainterPath(QPointF(1, 1)), nullptr); break;
    case 39: IEvent::send(nullptr, id, ControlPointList{QPointF(1, 2)}, nullptr); break;
    case 41: case 42: IEvent::send(nullptr, id, qint64(7), nullptr); break;
    case 50: IEvent::send(nullptr, id, fakePlugin, nullptr); break;
    case 58: case 59: IEvent::send(nullptr, id, ToolTransform(), nullptr); break;
    default: IEvent::send(nullptr, id, 0, nullptr); break;
    }
}

} // namespace

using Scenario = void (*)(Scene&);
// Lets QTest carry the function pointer in a data column. Since Scenario is a plain pointer, the
// outer lambda of each row cannot capture anything and receives its Scene as an argument; the
// explicit Scenario(...) around it forces the conversion that streaming into the row would not do.
Q_DECLARE_METATYPE(Scenario)

class TestEventBus : public QObject
{
    Q_OBJECT

private slots:
    void delivery_data()
    {
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<QString>("expected");

        // Nested posts wait their turn in one first-in, first-out queue. A posts 1 and 2 while 0
        // is being delivered, yet B and C still get 0 first. B posts 3 during 1, when 2 is already
        // waiting, so 3 comes last.
        QTest::newRow("nested posts arrive first, second, third") << Scenario([](Scene& s) {
            s.addAll({"A", "B", "C"});
            s.at("A")->reaction = [](int, const QString& v) {
                if (v == "0") {
                    IEvent::send(nullptr, TimeUnitChange, 1, nullptr);
                    IEvent::send(nullptr, TimeUnitChange, 2, nullptr);
                }
            };
            s.at("B")->reaction = [](int, const QString& v) {
                if (v == "1")
                    IEvent::send(nullptr, TimeUnitChange, 3, nullptr);
            };
            IEvent::send(nullptr, TimeUnitChange, 0, nullptr);
        }) << "A3=0 B3=0 C3=0 A3=1 B3=1 C3=1 A3=2 B3=2 C3=2 A3=3 B3=3 C3=3";

        // The last argument of send names the listener to leave out. The first, the sender,
        // excludes nobody by itself, as the next row shows by passing null last.
        QTest::newRow("except self leaves the sender out") << Scenario([](Scene& s) {
            s.addAll({"A", "B", "C"});
            IEvent::send(s.at("A"), TimeUnitChange, 0, s.at("A"));
        }) << "B3=0 C3=0";

        QTest::newRow("except null reaches the sender too") << Scenario([](Scene& s) {
            s.addAll({"A", "B", "C"});
            IEvent::send(s.at("A"), TimeUnitChange, 0, nullptr);
        }) << "A3=0 B3=0 C3=0";

        // The exclusion has to be queued along with the event: B posts 1 while 0 is still on its
        // way to C, and B must still be left out when 1 is finally delivered.
        QTest::newRow("nested post keeps its except") << Scenario([](Scene& s) {
            s.addAll({"A", "B", "C"});
            s.at("B")->reaction = [&s](int, const QString& v) {
                if (v == "0")
                    IEvent::send(s.at("B"), TimeUnitChange, 1, s.at("B"));
            };
            IEvent::send(nullptr, TimeUnitChange, 0, nullptr);
        }) << "A3=0 B3=0 C3=0 A3=1 C3=1";

        // B vanishes in the middle of its own turn. C must still get 0 although the set of
        // listeners shrank under the loop, and the second post confirms that B is gone.
        QTest::newRow("self-destruction skips nobody") << Scenario([](Scene& s) {
            s.addAll({"A", "B", "C"});
            s.at("B")->reaction = [&s](int, const QString&) { s.remove("B"); };
            IEvent::send(nullptr, TimeUnitChange, 0, nullptr);
            IEvent::send(nullptr, TimeUnitChange, 1, nullptr);
        }) << "A3=0 B3=0 C3=0 A3=1 C3=1";

        // A has already had its turn when C removes it, so its entry stays in the log. The removal
        // must not disturb the position of the loop: C is not called again and D is still reached
        // once.
        QTest::newRow("destroying an earlier listener repeats nobody") << Scenario([](Scene& s) {
            s.addAll({"A", "B", "C", "D"});
            s.at("C")->reaction = [&s](int, const QString&) { s.remove("A"); };
            IEvent::send(nullptr, TimeUnitChange, 0, nullptr);
        }) << "A3=0 B3=0 C3=0 D3=0";

        QTest::newRow("destroying a later listener skips only it") << Scenario([](Scene& s) {
            s.addAll({"A", "B", "C", "D"});
            s.at("B")->reaction = [&s](int, const QString&) { s.remove("C"); };
            IEvent::send(nullptr, TimeUnitChange, 0, nullptr);
        }) << "A3=0 B3=0 D3=0";

        // C is removed after 1 was queued but before its own turn for 0, so it receives neither.
        // Recipients are therefore settled at delivery time, not when the event is posted.
        QTest::newRow("destroyed listener misses queued events") << Scenario([](Scene& s) {
            s.addAll({"A", "B", "C"});
            s.at("A")->reaction = [&s](int, const QString& v) {
                if (v == "0") {
                    IEvent::send(nullptr, TimeUnitChange, 1, nullptr);
                    s.remove("C");
                }
            };
            IEvent::send(nullptr, TimeUnitChange, 0, nullptr);
        }) << "A3=0 B3=0 A3=1 B3=1";

        // E is created during B's turn and joins behind C, so the delivery still under way reaches
        // it last.
        QTest::newRow("listener built mid-delivery receives it") << Scenario([](Scene& s) {
            s.addAll({"A", "B", "C"});
            s.at("B")->reaction = [&s](int, const QString&) {
                if (!s.listeners.count("E"))
                    s.add("E");
            };
            IEvent::send(nullptr, TimeUnitChange, 0, nullptr);
        }) << "A3=0 B3=0 C3=0 E3=0";

        QTest::newRow("id 60 reaches nobody") << Scenario([](Scene& s) {
            s.addAll({"A", "B"});
            IEvent::send(nullptr, EventCount, 0, nullptr);
        }) << "";

        QTest::newRow("id -1 reaches nobody") << Scenario([](Scene& s) {
            s.addAll({"A", "B"});
            IEvent::send(nullptr, -1, 0, nullptr);
        }) << "";

        // The invalid id must not stall the queue: the valid post made right after it still
        // arrives as "A3=1".
        QTest::newRow("out-of-range id inside a delivery") << Scenario([](Scene& s) {
            s.addAll({"A"});
            s.at("A")->reaction = [](int, const QString& v) {
                if (v == "0") {
                    IEvent::send(nullptr, EventCount, 5, nullptr);
                    IEvent::send(nullptr, TimeUnitChange, 1, nullptr);
                }
            };
            IEvent::send(nullptr, TimeUnitChange, 0, nullptr);
        }) << "A3=0 A3=1";

        QTest::newRow("top-level post hands over the sender's object") << Scenario([](Scene& s) {
            s.addAll({"A", "B"});
            s.directArea = &s.area;
            IEvent::send(nullptr, DisplayAreaChange, s.area, nullptr);
        }) << "A33=direct B33=direct";

        // The queue has to own its payload, since the poster may change or destroy the original
        // before delivery. Queuing a reference would log "direct" here, because the address would
        // match directArea.
        QTest::newRow("nested post delivers a copy") << Scenario([](Scene& s) {
            s.addAll({"A", "B"});
            s.directArea = &s.area;
            s.at("A")->reaction = [&s](int id, const QString&) {
                if (id == TimeUnitChange) {
                    IEvent::send(nullptr, DisplayAreaChange, s.area, nullptr);
                    s.area.time = 8; // after the post: the listeners still see 7
                }
            };
            IEvent::send(nullptr, TimeUnitChange, 0, nullptr);
        }) << "A3=0 B3=0 A33=7 B33=7";

        QTest::newRow("float 2.0 arrives as 2.0") << Scenario([](Scene& s) {
            s.addAll({"A"});
            IEvent::send(nullptr, DisplayGammaChange, 2.0f, nullptr);
        }) << "A28=2/40000000";

        // 0x40000000 is the bit pattern of 2.0f and an int is as large as a float, so a check on
        // size alone would let this through as 2.0. The ignoreMessage call must precede the send,
        // and QTest fails the row if the warning never appears.
        QTest::newRow("int on a float id is dropped") << Scenario([](Scene& s) {
            s.addAll({"A"});
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("dropped event 28"));
            IEvent::send(nullptr, DisplayGammaChange, 0x40000000, nullptr);
        }) << "";

        // Carries the same number as fakePlugin, so only the type tells the two apart where
        // pointers are 64 bits wide.
        QTest::newRow("64-bit integer on the plug-in id is dropped") << Scenario([](Scene& s) {
            s.addAll({"A"});
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("dropped event 50"));
            IEvent::send(nullptr, ToolPluginActivate, qint64(0x1234), nullptr);
        }) << "";

        QTest::newRow("queued floats keep their bits") << Scenario([](Scene& s) {
            s.addAll({"A"});
            s.at("A")->reaction = [](int id, const QString&) {
                if (id == TimeUnitChange) {
                    IEvent::send(nullptr, TransportVolumedBChange, -6.5f, nullptr);
                    IEvent::send(nullptr, DisplaySplitterRatioChange, 0.1f, nullptr);
                }
            };
            IEvent::send(nullptr, TimeUnitChange, 0, nullptr);
        }) << "A3=0 A43=-6.5/c0d00000 A32=0.1/3dcccccd";

        // The nested -5 is delivered before the first send returns, which places A42 ahead of A41.
        // The value 1 shifted left by 40 is 1099511627776, too large for 32 bits, so any narrowing
        // on the way would show.
        QTest::newRow("bool and 64-bit payloads") << Scenario([](Scene& s) {
            s.addAll({"A"});
            s.at("A")->reaction = [](int id, const QString&) {
                if (id == DisplayGridEnable)
                    IEvent::send(nullptr, TransportScrubPositionChange, qint64(-5), nullptr);
            };
            IEvent::send(nullptr, DisplayGridEnable, true, nullptr);
            IEvent::send(nullptr, TransportPositionChange, qint64(1) << 40, nullptr);
        }) << "A19=true A42=-5 A41=1099511627776";

        QTest::newRow("tool plug-in pointer, direct and queued") << Scenario([](Scene& s) {
            s.addAll({"A"});
            s.at("A")->reaction = [](int id, const QString&) {
                if (id == TimeUnitChange)
                    IEvent::send(nullptr, ToolPluginActivate, fakePlugin, nullptr);
            };
            IEvent::send(nullptr, ToolPluginActivate, fakePlugin, nullptr);
            IEvent::send(nullptr, TimeUnitChange, 0, nullptr);
        }) << "A50=1234 A3=0 A50=1234";

        // The literal 5 is an int, while this id carries a qint64; reading eight bytes from it
        // would run past the value.
        QTest::newRow("payload of the wrong size is dropped") << Scenario([](Scene& s) {
            s.addAll({"A"});
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("dropped event 41"));
            IEvent::send(nullptr, TransportPositionChange, 5, nullptr);
        }) << "";
    }

    void delivery()
    {
        QFETCH(Scenario, scenario);
        QFETCH(QString, expected);

        // A fresh Scene per row, destroyed at the end of the function, keeps listeners of one row
        // from hearing the posts of the next.
        Scene scene;
        scenario(scene);
        QCOMPARE(scene.log.join(' '), expected);
    }

    // Every id whose payload type exists yet reaches the handler that serves
    // it, posted at top level and queued inside a delivery.
    void everyIdReachesItsHandler_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("handler");
        const QStringList handlers{
            "onSamplingFormatChange", "onChannelsModeChange", "", "onTimeUnitChange", "onPowerUnitChange",
            "onFreqUnitChange", "onFreqScaleChange", "onFilteringChange", "", "onLayerChange", "onLayerChange",
            "onLayerChange", "onLayerContentChange", "onMetaDataListChange", "onMarkerListChange",
            "onSpectralMarkerListChange", "", "", "onHistoryActivate", "onDisplayEnable", "onDisplayEnable",
            "onDisplayEnable", "onDisplayEnable", "onDisplayEnable", "onDisplayEnable", "onDisplayEnable",
            "onDisplayValueChange", "onDisplayValueChange", "onDisplayValueChange", "onDisplayValueChange",
            "onDisplayValueChange", "onDisplayColormapChange", "onDisplayValueChange", "onDisplayAreaChange",
            "onDisplayPowerChange", "onDisplayDisplacementChange", "onMousePositionChange", "onMouseCursorChange",
            "onMouseDrawingChange", "onControlPointListChange", "onControlPointHoverChange",
            "onTransportPositionChange", "onTransportPositionChange", "onTransportVolumedBChange",
            "onTransportEnable", "onTransportEnable", "onTransportEnable", "onTransportScrollActivate",
            "onTransportScrollActivate", "onTransportScrollActivate", "onToolPluginActivate", "onToolActivate",
            "onToolActivate", "onToolActivate", "onToolActivate", "onToolActivate", "onToolActivate",
            "onToolActivate", "onToolTransformChange", "onToolTransformChange"};
        // Position in the list is the event id, so an entry added or lost would shift all later
        // ones. QCOMPARE returns on a mismatch, which also keeps the indexing below within bounds.
        QCOMPARE(handlers.size(), EventCount);
        for (int id = 0; id < EventCount; ++id) {
            // An empty entry, as for ids 2, 8, 16 and 17, yields no row. The id in the row label
            // keeps labels distinct even for ids without a name, such as 31.
            if (!handlers[id].isEmpty()) // Transform, LayerRoot and the history types come later
                QTest::addRow("%d %s", id, qPrintable(IEvent::eventNames().value(id))) << id << handlers[id];
        }
    }

    void everyIdReachesItsHandler()
    {
        QFETCH(int, id);
        QFETCH(QString, handler);

        // Built before the first post and kept through both, so it sees the direct delivery, then
        // the trigger, then the queued one. That gives three entries in a fixed order.
        HandlerRecorder recorder;
        postTyped(id);
        Scene scene;
        // The value 99 marks the trigger. For id 3 the event posted from here is itself a
        // TimeUnitChange, but with value 0, so the reaction does not fire again and the test ends.
        scene.add("A").reaction = [id](int triggerId, const QString& value) {
            if (triggerId == TimeUnitChange && value == "99")
                postTyped(id);
        };
        IEvent::send(nullptr, TimeUnitChange, 99, nullptr);

        const QString expected = QStringLiteral("%1:%2").arg(handler).arg(id);
        QCOMPARE(recorder.handlers, QStringList({expected, "onTimeUnitChange:3", expected}));
    }

    void eventNames()
    {
        const QHash<int, QString>& names = IEvent::eventNames();
        // The 60 ids less the four unnamed ones. Together with the loop, which requires each id to
        // be either named or listed as unnamed but not both, this also rules out names for ids
        // outside the range.
        QCOMPARE(names.size(), 56);
        const QList<int> unnamed{31, 39, 40, 42};
        for (int id = 0; id < EventCount; ++id)
            QVERIFY2(names.contains(id) != unnamed.contains(id), qPrintable(QString::number(id)));
        // Spot checks of exact spelling. The comparison is case-sensitive, so the lower-case first
        // letter of the second name is part of what is expected.
        QCOMPARE(names.value(SamplingFormatChange), QStringLiteral("SamplingFormatChange"));
        QCOMPARE(names.value(DisplayTimeSharpenChange), QStringLiteral("displayTimeSharpenChange"));
        QCOMPARE(names.value(ToolTransformDone), QStringLiteral("ToolTransformDone"));
    }
};

// Provides main and the application object, which the QCursor payload needs to exist first. The
// include after it pulls in the moc output, required because the Q_OBJECT class is defined in a
// source file.
QTEST_MAIN(TestEventBus)
#include "tst_eventbus.moc"
