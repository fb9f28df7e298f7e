#pragma once

#include <QString>

class QDockWidget;
class QHBoxLayout;
class QListWidget;
class QSize;
class QToolButton;
class QWidget;

// The parts every dock panel shares.

// Names the dock and its title, lets it dock on the left and right only, and
// makes it closable, movable and floatable.
void setUpPanelDock(QDockWidget* dock, const QString& objectName, const QString& title);

// The dock's content: `main` above `bar`, without margins or spacing.
void setPanelContent(QDockWidget* dock, QWidget* content, QWidget* main, QWidget* bar);

// The side margins and spacing of the bar under a dock panel's list.
constexpr int CompactBarGap = 10;

// The bar under a dock panel's list ("compactcontrols"): minimum width,
// at most its height, margins CompactBarGap on the sides and spacing
// CompactBarGap. The caller adds the buttons to its layout.
QWidget* makeCompactBar(QWidget* parent, QHBoxLayout** layout);

// A button of that bar ("compacticon", icon size 128 x 128) whose default
// action carries `text` and the tinted image at `imagePath`; a click
// triggers the action.
QToolButton* makeCompactButton(QWidget* parent, const QString& imagePath, const QString& text);

// A list row's size as the style sheet makes it (the row is polished first),
// for the list item that carries the row widget: its least width, its
// usual height.
QSize styledRowSize(QWidget* row);

// After a new style sheet: once every row has it (the rows are polished
// after the panel is told), gives every item of `list` that carries a row
// widget the row's styled size again.
void fitItemsToRowsLater(QListWidget* list);
