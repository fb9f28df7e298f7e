#pragma once

// What the preferences tests share: the identity that names the user's
// store, a reader of that store, the stored device choice, and the fixture
// device's test hooks.

#include "core/UserSettings.h"
#include "tests/support/AppPropertyScope.h"

#include "pluginapi/IDevicePlugin.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QPushButton>
#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <QVariantHash>
#include <QVariantMap>
#include <QtTest>

#include <memory>

namespace PreferencesTest {

// The application's identity, as start-up sets it, for as long as `scope`
// lives; the user's store under it is emptied.
inline void setIdentity(TestSupport::AppPropertyScope& scope)
{
    scope.set("vendor", QStringLiteral("Test Vendor"));
    scope.set("name", QStringLiteral("Korvane"));
    scope.set("major", QStringLiteral("3"));
    scope.set("minor", QStringLiteral("1"));
    UserSettings::open(QCoreApplication::instance())->clear();
}

// The System page's keys in the order its OK writes them.
inline QStringList systemKeys()
{
    return {"sessionpath",  "logspath",     "maxsessiondays",     "maxlogs",  "maxrecentprojects",
            "maxhistory",   "wysiwyglimit", "externalwaveeditor", "aaxcheck", "webnotificationscheck"};
}

// The Interface page's keys in the order its OK writes them.
inline QStringList interfaceKeys()
{
    return {"colorselection",       "colorgrid",        "colortransport",
            "colormarkers",         "colorregions",     "colorspectralmarkers",
            "colorspectralregions", "colordrawing",     "colorcontrols",
            "waveformluminosity",   "selectionpattern", "defaultreturnonstopenable",
            "defaultscroll",        "defaultlayout",    "defaultlayoutmode",
            "dpiscaling",           "waveformdisplay",  "language"};
}

// The Display page's keys in the order its OK writes them.
inline QStringList displayKeys()
{
    return {"defaulttimeunit",     "defaultfrequnit",     "defaultpowerunit",
            "defaultlockspectrogram", "defaultlockwaveform", "defaultfreqscale",
            "defaultfiltering",    "defaultgridenable",   "defaultsnapenable",
            "defaultmarkerenable", "defaultspectralmarkerenable", "defaultcomposite",
            "defaultcolormap",     "defaultlowdb",        "defaulthighdb",
            "defaultgamma",        "defaultwindow",       "defaulttransformsize",
            "defaultoverlap",      "defaultsharpness",    "invertwheelaxes",
            "renderingapi"};
}

inline QVariant stored(const QString& key)
{
    return UserSettings::open(QCoreApplication::instance())->value(key);
}

// The push button below `parent` that shows `text`.
inline QPushButton* button(QWidget* parent, const QString& text)
{
    for (QPushButton* candidate : parent->findChildren<QPushButton*>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

inline QVariant appValue(const char* key)
{
    return QCoreApplication::instance()->property(key);
}

// Records every application property set while it lives, in order, with
// whether the user's store held that key already at that moment.
class PropertyWrites : public QObject
{
public:
    struct Write
    {
        QString key;
        bool alreadyStored = false;
    };
    QList<Write> writes;

    PropertyWrites() { QCoreApplication::instance()->installEventFilter(this); }
    ~PropertyWrites() override { QCoreApplication::instance()->removeEventFilter(this); }

    QStringList keys() const
    {
        QStringList result;
        for (const Write& write : writes)
            result << write.key;
        return result;
    }
    // The keys whose store value came before the property.
    QStringList storedFirst() const
    {
        QStringList result;
        for (const Write& write : writes) {
            if (write.alreadyStored)
                result << write.key;
        }
        return result;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::DynamicPropertyChange) {
            const QString key = QString::fromLatin1(static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName());
            writes << Write{key, stored(key).isValid()};
        }
        return false;
    }
};

// The device choice as start-up leaves it, for as long as `scope` lives.
inline void setDeviceChoice(TestSupport::AppPropertyScope& scope, const QString& api, const QString& input,
                            const QString& output, const QString& defaultApi)
{
    scope.set("deviceapi", api);
    scope.set("deviceinput", input);
    scope.set("deviceoutput", output);
    scope.set("defaultdeviceapi", defaultApi);
}

// The fixture device's counters (see tests/fixtures/device/DevicePlugin.h).
inline QVariantMap deviceSnapshot(IDevicePlugin* device)
{
    QVariantMap result;
    QMetaObject::invokeMethod(device, "snapshot", Qt::DirectConnection, Q_RETURN_ARG(QVariantMap, result));
    return result;
}

// What the fixture device offers from now on.
inline bool configureDevice(IDevicePlugin* device, const QVariantMap& offer)
{
    return QMetaObject::invokeMethod(device, "configure", Qt::DirectConnection, Q_ARG(QVariantMap, offer));
}

// What a page's widgets show, child by child in creation order: each box's
// entry, each field's text, each button's check state and style sheet.
inline QStringList widgetStates(const QWidget* page)
{
    QStringList states;
    for (const QWidget* child : page->findChildren<QWidget*>()) {
        if (const auto* box = qobject_cast<const QComboBox*>(child))
            states << QStringLiteral("box %1 %2").arg(box->currentIndex()).arg(box->currentText());
        else if (const auto* field = qobject_cast<const QLineEdit*>(child))
            states << QStringLiteral("field ") + field->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(child))
            states << QStringLiteral("button %1 %2").arg(button->isChecked()).arg(button->styleSheet());
    }
    return states;
}

// Records the application properties in the order they are set, and which
// of them the user's store already held at that moment. A property set to
// the value it already holds is not seen: remove the properties first.
class WriteRecorder : public QObject
{
public:
    WriteRecorder() { QCoreApplication::instance()->installEventFilter(this); }
    ~WriteRecorder() override { QCoreApplication::instance()->removeEventFilter(this); }

    QStringList keys;
    QStringList storedBeforeProperty;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::DynamicPropertyChange) {
            const QString key =
                QString::fromLatin1(static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName());
            keys << key;
            if (stored(key).isValid())
                storedBeforeProperty << key;
        }
        return false;
    }
};

// `values` as the properties and as the defaults copy, for as long as
// `scope` lives.
inline void setSettings(TestSupport::AppPropertyScope& scope, const QVariantHash& values)
{
    for (auto entry = values.cbegin(); entry != values.cend(); ++entry)
        scope.set(entry.key().toLatin1().constData(), entry.value());
    scope.set("defaultsettings", values);
}

// What OK left for `key`: the property holds `expected` with its type, and
// the store the same (it gives floats back as floats, and the other types as
// text that converts).
inline void verifyWritten(const QString& key, const QVariant& expected)
{
    const QVariant value = appValue(key.toLatin1().constData());
    QCOMPARE(value.userType(), expected.userType());
    QCOMPARE(value, expected);
    QVariant back = stored(key);
    QVERIFY(back.convert(expected.userType()));
    QCOMPARE(back, expected);
}

// The row of a builtFromPropertiesAndStored table (key, property,
// shownText, storedValue): a page built while `key` holds the property
// shows the text, and OK stores the value. `build` makes the page.
template <class Page, class Build, class Shown>
void verifyShownAndStored(TestSupport::AppPropertyScope& scope, const std::unique_ptr<Page>& page, Build build,
                          Shown shown)
{
    QFETCH(QString, key);
    QFETCH(QVariant, property);
    QFETCH(QString, shownText);
    QFETCH(QVariant, storedValue);
    scope.set(key.toLatin1().constData(), property);
    build();
    QCOMPARE(shown(page.get(), key), shownText);

    page->accept();
    verifyWritten(key, storedValue);
}

// OK on `page` sets the properties in `order`, each before its stored value,
// and all of them before the page's signal `updated`; every key is stored.
template <class Page>
void verifyWriteOrder(Page* page, void (Page::*updated)(), TestSupport::AppPropertyScope& scope,
                      const QStringList& order)
{
    // A property set to the value it holds announces nothing.
    for (const QString& key : order)
        scope.set(key.toLatin1().constData(), QVariant());
    QStringList keysAtSignal;
    WriteRecorder writes;
    const QMetaObject::Connection connection =
        QObject::connect(page, updated, [&keysAtSignal, &writes] { keysAtSignal << writes.keys; });
    page->accept();
    QObject::disconnect(connection);
    QCOMPARE(writes.keys, order);
    QCOMPARE(writes.storedBeforeProperty, QStringList());
    QCOMPARE(keysAtSignal, order);
    for (const QString& key : order)
        QVERIFY2(stored(key).isValid(), qPrintable(key));
}

} // namespace PreferencesTest
