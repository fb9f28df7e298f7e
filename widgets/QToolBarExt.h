#pragma once

#include <QList>
#include <QToolBar>

class QBoxLayout;
class QToolButton;

// The "Tools" tool bar. Widgets added through addWidget/addAction sit in groups
// of two (a separator ends a group); the "expand" toggle lays every group side
// by side (checked) or one above the other. A horizontal bar is always expanded
// and hides the toggle. Use this class's addWidget, addAction and addSeparator,
// which hide the tool bar's own. GUI thread only.
class QToolBarExt : public QToolBar
{
    Q_OBJECT

public:
    explicit QToolBarExt(const QString& title, QWidget* parent = nullptr);

    // Puts widget into the current group, or a new one; returns the group's action.
    QAction* addWidget(QWidget* widget);
    // A new tool button whose default action is action, added by addWidget.
    using QToolBar::addAction;
    QAction* addAction(QAction* action);
    QAction* addSeparator();

    QToolButton* expandButton() const { return m_expandButton; }
    bool isExpanded() const;

signals:
    void expanded(bool on);
    // A left press on the bar where no action lies.
    void noActionClicked();

public slots:
    void retract();
    void expand(bool on);
    void expand();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void layOutGroups(bool sideBySide);
    void showExpandDirection();

    QToolButton* m_expandButton = nullptr;
    QAction* m_expandAction = nullptr;
    QList<QBoxLayout*> m_groupLayouts;
    bool m_newGroup = true;
};
