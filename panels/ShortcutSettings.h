#pragma once

#include "panels/SettingsPage.h"

#include <QList>
#include <QString>
#include <QVariantMap>

class QKeySequenceEdit;
class QLineEdit;
class QLineEditExt;
class QTableWidget;
class QTableWidgetItem;

// The "Shortcuts" page: one row per entry of the shortcut map (the
// application property "shortcuts": action path, as "File/Save", to key
// sequences in portable text joined by "; "), in the order of the paths,
// with the entry's first sequence under "Shortcut", its last under
// "Alternate" when it has two or more, and a "Clear" cell that empties both.
// Unparsable parts of a stored text are left out. A sequence that two fields
// share is shown in red, each such field's tool tip naming the other actions
// that use it; a filter hides the rows whose path lacks its text, ignoring
// case.
//
// The page copies the map when it is built; entries that the property gains
// later (the plug-ins' commands) become rows, in path order, the next time
// the dialog is shown. Rows never go away, and existing rows keep their
// unsaved edits. OK warns about shared sequences (after the dialog has
// closed) and stores the map rebuilt from the rows all the same.
// GUI thread only.
class ShortcutSettings : public SettingsPage
{
    Q_OBJECT

public:
    explicit ShortcutSettings(QWidget* parent = nullptr);
    ~ShortcutSettings() override;

    QTableWidget* table() const { return m_table; }
    QLineEdit* filterField() const;
    QKeySequenceEdit* shortcutField(int row) const;
    QKeySequenceEdit* alternateField(int row) const;

signals:
    void shortcutUpdated();

public slots:
    // Adds the rows for entries that the property holds and the page lacks.
    void display() override;
    // Fills the fields from the "shortcuts" entry of "defaultsettings"; an
    // action missing there gets two empty fields, one missing from the page
    // gets its row. Stores nothing.
    void reset() override;
    void accept() override;
    // Marks every shared sequence; true when there is one.
    bool checkTable();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void insertRow(int row, const QString& path, const QVariant& text);
    // Rows, in path order, for the entries the page lacks; true when any.
    bool addMissingRows(const QVariantMap& entries);
    // Clears the row of a "Clear" cell; clicks on other cells do nothing.
    void clearRow(QTableWidgetItem* item);
    // The key columns as wide as their widest keys or placeholder, "Clear"
    // as its word, the rows as tall as their wrapped action names.
    void fitColumns();
    int keyFieldWidth(QKeySequenceEdit* field) const;
    void widenKeyColumn(QKeySequenceEdit* field, int column);
    void filterRows(const QString& text);

    // One per table row, in the same order.
    struct Row
    {
        QString path;
        QKeySequenceEdit* shortcut = nullptr;
        QKeySequenceEdit* alternate = nullptr;
    };

    QTableWidget* m_table = nullptr;
    QLineEditExt* m_filter = nullptr;
    QList<Row> m_rows;
    QVariantMap m_map;
};
