// The frame every tool plug-in shares: the staged library as the program
// loads it, the plug-in object's identity and meta-object, the inline
// conversions of IData and MouseEvent, and the plug-ins' icon builder.

#include "plugins/common/PluginIcon.h"

#include "pluginapi/IToolPlugin.h"

#include <QImage>
#include <QJsonObject>
#include <QMetaMethod>
#include <QPluginLoader>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

// Qt Test runs the private slots in declaration order on one object, calling each _data slot first
// to fill the rows its partner fetches. The tests that need the library share m_loader, so the
// plug-in object one of them leaves behind is the one the next one gets.
class TestToolPluginFrame : public QObject
{
    Q_OBJECT

private slots:
    void metadataNamesTheToolInterface();
    void oneObjectWhileItLives();
    void metaCast_data();
    void metaCast();
    void metaObjectHoldsTheSignalAndTheSlot();
    void exportsOnlyTheEntryPoints();
    void strokePhase_data();
    void strokePhase();
    void frequencyToBin_data();
    void frequencyToBin();
    void timeToFrame_data();
    void timeToFrame();
    void iconHasQuarterAlphaWhenDisabled();

private:
    // The path is a compile-time definition, so the tests open the library the build names and
    // link nothing from it. The first instance() call loads it.
    QPluginLoader m_loader{QStringLiteral(KORVANE_BRISLE_PLUGIN)};
};

void TestToolPluginFrame::metadataNamesTheToolInterface()
{
    // Qt reads this block from the library file without creating the plug-in object.
    const QJsonObject metaData = m_loader.metaData();
    QCOMPARE(metaData.value(QLatin1String("IID")).toString(), QStringLiteral("com.Application.IToolPlugin"));
    QCOMPARE(metaData.value(QLatin1String("className")).toString(), QStringLiteral("ToolPlugin"));
    // The default of true makes a missing or non-boolean key fail the comparison too.
    QCOMPARE(metaData.value(QLatin1String("debug")).toBool(true), false);
    // The tool declares no metadata of its own (the loader omits an empty block).
    QVERIFY(metaData.value(QLatin1String("MetaData")).toObject().isEmpty());
    // The Qt version the library was built against, to the minor version.
    QCOMPARE(metaData.value(QLatin1String("version")).toInt(), (QT_VERSION_MAJOR << 16) | (QT_VERSION_MINOR << 8));
}

void TestToolPluginFrame::oneObjectWhileItLives()
{
    // QPointer follows the object without owning it and turns null on deletion, which the check
    // after the delete relies on.
    QPointer<QObject> first = m_loader.instance();
    QVERIFY2(first, qPrintable(m_loader.errorString()));
    QCOMPARE(m_loader.instance(), first.data());

    delete first.data();
    QVERIFY(first.isNull());
    // With the old object gone, the loader must build another. The two addresses are not compared,
    // since the allocator may hand out the same one again.
    QObject* second = m_loader.instance();
    QVERIFY(second);
    QCOMPARE(m_loader.instance(), second);
    QVERIFY(qobject_cast<IToolPlugin*>(second));
}

void TestToolPluginFrame::metaCast_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("answered");
    QTest::newRow("class") << QByteArray("ToolPlugin") << true;
    QTest::newRow("interface") << QByteArray("com.Application.IToolPlugin") << true;
    QTest::newRow("QObject") << QByteArray("QObject") << true;
    QTest::newRow("other interface") << QByteArray("com.Application.IProcessPlugin") << false;
    QTest::newRow("empty") << QByteArray("") << false;
}

void TestToolPluginFrame::metaCast()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, answered);
    QObject* plugin = m_loader.instance();
    QVERIFY(plugin);
    // The call goes straight to qt_metacast, which takes the plain name, so class, interface and
    // unknown names can all be tried without a type for each.
    void* cast = plugin->qt_metacast(name.constData());
    if (answered) {
        // The interface is the object's first base, so every answer is the object itself.
        QCOMPARE(cast, static_cast<void*>(plugin));
    } else {
        QCOMPARE(cast, nullptr);
    }
}

void TestToolPluginFrame::metaObjectHoldsTheSignalAndTheSlot()
{
    auto* tool = qobject_cast<IToolPlugin*>(m_loader.instance());
    QVERIFY(tool);
    const QMetaObject* meta = tool->metaObject();
    QCOMPARE(meta->className(), "ToolPlugin");
    // methodCount includes what QObject contributes, and methodOffset is where the class's own
    // methods begin; the difference is therefore what the tool itself declares.
    QCOMPARE(meta->methodCount() - meta->methodOffset(), 2);
    // moc numbers signals before slots, so the signal sits at the offset and the slot right after
    // it.
    const QMetaMethod signal = meta->method(meta->methodOffset());
    QCOMPARE(signal.methodSignature(), QByteArray("requestMouseEvent()"));
    QCOMPARE(signal.methodType(), QMetaMethod::Signal);
    const QMetaMethod slot = meta->method(meta->methodOffset() + 1);
    QCOMPARE(slot.methodSignature(), QByteArray("resetSettings()"));
    QCOMPARE(slot.methodType(), QMetaMethod::Slot);
    QVERIFY(!tool->reservedQuery());

    // The program connects by signature; the interface's operation is the signal.
    QSignalSpy requests(tool, SIGNAL(requestMouseEvent()));
    // The spy is invalid when the signature string matches no signal, so a renamed signal fails
    // here rather than as a count of 0.
    QVERIFY(requests.isValid());
    tool->requestMouseEvent();
    QCOMPARE(requests.count(), 1);
}

void TestToolPluginFrame::exportsOnlyTheEntryPoints()
{
    const QString nm = QStandardPaths::findExecutable(QStringLiteral("nm"));
    if (nm.isEmpty())
        QSKIP("nm is not installed");
    QProcess process;
    // The dynamic symbol table is what other modules can link to; --defined-only leaves out the
    // symbols the library merely imports.
    process.start(nm, {QStringLiteral("-D"), QStringLiteral("--defined-only"), m_loader.fileName()});
    // This is also false when the process could not start, so the exit code below belongs to a
    // finished run.
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 0);

    QStringList functionsAndData;
    const QStringList lines = QString::fromLatin1(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // A defined symbol prints as address, type letter and name, for example "0000000000001a20
        // T qt_plugin_instance", which gives three fields with the name last.
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The linker's own markers (__bss_start, _edata, _end) are not code of ours.
        if (fields.size() == 3 && !fields[2].startsWith(QLatin1Char('_')))
            functionsAndData << fields[2];
    }
    // Sorting makes the comparison independent of the order in which nm lists the symbols.
    functionsAndData.sort();
    QCOMPARE(functionsAndData, QStringList({QStringLiteral("qt_plugin_instance"),
                                            QStringLiteral("qt_plugin_query_metadata")}));
    // Mangled C++ names begin with _Z, and the filter above drops every name with a leading
    // underscore, so they are looked for in the raw output.
    QVERIFY(!lines.join(QLatin1Char('\n')).contains(QLatin1String("_Z")));
}

// Contact means a pressure above 0; both 0 (hover) and -1 count as none. Gaining contact gives 1,
// losing it gives 2, and no change gives 0, even when the pressure itself moves from 1.0 to 0.8.
void TestToolPluginFrame::strokePhase_data()
{
    QTest::addColumn<float>("lastPressure");
    QTest::addColumn<float>("pressure");
    QTest::addColumn<int>("phase");
    QTest::newRow("press from no contact") << -1.0f << 1.0f << 1;
    QTest::newRow("press from hover") << 0.0f << 0.2f << 1;
    QTest::newRow("leave while pressed") << 0.5f << -1.0f << 2;
    QTest::newRow("release") << 1.0f << 0.0f << 2;
    QTest::newRow("hover") << 0.0f << 0.0f << 0;
    QTest::newRow("drag") << 1.0f << 0.8f << 0;
    QTest::newRow("no contact") << -1.0f << -1.0f << 0;
}

void TestToolPluginFrame::strokePhase()
{
    QFETCH(float, lastPressure);
    QFETCH(float, pressure);
    QFETCH(int, phase);
    MouseEvent event;
    event.lastPressure = lastPressure;
    event.pressure = pressure;
    QCOMPARE(event.strokePhase(), phase);
}

namespace {

// Sets just the four fields the two conversions are tested on; everything else keeps its
// constructed value.
IData transformData(double sampleRate, int size, int overlap, int zeroPadding)
{
    IData data;
    data.format.sampleRate = sampleRate;
    data.transformSettings.size = size;
    data.transformSettings.overlap = overlap;
    data.transformSettings.zeroPadding = zeroPadding;
    return data;
}

} // namespace

void TestToolPluginFrame::frequencyToBin_data()
{
    QTest::addColumn<double>("sampleRate");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("zeroPadding");
    QTest::addColumn<double>("hz");
    QTest::addColumn<int>("bin");
    // 1000 Hz * 2048 * 2 / 44100 = 92.88, so the padding factor multiplies the transform size.
    QTest::newRow("92.88 rounds up") << 44100.0 << 2048 << 2 << 1000.0 << 93;
    QTest::newRow("half rounds up") << 48000.0 << 96 << 1 << 250.0 << 1;
    // -750 * 96 / 48000 = -1.5 must become -1. Halves go towards positive infinity, whereas
    // std::round would give -2.
    QTest::newRow("negative half rounds up") << 48000.0 << 96 << 1 << -750.0 << -1;
    QTest::newRow("padding 0") << 48000.0 << 2048 << 0 << 1000.0 << 0;
    QTest::newRow("constructed defaults") << 0.0 << 0 << 0 << 1000.0 << 0;
    QTest::newRow("rate 0") << 0.0 << 2048 << 2 << 1000.0 << 0;
    // The plain formula would give -85 here; a rate that is not positive must yield bin 0 instead.
    QTest::newRow("negative rate") << -48000.0 << 2048 << 2 << 1000.0 << 0;
    // NaN fails every ordered comparison, so a check written as rate <= 0 would let it through,
    // and converting NaN to int is undefined.
    QTest::newRow("NaN rate") << std::numeric_limits<double>::quiet_NaN() << 2048 << 2 << 1000.0 << 0;
    QTest::newRow("size 0") << 48000.0 << 0 << 2 << 1000.0 << 0;
}

void TestToolPluginFrame::frequencyToBin()
{
    QFETCH(double, sampleRate);
    QFETCH(int, size);
    QFETCH(int, zeroPadding);
    QFETCH(double, hz);
    QFETCH(int, bin);
    // The overlap stays at 4 because the rows vary only rate, size and padding.
    QCOMPARE(transformData(sampleRate, size, 4, zeroPadding).frequencyToBin(hz), bin);
}

void TestToolPluginFrame::timeToFrame_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("overlap");
    QTest::addColumn<qint64>("samples");
    QTest::addColumn<qint64>("frame");
    // The hop is size / overlap = 512 samples, and -3000 / 512 = -5.86.
    QTest::newRow("-5.86 rounds to -6") << 2048 << 4 << qint64(-3000) << qint64(-6);
    QTest::newRow("-2.5 rounds up to -2") << 2048 << 4 << qint64(-1280) << qint64(-2);
    QTest::newRow("2.5 rounds up to 3") << 2048 << 4 << qint64(1280) << qint64(3);
    // 1000 / 3 is cut to a hop of 333, and 33467 / 333 = 100.50 rounds to 101. A fractional hop of
    // 333.33 would give 100.40 and so frame 100.
    QTest::newRow("hop in integer division") << 1000 << 3 << qint64(33467) << qint64(101);
    QTest::newRow("constructed defaults") << 0 << 0 << qint64(3000) << qint64(0);
    QTest::newRow("overlap 0") << 2048 << 0 << qint64(3000) << qint64(0);
    // 4 / 8 is 0 in integer division, so a check of the overlap alone would still leave a division
    // by zero.
    QTest::newRow("hop 0") << 4 << 8 << qint64(3000) << qint64(0);
    QTest::newRow("negative overlap") << 2048 << -4 << qint64(3000) << qint64(0);
}

void TestToolPluginFrame::timeToFrame()
{
    QFETCH(int, size);
    QFETCH(int, overlap);
    QFETCH(qint64, samples);
    QFETCH(qint64, frame);
    QCOMPARE(transformData(48000.0, size, overlap, 2).timeToFrame(samples), frame);
}

void TestToolPluginFrame::iconHasQuarterAlphaWhenDisabled()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("opaque.png"));
    // The pixmaps below are requested at this same 6 x 4 size, so no scaling blends the pixels
    // before they are compared.
    QImage opaque(6, 4, QImage::Format_ARGB32);
    opaque.fill(qRgba(10, 200, 30, 255));
    QVERIFY(opaque.save(path));

    // The tint colour reaches the icon builder through this application property, so it is set
    // before the tinted icon is built.
    qApp->setProperty("coloricon", QStringLiteral("#102030"));
    QIcon tinted;
    makePluginIcon(tinted, path, 0, 0, true, QIcon::Off);
    const QImage normal = tinted.pixmap(QSize(6, 4), QIcon::Normal, QIcon::Off).toImage();
    const QImage disabled = tinted.pixmap(QSize(6, 4), QIcon::Disabled, QIcon::Off).toImage();
    QCOMPARE(normal.size(), QSize(6, 4));
    QCOMPARE(disabled.size(), QSize(6, 4));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            // The tint replaces the file's colour entirely and keeps its alpha of 255.
            QCOMPARE(normal.pixel(x, y), qRgba(0x10, 0x20, 0x30, 255));
            // A quarter of 255 is 63.75, cut to 63. Only alpha is compared for the disabled image.
            QCOMPARE(qAlpha(disabled.pixel(x, y)), 63);
        }
    }

    // Untinted, for the other state: the image's own colours.
    QIcon plain;
    makePluginIcon(plain, path, 0, 0, false, QIcon::On);
    QCOMPARE(plain.pixmap(QSize(6, 4), QIcon::Normal, QIcon::On).toImage().pixel(2, 2), qRgba(10, 200, 30, 255));
    QCOMPARE(qAlpha(plain.pixmap(QSize(6, 4), QIcon::Disabled, QIcon::On).toImage().pixel(2, 2)), 63);
    // Setting an invalid QVariant removes the dynamic property, so the tint does not outlive the
    // test.
    qApp->setProperty("coloricon", QVariant());
}

// The generated main creates the application object first, which qApp and the pixmaps in the icon
// test depend on.
QTEST_MAIN(TestToolPluginFrame)
#include "tst_toolpluginframe.moc"
