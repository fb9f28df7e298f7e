/*
 * Turns drops and left presses on empty space into signals, leaving the list's items unmoved.
 */
#include "widgets/QListWidgetExt.h"

#include <QDropEvent>
#include <QMouseEvent>

QListWidgetExt::QListWidgetExt(QWidget* parent)
    : QListWidget(parent)
{
}

void QListWidgetExt::dropEvent(QDropEvent* event)
{
    const QPoint pos = event->pos();
    QListWidgetItem* target = itemAt(pos);
    // Without a target the row is -1, whose hint of -1 halves to 0, so the lookup for below probes
    // the drop point itself.
    const int half = sizeHintForRow(target ? row(target) : -1) / 2;
    QListWidgetItem* above = nullptr;
    if (target)
        above = itemAt(pos - QPoint(0, half));
    else if (count() > 0)
        above = item(count() - 1);
    QListWidgetItem* below = itemAt(pos + QPoint(0, half));
    // End the view's drag state as its own drop handling would, without moving anything.
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
    emit itemDropped(target, above, below);
}

void QListWidgetExt::mousePressEvent(QMouseEvent* event)
{
    // Equality, not a bit test: a left press while another button is held emits nothing.
    if (event->buttons() == Qt::LeftButton && !itemAt(event->pos()))
        emit noItemClicked();
    QListWidget::mousePressEvent(event);
}
