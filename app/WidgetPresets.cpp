/*
 * Sets up interface objects by name from a settings object's dynamic properties. The properties
 * are first sorted into two tables by prefix, then the object tree is walked once and each
 * object's name is looked up in both. The tables stay unchanged during the walk.
 */
#include "app/WidgetPresets.h"

#include <QAction>
#include <QCheckBox>
#include <QHash>
#include <QLineEdit>
#include <QObject>
#include <QVariant>
#include <QWidget>

namespace {

struct Presets
{
    QHash<QString, bool> show;
    QHash<QString, QString> defaults;
};

Presets readPresets(const QObject* settings)
{
    Presets presets;
    const QList<QByteArray> names = settings->dynamicPropertyNames();
    for (const QByteArray& name : names) {
        const QVariant value = settings->property(name.constData());
        // The prefix is cut off by its length, 5 or 8 characters: "show@toolbar" is stored under
        // "toolbar".
        if (name.startsWith("show@"))
            presets.show.insert(QString::fromUtf8(name.mid(5)), value.toBool());
        else if (name.startsWith("default@"))
            presets.defaults.insert(QString::fromUtf8(name.mid(8)), value.toString());
    }
    return presets;
}

void applyTo(QObject* object, const Presets& presets)
{
    const QString name = object->objectName();
    // Looked up with constFind, since value() would give false for a name that is not in the table
    // and so hide every object without a setting.
    const auto shown = presets.show.constFind(name);
    if (shown != presets.show.cend()) {
        if (auto* widget = qobject_cast<QWidget*>(object))
            widget->setVisible(shown.value());
        else if (auto* action = qobject_cast<QAction*>(object))
            action->setVisible(shown.value());
    }
    const auto preset = presets.defaults.constFind(name);
    if (preset != presets.defaults.cend()) {
        if (auto* edit = qobject_cast<QLineEdit*>(object))
            edit->setText(preset.value());
        else if (auto* box = qobject_cast<QCheckBox*>(object))
            box->setChecked(preset.value() == QLatin1String("true") || preset.value() == QLatin1String("1"));
    }
}

void walk(QObject* parent, const Presets& presets)
{
    // A copy: the presets emit signals, whose receivers may add children.
    const QObjectList children = parent->children();
    // Children added to `parent` during this loop are not in the copy and so are not visited.
    for (QObject* child : children) {
        applyTo(child, presets);
        walk(child, presets);
    }
}

} // namespace

void WidgetPresets::apply(QObject* root, const QObject* settings)
{
    const Presets presets = readPresets(settings);
    // Without presets the tree need not be walked.
    if (presets.show.isEmpty() && presets.defaults.isEmpty())
        return;
    walk(root, presets);
}
