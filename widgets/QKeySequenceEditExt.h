#pragma once

#include <QKeySequenceEdit>

// A key-sequence editor that records Tab alone as a shortcut (the standard
// editor gives Tab to focus navigation, which still happens afterwards).
// Back-tab is not recorded. GUI thread only.
class QKeySequenceEditExt : public QKeySequenceEdit
{
public:
    explicit QKeySequenceEditExt(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};
