#pragma once

#include <QDockWidget>

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QToolButton;

// Base of the dock panels: a compact title bar of its own ("docktitle") with
// the panel title, which follows the window title, and a "Panel Settings"
// button ("compacticon") that pops up the panel menu at once. The menu starts
// with "Close"; panels add their own entries through menu(). GUI thread only.
class QDockWidgetExt : public QDockWidget
{
    Q_OBJECT

public:
    explicit QDockWidgetExt(QWidget* parent = nullptr);

    QMenu* menu() const { return m_menu; }
    QToolButton* settingsButton() const { return m_settingsButton; }
    QLabel* titleLabel() const { return m_titleLabel; }

private:
    QWidget* m_titleBar = nullptr;
    QHBoxLayout* m_titleLayout = nullptr;
    QLabel* m_titleLabel = nullptr;
    QToolButton* m_settingsButton = nullptr;
    QWidget* m_spacer = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_closeAction = nullptr;
};
