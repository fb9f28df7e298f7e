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

    // Makes the overflow arrow of `bar` (shown when the bar is too short for
    // its buttons) one a user sees: an arrow in the text colour, pointing
    // along the bar, where the toolkit draws a dark image.
    static void setUpOverflow(QToolBar* bar);

    QToolButton* expandButton() const { return m_expandButton; }
    bool isExpanded() const;
    // Compact: the groups one above the other whatever the expanded state,
    // and the toggle hidden, for a window with no room for a second column;
    // the expanded state stays as it was and comes back with the room.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }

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
    void showExpandButton();

    QToolButton* m_expandButton = nullptr;
    QAction* m_expandAction = nullptr;
    QList<QBoxLayout*> m_groupLayouts;
    bool m_newGroup = true;
    bool m_compact = false;
};
