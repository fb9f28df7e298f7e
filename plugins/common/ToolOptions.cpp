#include "plugins/common/ToolOptions.h"

#include "core/GuardedSettings.h"
#include "pluginapi/Rounding.h"
#include "widgets/QLineEditExt.h"

#include <QCoreApplication>

#include <cmath>

namespace ToolOptions {

QString key(const QString& toolName, const QString& option)
{
    // Keys carry the name in Latin-1: a character outside it is stored as
    // '?', the same for every run, so the key stays stable.
    return QStringLiteral("tool.") + QString::fromLatin1(toolName.toLatin1()) + QLatin1Char('.') + option;
}

std::optional<double> storedValue(const QString& key, Unreadable unreadable)
{
    if (!qApp)
        return std::nullopt;
    const QVariant value = qApp->property(key.toLatin1().constData());
    if (value.isNull())
        return std::nullopt;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return unreadable == Unreadable::AsZero ? std::optional<double>(0.0) : std::nullopt;
    return number;
}

bool store(const QString& key, const QVariant& value)
{
    const QString application = QCoreApplication::applicationName() + QLatin1Char(' ')
                                + qApp->property("major").toString() + QLatin1Char('.')
                                + qApp->property("minor").toString();
    // The program's own settings file: a failed write must leave it whole.
    GuardedSettings settings(QCoreApplication::organizationName(), application);
    settings.setValue(key, value);
    return settings.save();
}

void bind(QLineEditExt& field, const QString& key, Kind kind)
{
    if (const std::optional<double> stored = storedValue(key))
        field.setValue(kind == Kind::Integer ? double(roundHalfUp(*stored)) : *stored);

    QObject::connect(&field, &QLineEdit::editingFinished, &field, [&field, key, kind] {
        if (!store(key, kind == Kind::Integer ? QVariant(field.intValue()) : QVariant(field.value())))
            qWarning("tool option %s could not be stored", qPrintable(key));
    });
}

} // namespace ToolOptions
