#pragma once

// What the preferences tests share: the identity that names the user's
// store, a reader of that store, the stored device choice, and the fixture
// device's test hooks.

#include "core/UserSettings.h"
#include "tests/support/AppPropertyScope.h"

#include "pluginapi/IDevicePlugin.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QPushButton>
#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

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

} // namespace PreferencesTest
