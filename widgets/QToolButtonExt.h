#pragma once

#include <QToolButton>

// A tool button whose context-menu request (right click or menu key) opens the
// button's own menu. GUI thread only.
class QToolButtonExt : public QToolButton
{
    Q_OBJECT

public:
    explicit QToolButtonExt(QWidget* parent = nullptr);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};
