#pragma once

#include <QListWidget>

// A list that reports drops and left presses on empty space as signals. A drop
// is not handled by the list (it is left unaccepted, so a move drag removes
// nothing at its source): the receiver of itemDropped moves what it wants.
// GUI thread only.
class QListWidgetExt : public QListWidget
{
    Q_OBJECT

public:
    explicit QListWidgetExt(QWidget* parent = nullptr);

signals:
    void noItemClicked();
    // target: the item under the drop (null below the last row); above and
    // below: the items half a row above and below the drop position (without a
    // target, above is the last item). Any of them may be null.
    void itemDropped(QListWidgetItem* target, QListWidgetItem* above, QListWidgetItem* below);

protected:
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
