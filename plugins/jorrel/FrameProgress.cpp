#include "plugins/jorrel/FrameProgress.h"

#include <QCoreApplication>

FrameProgress::FrameProgress(const QString& label, int first, int last, QWidget* parent)
    : m_dialog(label, QCoreApplication::translate("ProcessPlugin", "Cancel"), first, last, parent,
               Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      m_counter(first),
      m_last(last)
{
    m_dialog.setMinimumDuration(1000);
    m_dialog.setModal(true);
    // Shown as the dialog shows itself after its minimum duration: only
    // then do its updates handle events, a click on Cancel among them.
    QMetaObject::invokeMethod(&m_dialog, "forceShow", Qt::DirectConnection);
}

void FrameProgress::frameDone()
{
    ++m_counter;
    if ((m_counter & 0xFF) == 0)
        m_dialog.setValue(int(m_counter));
    if (m_counter == m_last)
        m_dialog.hide();
}
