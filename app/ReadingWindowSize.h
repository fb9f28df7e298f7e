#pragma once

#include <QSize>

class QDialog;
class QTableView;
class QWidget;

// The size of a window a user opens to read (the keyboard shortcuts, the
// logs). It opens at the size the user last gave it, kept in the settings
// "<name>width" and "<name>height" (pixels, as the main window keeps its
// own), or, before the first time, at the size that shows its content;
// either way within the free area of the screen `parent` is on, less the
// frame the platform draws around `parent`. The size is stored whenever the
// window closes. GUI thread only.
class ReadingWindowSize
{
public:
    // Sizes `window` before it is shown and stores its size when it finishes.
    static void apply(QDialog* window, const QWidget* parent, const char* name, const QSize& contentSize);
    // The largest window size the screen under `parent` leaves room for.
    static QSize screenRoom(const QWidget* parent);
    // The size of `table` that shows every column and row whole, as they
    // are sized now, with room for a vertical scroll bar.
    static QSize tableSize(const QTableView* table);
};
