#pragma once

#include <QString>

class QHBoxLayout;
class QToolButton;
class QWidget;

// The bar under a dock panel's list ("compactcontrols"): minimum width,
// at most its height, margins 10, 0, 10, 0 and spacing 10. The caller adds
// the buttons to its layout.
QWidget* makeCompactBar(QWidget* parent, QHBoxLayout** layout);

// A button of that bar ("compacticon", icon size 128 x 128) whose default
// action carries `text` and the tinted image at `imagePath`; a click
// triggers the action.
QToolButton* makeCompactButton(QWidget* parent, const QString& imagePath, const QString& text);
