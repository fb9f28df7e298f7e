#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class DisplayPanel;
class QAbstractItemView;
class QAbstractScrollArea;
class QDockWidget;
class QMainWindow;
class QScrollArea;
class QToolBarExt;
class QWidget;

// The tablet layout's column of docks beside the channels display, while
// this object lives.
//
// The column is as wide as its docks' controls need, up to the width that
// leaves the channels display DisplayShare of the window, and never
// narrower than the narrowest width that shows every control whole, so no
// dock ever pans sideways. The Display panel lays its sections out for that
// width (side by side when they fit, else in a column) and scrolls up and
// down inside a scroll area of its own, as tall as the column holds above
// the other group; the lists of the other docks may shrink to a row, so
// that a short window keeps every dock's buttons in it; the docks' button
// bars close their gaps. When even
// the narrowest column and two columns of tools would leave the channels
// display less than MinimumShare of the window, the Tools bar shows one
// column (the rest behind its overflow arrow). The column follows the
// window's size and the sections shown.
//
// Made after the docks were grouped; the destructor gives the Display panel
// its contents back and lifts every bound it set. GUI thread only.
class TabletDockColumn : public QObject
{
public:
    static constexpr double DisplayShare = 0.55;
    static constexpr double MinimumShare = 0.5;

    // `display` is the channels display; `docks` the column's docks, the
    // Display panel's among them; `toolsBar` the Tools bar. None is owned.
    TabletDockColumn(QMainWindow* window, QWidget* display, DisplayPanel* displayPanel,
                     const QList<QDockWidget*>& docks, QToolBarExt* toolsBar);
    ~TabletDockColumn() override;

    // The column's width as last fitted.
    int width() const { return m_width; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit();
    void fitDisplaySettingsHeight();
    // Keeps `view`'s least height at one of its rows as its rows change.
    void followRows(QAbstractItemView* view);
    // True when the Tools bar changed.
    bool fitToolsBar(int narrowest);
    void setBarGaps(int gap);
    // The narrowest width that shows every dock's controls whole, and the
    // width at which the Display panel's sections stand side by side.
    int narrowestWidth() const;
    int comfortableWidth() const;
    int scrollBarWidth() const;
    // The docks' width now.
    int columnWidth() const;

    QMainWindow* m_window;
    QPointer<QWidget> m_display;
    QPointer<DisplayPanel> m_displayPanel;
    QList<QPointer<QDockWidget>> m_docks;
    QPointer<QScrollArea> m_area;
    QList<QPointer<QAbstractScrollArea>> m_lists;
    QList<QPointer<QWidget>> m_buttonBars;
    QPointer<QToolBarExt> m_toolsBar;
    // The Tools bar's width in two columns, as last seen.
    int m_twoColumnToolsWidth = 0;
    int m_width = 0;
    int m_narrowest = 0;
    bool m_fitting = false;
};
