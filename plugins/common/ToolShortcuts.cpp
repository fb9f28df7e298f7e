/*
 * Turns the stored shortcut texts into live keys for tool actions. read parses the property into a
 * map, bind looks an entry up there and creates the shortcuts, and bindStepping adds the step of a
 * field to the same action, so a key press runs through QShortcut, QAction::trigger and then the
 * field.
 */
#include "plugins/common/ToolShortcuts.h"

#include "widgets/QLineEditExt.h"

#include <QAction>
#include <QCoreApplication>
#include <QShortcut>
#include <QVariant>
#include <QWidget>

namespace ToolShortcuts {

const char* const IncreasePrimary = "Tools/Increase Primary Tool Setting";
const char* const DecreasePrimary = "Tools/Decrease Primary Tool Setting";
const char* const IncreaseSecondary = "Tools/Increase Secondary Tool Setting";
const char* const DecreaseSecondary = "Tools/Decrease Secondary Tool Setting";

namespace {

// A sequence that names a key Qt does not know came from text that did not
// parse; binding it would catch unrelated keys or none.
bool isUsable(const QKeySequence& sequence)
{
    if (sequence.isEmpty())
        return false;
    for (int i = 0; i < sequence.count(); ++i) {
        // The modifiers are masked off first, so that Ctrl with an unknown key is refused too.
        if ((sequence[i] & ~Qt::KeyboardModifierMask) == Qt::Key_unknown)
            return false;
    }
    return true;
}

} // namespace

Map read()
{
    Map map;
    if (!qApp)
        return map;
    const QVariantMap entries = qApp->property("shortcuts").toMap();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        QList<QKeySequence> sequences;
        for (const QKeySequence& sequence :
             QKeySequence::listFromString(it.value().toString(), QKeySequence::PortableText)) {
            if (!isUsable(sequence)) {
                // One unusable sequence voids the whole entry: of two sequences with a bad second
                // one, neither is bound.
                sequences.clear();
                break;
            }
            sequences << sequence;
        }
        map.insert(it.key(), sequences);
    }
    return map;
}

void bind(QAction* action, const Map& map, const QString& entry, QWidget* owner)
{
    const QList<QKeySequence> sequences = map.value(entry);
    action->setShortcuts(sequences);
    for (const QKeySequence& sequence : sequences) {
        auto* shortcut = new QShortcut(sequence, owner, nullptr, nullptr, Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, action, &QAction::trigger);
    }
}

void bindStepping(QAction* action, const Map& map, const QString& entry, QLineEditExt& field, Step step,
                  std::function<void()> afterStep)
{
    bind(action, map, entry, &field);
    // With the field as context the connection ends when the field dies, so the captured reference
    // cannot dangle; afterStep runs once the field has been stepped.
    QObject::connect(action, &QAction::triggered, &field, [&field, step, afterStep = std::move(afterStep)] {
        if (step == Step::Up)
            field.stepUp();
        else
            field.stepDown();
        if (afterStep)
            afterStep();
    });
}

} // namespace ToolShortcuts
