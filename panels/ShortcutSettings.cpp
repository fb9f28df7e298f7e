/*
 * Edits keyboard shortcuts in a table with one row per action path: two key fields and a "Clear"
 * cell. The "shortcuts" property fills m_map, which supplies the first rows; after that the fields
 * hold the user's edits, and accept() alone copies them back into m_map and stores it. m_rows and
 * the table's rows share one index, so insertRow() adds to both. Each key change runs
 * checkTable(), which marks fields that share a key, and may widen the field's column.
 */
#include "panels/ShortcutSettings.h"

#include "core/AppProperties.h"
#include "core/UserSettings.h"
#include "widgets/KeySequenceText.h"
#include "widgets/Prompt.h"
#include "widgets/QKeySequenceEditExt.h"
#include "widgets/QLineEditExt.h"

#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMultiHash>
#include <QPushButton>
#include <QStyleOptionFrame>
#include <QTableWidget>

#include <algorithm>

namespace {

// The QWidget selector also reaches the line edit inside the key field.
const QString SharedSheet = QStringLiteral("QWidget{color:red;}");

// Re-polishing a field costs far more than comparing, and a reset checks the
// table once per changed field.
void mark(QKeySequenceEdit* field, const QString& sheet, const QString& tip)
{
    if (field->styleSheet() != sheet)
        field->setStyleSheet(sheet);
    if (field->toolTip() != tip)
        field->setToolTip(tip);
}

} // namespace

ShortcutSettings::ShortcutSettings(QWidget* parent)
    : SettingsPage(parent),
      m_map(appProperty("shortcuts").toMap())
{
    auto* label = new QLabel(tr("Filter:"), this);
    label->setFixedWidth(50);
    m_filter = new QLineEditExt(this);
    m_table = new QTableWidget(0, 4, this);
    m_table->setObjectName(QStringLiteral("shortcuttable"));
    m_table->setHorizontalHeaderLabels({tr("Action"), tr("Shortcut"), tr("Alternate"), QString()});
    m_table->verticalHeader()->hide();
    // The keys and "Clear" keep their whole width; the actions take the rest
    // and wrap their names onto as many lines as they need.
    m_table->setWordWrap(true);
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    // Fixed stops the user from dragging these columns; setColumnWidth() still works on them.
    for (int column = 1; column < 4; ++column)
        header->setSectionResizeMode(column, QHeaderView::Fixed);
    // The wrapped names need other row heights whenever the action column changes its width.
    connect(header, &QHeaderView::sectionResized, this, [this](int column) {
        if (column == 0)
            m_table->resizeRowsToContents();
    });
    auto* resetButton = new QPushButton(tr("Reset"), this);
    resetButton->setFixedWidth(100);

    auto* layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0);
    layout->addWidget(m_filter, 0, 1);
    layout->addWidget(m_table, 1, 0, 1, 2);
    layout->addWidget(resetButton, 2, 1, Qt::AlignRight);

    int row = 0;
    // QMap iterates in key order, so the rows start sorted by path, which addMissingRows() relies
    // on.
    for (auto entry = m_map.cbegin(); entry != m_map.cend(); ++entry)
        insertRow(row++, entry.key(), entry.value());
    // insertRow() fills the fields before it connects them, so no check has run for the loaded
    // keys yet.
    checkTable();

    connect(m_table, &QTableWidget::itemClicked, this, &ShortcutSettings::clearRow);
    connect(m_filter, &QLineEdit::textChanged, this, &ShortcutSettings::filterRows);
    connect(resetButton, &QPushButton::clicked, this, &ShortcutSettings::reset);
}

ShortcutSettings::~ShortcutSettings() = default;

QLineEdit* ShortcutSettings::filterField() const
{
    return m_filter;
}

// `row` counts hidden rows too and must be in range.
QKeySequenceEdit* ShortcutSettings::shortcutField(int row) const
{
    return m_rows.at(row).shortcut;
}

QKeySequenceEdit* ShortcutSettings::alternateField(int row) const
{
    return m_rows.at(row).alternate;
}

// Needs m_filter and m_table to exist and `row` to lie between 0 and m_rows.size(). It leaves
// m_map and the duplicate marks to the caller.
void ShortcutSettings::insertRow(int row, const QString& path, const QVariant& text)
{
    const QList<QKeySequence> keys = parseKeySequences(text.toString());
    m_table->insertRow(row);
    // Shown, not chosen or edited, but in the live text colour.
    auto* action = new QTableWidgetItem(path);
    action->setFlags(Qt::ItemIsEnabled);
    m_table->setItem(row, 0, action);
    Row fields{path, new QKeySequenceEditExt, new QKeySequenceEditExt};
    if (!keys.isEmpty())
        fields.shortcut->setKeySequence(keys.first());
    // Of three keys, the first and the third fill the two fields.
    if (keys.size() >= 2)
        fields.alternate->setKeySequence(keys.last());
    // The fields have no parent until here; the table now owns them.
    m_table->setCellWidget(row, 1, fields.shortcut);
    m_table->setCellWidget(row, 2, fields.alternate);
    auto* clear = new QTableWidgetItem(tr("Clear"));
    clear->setTextAlignment(Qt::AlignCenter);
    clear->setFlags(Qt::ItemIsEnabled);
    m_table->setItem(row, 3, clear);
    for (int column : {1, 2}) {
        QKeySequenceEdit* field = column == 1 ? fields.shortcut : fields.alternate;
        connect(field, &QKeySequenceEdit::keySequenceChanged, this, &ShortcutSettings::checkTable);
        connect(field, &QKeySequenceEdit::keySequenceChanged, this,
                [this, field, column] { widenKeyColumn(field, column); });
    }
    // Inserted at the table's own index, since clearRow() and filterRows() look rows up by it.
    m_rows.insert(row, fields);
    // A row added while a filter is typed obeys it at once; an empty filter matches every path.
    m_table->setRowHidden(row, !path.contains(m_filter->text(), Qt::CaseInsensitive));
}

void ShortcutSettings::display()
{
    // The binding adds entries for the plug-ins' commands after the page was
    // built; without rows they could never be given a key here.
    if (addMissingRows(appProperty("shortcuts").toMap()))
        checkTable();
}

// Adds rows just for paths that m_map lacks, so edits in existing rows survive. Returns whether it
// added one.
bool ShortcutSettings::addMissingRows(const QVariantMap& entries)
{
    bool added = false;
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
        if (m_map.contains(entry.key()))
            continue;
        // The new row goes before the first greater path, or at the end if there is none: with
        // rows "a" and "c", "b" gets index 1.
        const auto next = std::find_if(m_rows.cbegin(), m_rows.cend(),
                                       [&entry](const Row& row) { return entry.key() < row.path; });
        insertRow(int(next - m_rows.cbegin()), entry.key(), entry.value());
        // Recorded at once, so the next call skips this path; nothing is stored until accept().
        m_map.insert(entry.key(), entry.value().toString());
        added = true;
    }
    return added;
}

// The first pass lists the path of each field under its key; the second marks fields whose key has
// two or more entries. Ctrl+O in rows "a" and "b" gives two entries, so both fields turn red and
// each tip names the other row. Whole sequences are compared, so Ctrl+K does not clash with
// Ctrl+K, Ctrl+C. Hidden rows count too. Returns whether any key is shared.
bool ShortcutSettings::checkTable()
{
    QMultiHash<QString, QString> users;
    for (const Row& row : qAsConst(m_rows)) {
        for (QKeySequenceEdit* field : {row.shortcut, row.alternate}) {
            const QKeySequence key = field->keySequence();
            if (!key.isEmpty())
                users.insert(key.toString(QKeySequence::PortableText), row.path);
        }
    }
    bool shared = false;
    for (const Row& row : qAsConst(m_rows)) {
        for (QKeySequenceEdit* field : {row.shortcut, row.alternate}) {
            const QKeySequence key = field->keySequence();
            // Newest first: the lowest row that shares the key leads.
            const QStringList paths =
                key.isEmpty() ? QStringList() : users.values(key.toString(QKeySequence::PortableText));
            // Empty fields get an empty list, so they never clash with each other. Clearing the
            // sheet and tip here also removes marks from an earlier check.
            if (paths.size() < 2) {
                mark(field, QString(), QString());
                continue;
            }
            shared = true;
            QString tip;
            for (const QString& path : paths) {
                if (path != row.path)
                    tip += path + QLatin1Char(' ');
            }
            // The tip stays empty when the key is repeated only within its own row; the field is
            // still marked.
            if (!tip.isEmpty())
                tip.prepend(tr("Used by "));
            mark(field, SharedSheet, tip);
        }
    }
    return shared;
}

void ShortcutSettings::accept()
{
    // The warning does not stop the save: duplicates are stored as entered.
    if (checkTable())
        Prompt::warning(this, tr("Duplicate Shortcuts"), tr("Keyboard shortcuts contain duplicates."));
    for (const Row& row : qAsConst(m_rows)) {
        QList<QKeySequence> keys;
        // Empty fields are left out, so a row with only its alternate set stores a single key,
        // which insertRow() puts in the first field when the page is next built.
        for (QKeySequenceEdit* field : {row.shortcut, row.alternate}) {
            if (!field->keySequence().isEmpty())
                keys << field->keySequence();
        }
        m_map.insert(row.path, QKeySequence::listToString(keys, QKeySequence::PortableText));
    }
    UserSettings settings;
    settings.write("shortcuts", m_map);
    // Comes after the write, so receivers are told once the new map is in place.
    emit shortcutUpdated();
}

void ShortcutSettings::reset()
{
    const QVariantMap defaults =
        appProperty("defaultsettings").toHash().value(QStringLiteral("shortcuts")).toMap();
    // A map that lost actions, as one stored by hand may have, gets them back.
    addMissingRows(defaults);
    for (const Row& row : qAsConst(m_rows)) {
        const QList<QKeySequence> keys = parseKeySequences(defaults.value(row.path).toString());
        // Each change checks the table, so the marks follow.
        row.shortcut->setKeySequence(keys.isEmpty() ? QKeySequence() : keys.first());
        // First and last key, as in insertRow(); a missing second key empties the field.
        row.alternate->setKeySequence(keys.size() >= 2 ? keys.last() : QKeySequence());
    }
}

void ShortcutSettings::clearRow(QTableWidgetItem* item)
{
    // Clicks on the action's name arrive here too and are ignored.
    if (item->column() != 3)
        return;
    // The reference stays valid through both clears, as the checks they trigger do not change
    // m_rows.
    const Row& row = m_rows.at(item->row());
    row.shortcut->clear();
    row.alternate->clear();
}

void ShortcutSettings::filterRows(const QString& text)
{
    // Rows are hidden, not removed, so the indexes still match m_rows and accept() writes the
    // hidden ones as well.
    for (int row = 0; row < m_rows.size(); ++row)
        m_table->setRowHidden(row, !m_rows.at(row).path.contains(text, Qt::CaseInsensitive));
}

int ShortcutSettings::keyFieldWidth(QKeySequenceEdit* field) const
{
    // The field shows its keys, or its placeholder when empty, in a line
    // edit: the text, the line edit's side margins of 2 pixels and its
    // cursor's pixel within the frame and padding the style gives it.
    field->ensurePolished();
    const auto* line = field->findChild<QLineEdit*>();
    if (!line)
        return field->sizeHint().width();
    // QLineEdit's own initStyleOption() is protected, so the option is filled by hand.
    QStyleOptionFrame option;
    option.initFrom(line);
    option.rect = line->contentsRect();
    option.lineWidth = line->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, line);
    const QRect contents = line->style()->subElementRect(QStyle::SE_LineEditContents, &option, line);
    const QString text = line->text().isEmpty() ? line->placeholderText() : line->text();
    return line->width() - contents.width() + 4 + 1 + line->fontMetrics().horizontalAdvance(text);
}

void ShortcutSettings::widenKeyColumn(QKeySequenceEdit* field, int column)
{
    // Only ever widens, so the column does not jump while keys are typed; fitColumns() can narrow
    // it again.
    const int needed = keyFieldWidth(field);
    if (needed > m_table->columnWidth(column))
        m_table->setColumnWidth(column, needed);
}

void ShortcutSettings::fitColumns()
{
    QHeaderView* header = m_table->horizontalHeader();
    for (int column : {1, 2}) {
        // Starts from the header title's width, so the column never gets narrower than its title.
        int width = header->sectionSizeHint(column);
        for (const Row& row : qAsConst(m_rows))
            width = std::max(width, keyFieldWidth(column == 1 ? row.shortcut : row.alternate));
        m_table->setColumnWidth(column, width);
    }
    m_table->resizeColumnToContents(3);
    // Last, because the widths set above decide how much room the action names have to wrap in.
    m_table->resizeRowsToContents();
}

void ShortcutSettings::showEvent(QShowEvent* event)
{
    SettingsPage::showEvent(event);
    fitColumns();
}

// A hidden page is not measured, since showEvent() fits the columns at the next showing.
void ShortcutSettings::changeEvent(QEvent* event)
{
    SettingsPage::changeEvent(event);
    // A style sheet changes the fields' padding and the items' font.
    if ((event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) && isVisible())
        fitColumns();
}
