/*
 * Collects wheel movement until it is worth one item, then steps the selection and starts
 * collecting afresh.
 */
#include "widgets/QComboBoxExt.h"

#include <QWheelEvent>

#include <algorithm>

QComboBoxExt::QComboBoxExt(QWidget* parent)
    : QComboBox(parent)
{
}

void QComboBoxExt::wheelEvent(QWheelEvent* event)
{
    m_wheelAccumulator += event->angleDelta().y() - event->angleDelta().x();
    // Away from the user selects the item above.
    if (m_wheelAccumulator >= 60) {
        if (count() > 0)
            setCurrentIndex(std::max(0, currentIndex() - 1));
        m_wheelAccumulator = 0;
    }
    if (m_wheelAccumulator <= -60) {
        if (count() > 0)
            setCurrentIndex(std::min(currentIndex() + 1, count() - 1));
        m_wheelAccumulator = 0;
    }
    // Left unaccepted, so the event goes on to the parent widget and an enclosing scroll area can
    // still scroll.
    event->ignore();
}
