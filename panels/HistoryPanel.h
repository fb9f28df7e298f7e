#pragma once

#include "widgets/QDockWidgetExt.h"

class HistoryModel;
class QListView;
class QModelIndex;
class QToolButton;

// The dock window "History": the undo model's steps as a list whose current
// row is the model's, and the buttons Undo, Redo, "Duplicate Project From
// Current State" and "Delete Current State And After".
//
// Choosing a row moves the model there (which applies the steps in between);
// the list follows every other move of the model. A click or key that only
// deselects leaves the current row selected. The model outlives the panel.
// GUI thread only.
class HistoryPanel : public QDockWidgetExt
{
    Q_OBJECT

public:
    explicit HistoryPanel(HistoryModel* model, QWidget* parent = nullptr);
    ~HistoryPanel() override;

    HistoryModel* model() const { return m_model; }
    QListView* historyList() const { return m_historyList; }

signals:
    void duplicateProjectRequested();

public slots:
    // The delete button: the model's deleteStatesAfter; with one row left,
    // warns ("Cannot Delete First State") and changes nothing.
    void deleteStatesAfter();

private:
    void chooseRow(const QModelIndex& current);
    void showCurrentRow(int row);

    HistoryModel* m_model = nullptr;
    QListView* m_historyList = nullptr;
    QToolButton* m_undoButton = nullptr;
    QToolButton* m_redoButton = nullptr;
    QToolButton* m_duplicateButton = nullptr;
    QToolButton* m_deleteButton = nullptr;
    // Set while the list follows the model, so that the move is not sent back.
    bool m_following = false;
};
