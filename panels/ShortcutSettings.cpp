#include "panels/ShortcutSettings.h"

#include "core/AppProperties.h"
#include "core/UserSettings.h"
#include "widgets/KeySequenceText.h"
#include "widgets/Prompt.h"
#include "widgets/QKeySequenceEditExt.h"
#include "widgets/QLineEditExt.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMultiHash>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

namespace {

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
    m_table->setHorizontalHeaderLabels({tr("Action"), tr("Shortcut"), tr("Alternate"), QString()});
    m_table->verticalHeader()->hide();
    m_table->setColumnWidth(0, 200);
    m_table->setColumnWidth(1, 100);
    m_table->setColumnWidth(2, 100);
    m_table->horizontalHeader()->setStretchLastSection(true);
    auto* resetButton = new QPushButton(tr("Reset"), this);
    resetButton->setFixedWidth(100);

    auto* layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0);
    layout->addWidget(m_filter, 0, 1);
    layout->addWidget(m_table, 1, 0, 1, 2);
    layout->addWidget(resetButton, 2, 1, Qt::AlignRight);

    int row = 0;
    for (auto entry = m_map.cbegin(); entry != m_map.cend(); ++entry)
        insertRow(row++, entry.key(), entry.value());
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

QKeySequenceEdit* ShortcutSettings::shortcutField(int row) const
{
    return m_rows.at(row).shortcut;
}

QKeySequenceEdit* ShortcutSettings::alternateField(int row) const
{
    return m_rows.at(row).alternate;
}

void ShortcutSettings::insertRow(int row, const QString& path, const QVariant& text)
{
    const QList<QKeySequence> keys = parseKeySequences(text.toString());
    m_table->insertRow(row);
    auto* action = new QTableWidgetItem(path);
    action->setFlags(Qt::NoItemFlags);
    m_table->setItem(row, 0, action);
    Row fields{path, new QKeySequenceEditExt, new QKeySequenceEditExt};
    if (!keys.isEmpty())
        fields.shortcut->setKeySequence(keys.first());
    if (keys.size() >= 2)
        fields.alternate->setKeySequence(keys.last());
    m_table->setCellWidget(row, 1, fields.shortcut);
    m_table->setCellWidget(row, 2, fields.alternate);
    auto* clear = new QTableWidgetItem(tr("Clear"));
    clear->setTextAlignment(Qt::AlignCenter);
    clear->setFlags(Qt::ItemIsEnabled);
    m_table->setItem(row, 3, clear);
    for (QKeySequenceEdit* field : {fields.shortcut, fields.alternate})
        connect(field, &QKeySequenceEdit::keySequenceChanged, this, &ShortcutSettings::checkTable);
    m_rows.insert(row, fields);
    m_table->setRowHidden(row, !path.contains(m_filter->text(), Qt::CaseInsensitive));
}

void ShortcutSettings::display()
{
    // The binding adds entries for the plug-ins' commands after the page was
    // built; without rows they could never be given a key here.
    if (addMissingRows(appProperty("shortcuts").toMap()))
        checkTable();
}

bool ShortcutSettings::addMissingRows(const QVariantMap& entries)
{
    bool added = false;
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
        if (m_map.contains(entry.key()))
            continue;
        const auto next = std::find_if(m_rows.cbegin(), m_rows.cend(),
                                       [&entry](const Row& row) { return entry.key() < row.path; });
        insertRow(int(next - m_rows.cbegin()), entry.key(), entry.value());
        m_map.insert(entry.key(), entry.value().toString());
        added = true;
    }
    return added;
}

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
            if (!tip.isEmpty())
                tip.prepend(tr("Used by "));
            mark(field, SharedSheet, tip);
        }
    }
    return shared;
}

void ShortcutSettings::accept()
{
    if (checkTable())
        Prompt::warning(this, tr("Duplicate Shortcuts"), tr("Keyboard shortcuts contain duplicates."));
    for (const Row& row : qAsConst(m_rows)) {
        QList<QKeySequence> keys;
        for (QKeySequenceEdit* field : {row.shortcut, row.alternate}) {
            if (!field->keySequence().isEmpty())
                keys << field->keySequence();
        }
        m_map.insert(row.path, QKeySequence::listToString(keys, QKeySequence::PortableText));
    }
    UserSettings settings;
    settings.write("shortcuts", m_map);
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
        row.alternate->setKeySequence(keys.size() >= 2 ? keys.last() : QKeySequence());
    }
}

void ShortcutSettings::clearRow(QTableWidgetItem* item)
{
    const Row& row = m_rows.at(item->row());
    row.shortcut->clear();
    row.alternate->clear();
}

void ShortcutSettings::filterRows(const QString& text)
{
    for (int row = 0; row < m_rows.size(); ++row)
        m_table->setRowHidden(row, !m_rows.at(row).path.contains(text, Qt::CaseInsensitive));
}
