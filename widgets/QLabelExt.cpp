/*
 * Reports a mouse press as a signal before QLabel handles it.
 */
#include "widgets/QLabelExt.h"

QLabelExt::QLabelExt(QWidget* parent, Qt::WindowFlags flags)
    : QLabel(parent, flags)
{
}

void QLabelExt::mousePressEvent(QMouseEvent* event)
{
    emit clicked();
    QLabel::mousePressEvent(event);
}
