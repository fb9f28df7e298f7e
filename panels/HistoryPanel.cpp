/*
 * Keeps a list view and four buttons in step with the undo model. A row chosen in the list goes
 * through chooseRow to the model, and a move of the model comes back through showCurrentRow.
 * m_following is set on the way back and while rows are being removed, so that the list's own
 * signals are not sent to the model again. Undo and Redo act on the model directly, Duplicate is
 * only passed on as a signal, and Delete goes through a slot that can warn.
 */
#include "panels/HistoryPanel.h"

#include "engine/HistoryModel.h"
#include "panels/PanelParts.h"
#include "widgets/Prompt.h"

#include <QAction>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QListView>
#include <QToolButton>

HistoryPanel::HistoryPanel(HistoryModel* model, QWidget* parent)
    : QDockWidgetExt(parent),
      m_model(model)
{
    setUpPanelDock(this, QStringLiteral("HistoryPanel"), tr("History"));

    auto* content = new QWidget(this);

    m_historyList = new QListView(content);
    m_historyList->setObjectName(QStringLiteral("history"));
    m_historyList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_historyList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Removing rows may move the list's current row; only the model moves
    // the history then. Connected before the list's own handlers, so these
    // run first.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { m_following = true; });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { m_following = false; });
    // This also creates the selection model used further down, so it has to come before
    // selectionModel() is called. A later setModel would bring a new selection model without the
    // connections made here.
    m_historyList->setModel(m_model);

    QHBoxLayout* controlsLayout = nullptr;
    QWidget* controls = makeCompactBar(content, &controlsLayout);

    m_undoButton = makeCompactButton(this, QStringLiteral(":/icons/undo.png"), tr("Undo"));
    m_redoButton = makeCompactButton(this, QStringLiteral(":/icons/redo.png"), tr("Redo"));
    m_duplicateButton =
        makeCompactButton(this, QStringLiteral(":/icons/copy.png"), tr("Duplicate Project From Current State"));
    m_deleteButton =
        makeCompactButton(this, QStringLiteral(":/icons/trash.png"), tr("Delete Current State And After"));
    controlsLayout->addWidget(m_undoButton, 0, Qt::AlignLeft);
    controlsLayout->addWidget(m_redoButton, 0, Qt::AlignLeft);
    controlsLayout->addStretch();
    controlsLayout->addWidget(m_duplicateButton, 0, Qt::AlignRight);
    controlsLayout->addWidget(m_deleteButton, 0, Qt::AlignRight);

    setPanelContent(this, content, m_historyList, controls);

    connect(m_undoButton->defaultAction(), &QAction::triggered, m_model, &HistoryModel::undo);
    connect(m_redoButton->defaultAction(), &QAction::triggered, m_model, &HistoryModel::redo);
    connect(m_duplicateButton->defaultAction(), &QAction::triggered, this, &HistoryPanel::duplicateProjectRequested);
    connect(m_deleteButton->defaultAction(), &QAction::triggered, this, &HistoryPanel::deleteStatesAfter);
    connect(m_model, &HistoryModel::undoEnabled, m_undoButton->defaultAction(), &QAction::setEnabled);
    connect(m_model, &HistoryModel::redoEnabled, m_redoButton->defaultAction(), &QAction::setEnabled);
    connect(m_model, &HistoryModel::undoEnabled, m_deleteButton->defaultAction(), &QAction::setEnabled);
    // The connections above carry only later changes, so the present state is read once here.
    // Delete shares Undo's condition.
    m_undoButton->defaultAction()->setEnabled(m_model->canUndo());
    m_redoButton->defaultAction()->setEnabled(m_model->canRedo());
    m_deleteButton->defaultAction()->setEnabled(m_model->canUndo());

    QItemSelectionModel* selection = m_historyList->selectionModel();
    connect(selection, &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { chooseRow(current); });
    connect(selection, &QItemSelectionModel::selectionChanged, this, [this] {
        // A click or key that only deselects leaves the current row selected.
        const QModelIndex current = m_historyList->currentIndex();
        // Selecting the row raises selectionChanged again; by then isSelected is true, so the
        // nested run does nothing.
        if (current.isValid() && !m_historyList->selectionModel()->isSelected(current))
            m_historyList->selectionModel()->select(current, QItemSelectionModel::Select);
    });
    connect(m_model, &HistoryModel::currentRowChanged, this, &HistoryPanel::showCurrentRow);
    showCurrentRow(m_model->currentRow());
}

HistoryPanel::~HistoryPanel() = default;

void HistoryPanel::deleteStatesAfter()
{
    // The button is disabled while nothing can be undone, but the slot is public and can be called
    // then too, so a refusal is answered here.
    if (!m_model->deleteStatesAfter())
        Prompt::warning(this, tr("Cannot Delete First State"), tr("Cannot delete the first state."));
}

void HistoryPanel::chooseRow(const QModelIndex& current)
{
    // An invalid index means that no row is current; it is passed on as -1, which showCurrentRow
    // takes as "none" in turn.
    if (!m_following)
        m_model->setCurrentRow(current.isValid() ? current.row() : -1);
}

void HistoryPanel::showCurrentRow(int row)
{
    // The selection model emits currentRowChanged before setCurrentIndex returns. For row 3 that
    // calls chooseRow with row 3, which sees the flag and leaves the model alone; without it the
    // model would be moved again from inside its own signal.
    m_following = true;
    QItemSelectionModel* selection = m_historyList->selectionModel();
    if (row >= 0)
        selection->setCurrentIndex(m_model->index(row), QItemSelectionModel::ClearAndSelect);
    else
        selection->clear();
    m_following = false;
}
