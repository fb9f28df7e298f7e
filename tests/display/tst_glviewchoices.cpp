/*
 * Checks, table by table, the plain functions that pick a pattern, its scale and a tint, and the
 * one that reports GL errors. Each data function lists inputs beside the expected result, and its
 * partner calls the function once per row, so a new case needs just a new row. Error reports are
 * caught by swapping Qt's message handler for one that fills a list.
 */
#include "display/GlDiagnostics.h"
#include "display/GlViewResources.h"

#include <QtTest>

Q_DECLARE_METATYPE(GlViewResources::Pattern)

namespace {

// Static because a Qt message handler is a plain function with no way to pass it an object.
QStringList s_messages;

// Keeps the text whatever the message type; nothing is printed while this handler is installed.
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    s_messages.append(text);
}

} // namespace

// What the GL views choose without a context: the selection's pattern, the
// colour map and tint of a layer, and how GL errors are reported.
class TestGlViewChoices : public QObject
{
    Q_OBJECT

private slots:
    void pattern_data()
    {
        QTest::addColumn<bool>("selection");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<GlViewResources::Pattern>("pattern");
        QTest::addColumn<QVector3D>("scale");
        using P = GlViewResources::Pattern;
        QTest::newRow("a layer") << false << "checker" << P::None << QVector3D(0, 0, 1);
        QTest::newRow("checker, any case") << true << "Checker" << P::Checker << QVector3D(0.5f, 0.5f, 2);
        QTest::newRow("big checker") << true << "BigChecker" << P::Checker << QVector3D(0.25f, 0.25f, 2);
        QTest::newRow("zebra") << true << "zebra" << P::Zebra << QVector3D(0.33f, 0.33f, 2);
        // Zebra is the fallback for a selection: text with neither "checker" nor "none" ends here.
        // "big" lowers the scale, 0.33 to 0.17, without choosing the pattern.
        QTest::newRow("any other text") << true << "stripes" << P::Zebra << QVector3D(0.33f, 0.33f, 2);
        QTest::newRow("big other") << true << "big" << P::Zebra << QVector3D(0.17f, 0.17f, 2);
        // "none" is looked for ahead of "checker" and gives the same result as a layer that isn't
        // the selection.
        QTest::newRow("none wins") << true << "checker none" << P::None << QVector3D(0, 0, 1);
    }

    void pattern()
    {
        QFETCH(bool, selection);
        QFETCH(QString, setting);
        QFETCH(GlViewResources::Pattern, pattern);
        QFETCH(QVector3D, scale);
        const GlViewResources::PatternChoice choice = GlViewResources::choosePattern(selection, setting);
        QCOMPARE(choice.pattern, pattern);
        // QVector3D compares its components exactly, so the table needs the very same float values
        // the function returns.
        QCOMPARE(choice.scale, scale);
    }

    // The window position counts device pixels: at ratio 2 the pattern is
    // read at half the texels a pixel, so it keeps its size on screen; the
    // colour factor stays.
    void patternKeepsItsSizeOnScreen_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QVector3D>("scale");
        QTest::newRow("ratio 1") << 1.0 << QVector3D(0.5f, 0.5f, 2);
        QTest::newRow("ratio 2") << 2.0 << QVector3D(0.25f, 0.25f, 2);
        // The first two components are divided by the ratio: 0.5 / 1.5 is about 0.333, while the
        // third stays 2.
        QTest::newRow("ratio 1.5") << 1.5 << QVector3D(0.5f / 1.5f, 0.5f / 1.5f, 2);
        // A ratio of zero counts as 1, which avoids a division by zero.
        QTest::newRow("no ratio") << 0.0 << QVector3D(0.5f, 0.5f, 2);
    }

    void patternKeepsItsSizeOnScreen()
    {
        QFETCH(double, ratio);
        QFETCH(QVector3D, scale);
        const GlViewResources::PatternChoice checker = GlViewResources::choosePattern(true, QStringLiteral("checker"));
        QCOMPARE(GlViewResources::patternScale(checker, ratio), scale);
    }

    void tint_data()
    {
        QTest::addColumn<bool>("composite");
        QTest::addColumn<bool>("selection");
        QTest::addColumn<int>("colormap");
        QTest::addColumn<int>("expectedMap");
        QTest::addColumn<QColor>("expectedColor");
        QTest::newRow("a layer in its colour") << false << false << 3 << 9 << QColor(Qt::red);
        QTest::newRow("the selection") << false << true << 3 << 9 << QColor(Qt::blue);
        // The layer's own map is kept just for a composite layer that isn't the selection, and
        // then only if the index is in range: 3 stays 3, while -1 and 10 become 9.
        QTest::newRow("composite") << true << false << 3 << 3 << QColor(Qt::white);
        QTest::newRow("composite selection") << true << true << 3 << 9 << QColor(Qt::blue);
        QTest::newRow("composite, an extra map") << true << false << -1 << 9 << QColor(Qt::white);
        QTest::newRow("composite, past the maps") << true << false << 10 << 9 << QColor(Qt::white);
    }

    void tint()
    {
        QFETCH(bool, composite);
        QFETCH(bool, selection);
        QFETCH(int, colormap);
        QFETCH(int, expectedMap);
        QFETCH(QColor, expectedColor);
        const GlViewResources::Tint tint =
            GlViewResources::chooseTint(composite, selection, colormap, Qt::red, Qt::blue);
        QCOMPARE(tint.colormap, expectedMap);
        QCOMPARE(tint.color, expectedColor);
    }

    void errors_data()
    {
        QTest::addColumn<unsigned>("code");
        QTest::addColumn<bool>("openGlEs");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("logged");
        // The codes carry a u suffix because the type of each value must match its column, here
        // unsigned.
        QTest::newRow("no error") << 0u << false << false << "";
        QTest::newRow("invalid enum") << 0x500u << false << true << "gl error: 0x500 GL_INVALID_ENUM (step)";
        // On ES this code is not logged but still returns true, so a caller learns of it. The next
        // row shows that other codes are logged there.
        QTest::newRow("invalid enum on ES") << 0x500u << true << true << "";
        QTest::newRow("invalid value on ES") << 0x501u << true << true << "gl error: 0x501 GL_INVALID_VALUE (step)";
        QTest::newRow("framebuffer")
            << 0x506u << false << true << "gl error: 0x506 GL_INVALID_FRAMEBUFFER_OPERATION (step)";
        // An unknown code has an empty name, which leaves two spaces before the step.
        QTest::newRow("unknown, lower-case hex") << 0x50au << false << true << "gl error: 0x50a  (step)";
    }

    void errors()
    {
        QFETCH(unsigned, code);
        QFETCH(bool, openGlEs);
        QFETCH(bool, result);
        QFETCH(QString, logged);
        s_messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
        const bool reported = GlDiagnostics::reportError(code, openGlEs, QStringLiteral("step"));
        // Restored before the comparisons, because a failing QCOMPARE returns at once and would
        // leave the recording handler installed.
        qInstallMessageHandler(previous);
        QCOMPARE(reported, result);
        // An empty expected text means that no message may be logged, not that one empty message
        // is.
        QCOMPARE(s_messages, logged.isEmpty() ? QStringList() : QStringList{logged});
    }
};

// A core application is enough, as no window or GL context is created here.
QTEST_GUILESS_MAIN(TestGlViewChoices)
#include "tst_glviewchoices.moc"
