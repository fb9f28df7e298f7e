/*
 * Checks the map that defaultShortcuts returns, from menu path to shortcut text, in three ways:
 * its size and shape, chosen entries against exact texts, and the absence of clashes across the
 * whole map. Each test asks for the map itself and leaves no state to the others. Rows that follow
 * a standard key take their expected text from the running platform instead of a literal, so they
 * hold where bindings differ.
 */
#include "app/DefaultShortcuts.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QtTest>

namespace {

// Portable text does not vary with the platform's own key symbols or the language, so it can be
// compared with literals.
QString portable(const QKeySequence& sequence)
{
    return sequence.toString(QKeySequence::PortableText);
}

// The running platform's first binding of a standard key, as text.
QString standardText(QKeySequence::StandardKey key)
{
    // A platform may bind nothing to a key. The result is then empty but not null, because
    // entries() takes a null text to mean an entry that has no default.
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
    return bindings.isEmpty() ? QString(QLatin1String("")) : portable(bindings.first());
}

} // namespace

class TestDefaultShortcuts : public QObject
{
    Q_OBJECT

private slots:
    // Standard bindings depend on the platform, so its name in the output helps to read a failure.
    void initTestCase() { qInfo() << "platform" << QGuiApplication::platformName(); }

    void size()
    {
        const QVariantMap map = defaultShortcuts();
        QCOMPARE(map.size(), 154);
        int named = 0;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            QVERIFY2(!it.key().contains('&'), qPrintable(it.key()));
            QCOMPARE(it.value().userType(), int(QMetaType::QString));
            // Entries under these five submenus are left out of the count, except those with "Lock
            // " in their path: View/Freq Unit/Lock Spectrogram To 0Hz is counted. With 154 entries
            // and 133 counted, 21 remain as the generated ones.
            if (!it.key().contains(QRegularExpression("^View/(Time Unit|Power Unit|Freq Unit|Freq Scale|Filtering)/"))
                || it.key().contains("Lock "))
                ++named;
        }
        QCOMPARE(named, 133);
    }

    void entries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("text");
        // The text is compared as a whole, so the order of the two sequences matters as well as
        // their presence.
        QTest::newRow("delete key first") << "Edit/Delete" << "Del; Backspace";
        QTest::newRow("heal") << "Edit/Heal" << "Ctrl+Del; Ctrl+Backspace";
        QTest::newRow("heal vertically") << "Edit/Heal Vertically" << "Shift+Del; Shift+Backspace";
        QTest::newRow("play or stop") << "Transport/Play Or Stop" << "Space; Toggle Media Play/Pause";
        QTest::newRow("play") << "Transport/Play" << "Shift+Space; Media Play";
        // Built from the key code, so the row fixes the key as Equal and not Plus.
        QTest::newRow("zoom in is Equal") << "Display/Zoom In" << portable(QKeySequence(Qt::CTRL + Qt::Key_Equal));
        QTest::newRow("zoom time in") << "Display/Zoom Time In" << "=";
        QTest::newRow("zoom freq in is Plus") << "Display/Zoom Freq In" << "+";
        QTest::newRow("zoom freq out is Underscore") << "Display/Zoom Freq Out" << "_";
        QTest::newRow("lock spectrogram") << "View/Freq Unit/Lock Spectrogram To 0Hz" << "Ctrl+Shift+L";
        QTest::newRow("select previous marker") << "Transport/Select Previous Time Marker" << "Ctrl+Alt+Shift+Left";
        // A null text here means that the entry must be in the map but without a default.
        QTest::newRow("its twin has none") << "Transport/Select Next Time Marker" << QString();
        QTest::newRow("secondary tool setting") << "Tools/Increase Secondary Tool Setting" << "}";
        QTest::newRow("generated first") << "View/Time Unit/Samples" << QString();
        QTest::newRow("generated last") << "View/Filtering/Cubic" << QString();
        QTest::newRow("generated scale") << "View/Freq Scale/MIDI-logarithmic" << QString();
        QTest::newRow("without default") << "Help/Shortcuts" << QString();
        QTest::newRow("standard save as") << "File/Save As..." << standardText(QKeySequence::SaveAs);
        QTest::newRow("standard close") << "File/Close" << standardText(QKeySequence::Close);
        QTest::newRow("standard quit") << "File/Exit" << standardText(QKeySequence::Quit);
        QTest::newRow("standard full screen") << "View/Fullscreen" << standardText(QKeySequence::FullScreen);
        QTest::newRow("standard preferences") << "Edit/Preferences..." << standardText(QKeySequence::Preferences);
        // "; " separates the sequences of a list. Where the platform has no binding for the
        // standard key, the expected text begins with the separator.
        QTest::newRow("standard move left") << "Transport/Move Left" << standardText(QKeySequence::MoveToPreviousChar)
                                                                          + "; " + portable(Qt::Key_AudioRewind);
    }

    void entries()
    {
        QFETCH(QString, entry);
        QFETCH(QString, text);
        const QVariantMap map = defaultShortcuts();
        // Has to come before the comparison: value() gives a null text for an entry that is
        // absent, which would pass for one without a default.
        QVERIFY2(map.contains(entry), qPrintable(entry));
        // Null and empty strings compare equal here, so the null case needs its own check
        // afterwards.
        QCOMPARE(map.value(entry).toString(), text);
        // Entries without a default hold a null text, not an empty one.
        if (text.isNull())
            QVERIFY(map.value(entry).toString().isNull());
    }

    void noSequenceIsShared()
    {
        const QVariantMap map = defaultShortcuts();
        // Maps each sequence to the entry that claimed it first, so that a clash can be reported
        // with both names.
        QHash<QString, QString> owner;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const QList<QKeySequence> sequences =
                QKeySequence::listFromString(it.value().toString(), QKeySequence::PortableText);
            QVERIFY(sequences.size() <= 2);
            // Parsing the text and writing it back must give the same text. A key name that Qt
            // does not know, or one spelt in another way, would come back changed.
            QCOMPARE(QKeySequence::listToString(sequences, QKeySequence::PortableText), it.value().toString());
            for (const QKeySequence& sequence : sequences) {
                // An empty sequence binds no key, so several entries may have one without a clash.
                if (sequence.isEmpty())
                    continue;
                const QString text = portable(sequence);
                QVERIFY2(!owner.contains(text),
                         qPrintable(text + " in " + owner.value(text) + " and " + it.key()));
                owner.insert(text, it.key());
            }
        }
    }
};

// The bindings of standard keys come from the platform theme, so the tests need a GUI application
// object.
QTEST_MAIN(TestDefaultShortcuts)
#include "tst_defaultshortcuts.moc"
