/*
 * Turns a stored shortcut text into a list of usable key sequences.
 */
#include "widgets/KeySequenceText.h"

QList<QKeySequence> parseKeySequences(const QString& text)
{
    QList<QKeySequence> keys;
    const QList<QKeySequence> parsed = QKeySequence::listFromString(text, QKeySequence::PortableText);
    for (const QKeySequence& sequence : parsed) {
        bool known = !sequence.isEmpty();
        // One unknown key drops the whole sequence; modifiers are masked off first, so they cannot
        // hide it.
        for (int i = 0; i < sequence.count(); ++i) {
            if ((sequence[i] & ~Qt::KeyboardModifierMask) == Qt::Key_unknown)
                known = false;
        }
        if (known)
            keys << sequence;
    }
    return keys;
}
