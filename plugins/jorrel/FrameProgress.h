#pragma once

#include <QProgressDialog>

// The modal progress dialog of a loop over frames first .. last, shown at
// once with a Cancel button. After every frame the loop calls frameDone():
// the counter (starting at first) moves on, the dialog shows it every 256
// frames (which lets the dialog handle its events, a click on Cancel
// among them) and hides once the counter reaches last, before the last
// frame. The loop asks wasCanceled() before each frame. GUI thread only.
class FrameProgress
{
public:
    FrameProgress(const QString& label, int first, int last, QWidget* parent);

    bool wasCanceled() const { return m_dialog.wasCanceled(); }
    void frameDone();

private:
    QProgressDialog m_dialog;
    qint64 m_counter = 0;
    qint64 m_last = 0;
};
