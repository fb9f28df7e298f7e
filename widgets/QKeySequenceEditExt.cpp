/*
 * Stores Tab as the key sequence when it is pressed, then lets the base class handle the same
 * event.
 */
#include "widgets/QKeySequenceEditExt.h"

#include <QKeyEvent>

QKeySequenceEditExt::QKeySequenceEditExt(QWidget* parent)
    : QKeySequenceEdit(parent)
{
}

bool QKeySequenceEditExt::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab)
        setKeySequence(QKeySequence(Qt::Key_Tab));
    return QKeySequenceEdit::event(event);
}
