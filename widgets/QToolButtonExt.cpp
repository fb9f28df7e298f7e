/*
 * Turns a context-menu request into showMenu(), accepting it so that no parent handles it.
 */
#include "widgets/QToolButtonExt.h"

#include <QContextMenuEvent>

QToolButtonExt::QToolButtonExt(QWidget* parent)
    : QToolButton(parent)
{
}

void QToolButtonExt::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    showMenu();
}
