/*
 * Drives an optional dialog from 64-bit counts, keeping its own count so that advance() works
 * without one.
 */
#include "project/ProjectProgress.h"

#include <QProgressDialog>

#include <climits>

namespace {

int clampedInt(qint64 value)
{
    // 3000000000 becomes 2147483647, and a negative value 0.
    return int(qBound<qint64>(0, value, INT_MAX));
}

} // namespace

ProjectProgress::ProjectProgress(QWidget* parent, const QString& label, qint64 maximum, int minimumDurationMs)
{
    if (!parent)
        return;
    m_dialog = std::make_unique<QProgressDialog>(label, QString(), 0, clampedInt(maximum), parent,
                                                 Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    m_dialog->setCancelButton(nullptr);
    m_dialog->setMinimumDuration(minimumDurationMs);
    m_dialog->setWindowModality(Qt::WindowModal);
    // The dialog expects its minimum first, from which it times the minimum duration.
    m_dialog->setValue(0);
}

// Defined here because unique_ptr needs the complete QProgressDialog to delete it.
ProjectProgress::~ProjectProgress() = default;

void ProjectProgress::setValue(qint64 value)
{
    m_value = value;
    if (m_dialog)
        m_dialog->setValue(qMin(clampedInt(value), m_dialog->maximum()));
}

void ProjectProgress::advance()
{
    setValue(m_value + 1);
}
