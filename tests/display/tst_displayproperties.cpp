/*
 * Puts one value at a time into an application property and checks what DisplayProperties makes of
 * it, then checks how an installed InputState replaces the system's. Each row of settings_data
 * names a property, its raw value, the number expected and whether that counts as a correction.
 * settings() sets the property, reads it twice through read() and compares both results and the
 * number of warnings.
 */
#include "display/DisplayProperties.h"

#include "display/InputState.h"
#include "tests/support/AppPropertyScope.h"
#include "tests/support/InputStateStub.h"
#include "tests/support/WarningCollector.h"

#include <QGuiApplication>
#include <QtTest>

#include <functional>

using namespace TestSupport;

// The display's settings with their defaults and corrections, and the input
// state that tests install in place of the window system's.
class TestDisplayProperties : public QObject
{
    Q_OBJECT

private:
    // Brings getters of different types to double, so one column can hold the expected values; a
    // flag becomes 1.0 or 0.0. The name must be a key of the table: for another one value()
    // returns an empty function, and calling that throws.
    static double read(const QByteArray& name)
    {
        static const QHash<QByteArray, std::function<double()>> readers = {
            {"maxtexsize", [] { return double(DisplayProperties::maxTextureSize()); }},
            {"maxdisplace", [] { return double(DisplayProperties::maxDisplacement()); }},
            {"mintransformsize", [] { return double(DisplayProperties::minTransformSize()); }},
            {"waveformdisplay", [] { return double(DisplayProperties::waveformDisplay()); }},
            {"waveformluminosity", [] { return double(DisplayProperties::waveformLuminosity()); }},
            {"invertwheelaxes", [] { return DisplayProperties::invertWheelAxes() ? 1.0 : 0.0; }},
        };
        return readers.value(name)();
    }

private slots:
    void settings_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("corrected");
        // An invalid QVariant marks a property that is not set; such rows expect the default and
        // no warning.
        const QVariant unset;
        QTest::newRow("maxtexsize unset") << QByteArray("maxtexsize") << unset << 4096.0 << false;
        QTest::newRow("maxtexsize 1024") << QByteArray("maxtexsize") << QVariant("1024") << 1024.0 << false;
        QTest::newRow("maxtexsize smallest") << QByteArray("maxtexsize") << QVariant("256") << 256.0 << false;
        QTest::newRow("maxtexsize largest") << QByteArray("maxtexsize") << QVariant(65536) << 65536.0 << false;
        // Texture sizes go down to a power of two, so 5000 becomes 4096 and not 8192. Numbers out
        // of range go to the nearer limit, 256 or 65536.
        QTest::newRow("maxtexsize 5000 rounds down") << QByteArray("maxtexsize") << QVariant("5000") << 4096.0 << true;
        QTest::newRow("maxtexsize too small") << QByteArray("maxtexsize") << QVariant("100") << 256.0 << true;
        QTest::newRow("maxtexsize negative") << QByteArray("maxtexsize") << QVariant("-8") << 256.0 << true;
        QTest::newRow("maxtexsize too large") << QByteArray("maxtexsize") << QVariant("1e9") << 65536.0 << true;
        // Text that is no number gives the default instead of a limit, and so does nan, which
        // cannot be placed on either side of the range.
        QTest::newRow("maxtexsize unreadable") << QByteArray("maxtexsize") << QVariant("big") << 4096.0 << true;
        QTest::newRow("maxtexsize nan") << QByteArray("maxtexsize") << QVariant("nan") << 4096.0 << true;
        QTest::newRow("maxdisplace unset") << QByteArray("maxdisplace") << unset << 128.0 << false;
        QTest::newRow("maxdisplace 64") << QByteArray("maxdisplace") << QVariant("64") << 64.0 << false;
        QTest::newRow("maxdisplace 0") << QByteArray("maxdisplace") << QVariant("0") << 1.0 << true;
        // Cutting off a fraction counts as a correction, although 2 is a valid value.
        QTest::newRow("maxdisplace fraction") << QByteArray("maxdisplace") << QVariant("2.5") << 2.0 << true;
        QTest::newRow("mintransformsize unset") << QByteArray("mintransformsize") << unset << 32.0 << false;
        QTest::newRow("mintransformsize -3") << QByteArray("mintransformsize") << QVariant("-3") << 1.0 << true;
        // The float is widened here just as in read(). As a double, 0.15f differs from 0.15 by
        // about 6e-9, too much for QCOMPARE; 0.5 is exact in both types and needs no cast.
        QTest::newRow("waveformdisplay unset") << QByteArray("waveformdisplay") << unset << double(0.15f) << false;
        QTest::newRow("waveformdisplay 0.4") << QByteArray("waveformdisplay") << QVariant("0.4") << double(0.4f)
                                             << false;
        QTest::newRow("waveformdisplay inf") << QByteArray("waveformdisplay") << QVariant("inf") << double(0.15f)
                                             << true;
        QTest::newRow("waveformluminosity unset") << QByteArray("waveformluminosity") << unset << 0.5 << false;
        QTest::newRow("waveformluminosity .8") << QByteArray("waveformluminosity") << QVariant(".8")
                                               << double(0.8f) << false;
        QTest::newRow("invertwheelaxes unset") << QByteArray("invertwheelaxes") << unset << 1.0 << false;
        // The value is non-empty text, yet it has to be read as false.
        QTest::newRow("invertwheelaxes false") << QByteArray("invertwheelaxes") << QVariant("false") << 0.0 << false;
        QTest::newRow("invertwheelaxes true") << QByteArray("invertwheelaxes") << QVariant("true") << 1.0 << false;
    }

    // A corrected value is logged once, however often it is read.
    void settings()
    {
        QFETCH(QByteArray, name);
        QFETCH(QVariant, value);
        QFETCH(double, expected);
        QFETCH(bool, corrected);
        const AppPropertyScope scope{{name.constData(), value}};
        double first = 0.0;
        double second = 0.0;
        {
            // The inner block limits collecting to the two reads. The results are declared outside
            // it and the list is read through a static function, so both can be checked once the
            // collector is gone.
            const WarningCollector collector;
            first = read(name);
            second = read(name);
        }
        const QStringList& warnings = WarningCollector::warnings();
        QCOMPARE(first, expected);
        QCOMPARE(second, expected);
        // Several rows correct the same property in one run, such as 5000, 100 and -8 for
        // maxtexsize, and each must log its own warning. Remembering only the property's name
        // would therefore silence the later rows.
        QCOMPARE(warnings.size(), corrected ? 1 : 0);
        if (corrected)
            QVERIFY2(warnings.first().contains(QString::fromLatin1(name)), qPrintable(warnings.first()));
    }

    // An installed state answers until it goes; then the system's does.
    void installedInputState()
    {
        // Kept as an address, so the last comparison can show that the very same object answers
        // again.
        const InputState* system = &InputState::current();
        {
            // Creating the stub is enough to install it, and the end of the block removes it.
            InputStateStub stub;
            stub.modifiers = Qt::ShiftModifier | Qt::AltModifier;
            stub.buttons = Qt::MiddleButton;
            stub.timeOfDay = 1234;
            // The cast gives both sides the same pointer type, which QCOMPARE needs.
            QCOMPARE(&InputState::current(), static_cast<const InputState*>(&stub));
            QCOMPARE(InputState::current().queryKeyboardModifiers(), Qt::ShiftModifier | Qt::AltModifier);
            QCOMPARE(InputState::current().mouseButtons(), Qt::MouseButtons(Qt::MiddleButton));
            QCOMPARE(InputState::current().timeOfDayMs(), 1234);
        }
        QCOMPARE(&InputState::current(), system);
        const int now = InputState::current().timeOfDayMs();
        // A day has 86400000 milliseconds, so the largest valid time of day is 86399999.
        QVERIFY(now >= 0 && now < 24 * 3600 * 1000);
        // A clock counting seconds would be about a thousand times too small to pass. The bound
        // does not fit into 32 bits, so the value has to be a 64-bit one.
        QVERIFY(InputState::current().wallClockMs() > 1600000000000LL);
    }
};

QTEST_MAIN(TestDisplayProperties)
#include "tst_displayproperties.moc"
