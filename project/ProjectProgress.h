#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

class QProgressDialog;
class QWidget;

// The progress dialog of saving or opening a project: a label, no cancel
// button, window-modal with a title bar and a system menu, over `parent`.
// Without a parent (a session backup, a file read for no window) there is
// no dialog and every call does nothing. Values beyond the dialog's integer
// range are clamped. Updating the dialog lets the event loop run. GUI thread
// only.
class ProjectProgress
{
public:
    ProjectProgress(QWidget* parent, const QString& label, qint64 maximum, int minimumDurationMs);
    ~ProjectProgress();
    ProjectProgress(const ProjectProgress&) = delete;
    ProjectProgress& operator=(const ProjectProgress&) = delete;

    void setValue(qint64 value);
    void advance();
    // The dialog itself, for work that advances it on its own; null without
    // a parent.
    QProgressDialog* dialog() const { return m_dialog.get(); }

private:
    std::unique_ptr<QProgressDialog> m_dialog;
    qint64 m_value = 0;
};
