/*
 * Shows markers as a table of line edits and reads them back from those same widgets; the table is
 * the only place the rows are kept. Marker lists and imported files are turned into MarkerTable
 * entries that pass through appendRow and addField, while the getters and the export come back
 * through readRow. m_display converts between samples and the cells' texts, m_clock serves the
 * file. The kind given to the constructor fixes the columns, so the setter and getter used must be
 * those of that kind.
 */
#include "dialogs/MarkerDialog.h"

#include "core/MarkerIds.h"
#include "widgets/Prompt.h"
#include "widgets/QLineEditExt.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTableWidgetSelectionRange>

#include <algorithm>
#include <limits>

namespace {

// A field remembers the text it was given and the exact value behind it.
const char* const ShownText = "shownText";
const char* const ShownValue = "shownValue";

// FrequencyColumn and RangeColumn hold only for spectral tables; in a time table column 2 is the
// description. That is why the description has no constant here and is found through
// descriptionColumn.
enum Column { PositionColumn = 0, LengthColumn = 1, FrequencyColumn = 2, RangeColumn = 3 };

// The context has to be the one named in the QT_TRANSLATE_NOOP marks, or the lookup finds no
// translation and returns the source text.
QString translated(const char* text)
{
    return QCoreApplication::translate("DataManager", text);
}

// Holds untranslated source texts. They are translated when a dialog is built, so the static
// tables do not tie the texts to the language in use when they were first needed.
struct KindTexts
{
    const char* title;
    QSize size;
    QList<const char*> columns;
    const char* add;
    const char* remove;
    const char* importCaption;
    const char* exportCaption;
};

// Both tables are static, so the returned reference stays valid after the call. The order of the
// columns must agree with Column and descriptionColumn, which address the cells by number.
const KindTexts& textsOf(MarkerDialog::Kind kind)
{
    static const KindTexts time{QT_TRANSLATE_NOOP("DataManager", "Time Markers and Regions"),
                                QSize(500, 600),
                                {QT_TRANSLATE_NOOP("DataManager", "Position"),
                                 QT_TRANSLATE_NOOP("DataManager", "Length"),
                                 QT_TRANSLATE_NOOP("DataManager", "Description")},
                                QT_TRANSLATE_NOOP("DataManager", "Add Time Marker"),
                                QT_TRANSLATE_NOOP("DataManager", "Delete Time Markers"),
                                QT_TRANSLATE_NOOP("DataManager", "Import Markers"),
                                QT_TRANSLATE_NOOP("DataManager", "Export Markers")};
    static const KindTexts spectral{QT_TRANSLATE_NOOP("DataManager", "Spectral Markers and Regions"),
                                    QSize(700, 600),
                                    {QT_TRANSLATE_NOOP("DataManager", "Position"),
                                     QT_TRANSLATE_NOOP("DataManager", "Length"),
                                     QT_TRANSLATE_NOOP("DataManager", "Frequency"),
                                     QT_TRANSLATE_NOOP("DataManager", "Range"),
                                     QT_TRANSLATE_NOOP("DataManager", "Description")},
                                    QT_TRANSLATE_NOOP("DataManager", "Add Spectral Marker"),
                                    QT_TRANSLATE_NOOP("DataManager", "Delete Spectral Markers"),
                                    QT_TRANSLATE_NOOP("DataManager", "Import Spectral Markers"),
                                    QT_TRANSLATE_NOOP("DataManager", "Export Spectral Markers")};
    return kind == MarkerDialog::SpectralMarkers ? spectral : time;
}

// The width a line edit needs to show `text` whole: its text, the edit's
// own margins of 2 pixels a side and the cursor, in the frame and padding
// its style gives it.
int fieldWidthFor(QLineEdit& field, const QString& text)
{
    // A field that has not been shown yet may not have its style sheet's font and padding;
    // polishing applies them before anything is measured.
    field.ensurePolished();
    QStyleOptionFrame option;
    option.initFrom(&field);
    // initFrom fills in only the general widget state, so the frame members are set by hand for
    // the style to add the right frame.
    option.lineWidth = field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QMargins margins = field.textMargins();
    const QFontMetrics metrics = field.fontMetrics();
    // A text 60 pixels wide in a field without text margins asks for 60 + 4 + 1 = 65 pixels, to
    // which the style then adds frame and padding.
    const QSize contents(metrics.horizontalAdvance(text) + 4 + 1 + margins.left() + margins.right(),
                         metrics.height());
    return field.style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, &field).width();
}

// Puts each cell's field over the whole cell (the grid line aside), so a
// column as wide as its widest field shows every value whole, whatever
// padding the style sheet gives items.
class WholeCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The view also calls this for widgets placed with setCellWidget, not just for editors a
    // delegate creates. The inherited version would fit them to the item's text area, which is
    // smaller than the cell.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        editor->setGeometry(option.rect);
    }
};

QString fileFilter()
{
    return QStringLiteral("TXT/CSV (*.csv)");
}

} // namespace

// The converters are given the addresses of the dialog's own copies, so they do not depend on how
// long the caller's format and transform live. This needs m_format and m_transform to stay
// declared ahead of m_display and m_clock, as members are initialised in the order of their
// declaration.
MarkerDialog::MarkerDialog(Kind kind, const SamplingFormat& format, const TransformSettings& transform,
                           int timeUnit, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_kind(kind),
      m_format(format),
      m_transform(transform),
      m_display(&m_format, &m_transform, timeUnit, Convert::PowerNormalized, Convert::FreqHertz,
                Convert::ScaleLinear, Convert::FilteringLinear),
      m_clock(&m_format, &m_transform, Convert::TimeDecimal, Convert::PowerNormalized, Convert::FreqHertz,
              Convert::ScaleLinear, Convert::FilteringLinear)
{
    const KindTexts& texts = textsOf(kind);
    setWindowTitle(translated(texts.title));
    setFixedSize(texts.size);

    m_table = new QTableWidget(0, texts.columns.size(), this);
    QStringList titles;
    for (const char* column : texts.columns)
        titles << translated(column);
    m_table->setHorizontalHeaderLabels(titles);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // The order of the rows is the order of the lists read back, so the table must not rearrange
    // them.
    m_table->setSortingEnabled(false);
    // The view does not take ownership of a delegate; the table is made its parent so that it is
    // deleted along with it.
    m_table->setItemDelegate(new WholeCellDelegate(m_table));

    auto* add = new QPushButton(translated(texts.add), this);
    auto* remove = new QPushButton(translated(texts.remove), this);
    auto* importButton = new QPushButton(translated(QT_TRANSLATE_NOOP("DataManager", "Import...")), this);
    auto* exportButton = new QPushButton(translated(QT_TRANSLATE_NOOP("DataManager", "Export...")), this);
    auto* ok = new QPushButton(translated(QT_TRANSLATE_NOOP("DataManager", "OK")), this);
    auto* cancel = new QPushButton(translated(QT_TRANSLATE_NOOP("DataManager", "Cancel")), this);
    ok->setDefault(true);
    add->setObjectName(QStringLiteral("add"));
    remove->setObjectName(QStringLiteral("delete"));
    importButton->setObjectName(QStringLiteral("import"));
    exportButton->setObjectName(QStringLiteral("export"));
    ok->setObjectName(QStringLiteral("ok"));
    cancel->setObjectName(QStringLiteral("cancel"));

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_table, 0, 0, 1, 2);
    layout->addWidget(add, 1, 0);
    layout->addWidget(remove, 1, 1);
    layout->addWidget(importButton, 2, 0);
    layout->addWidget(exportButton, 2, 1);
    layout->addWidget(ok, 3, 0);
    layout->addWidget(cancel, 3, 1);

    connect(add, &QPushButton::clicked, this, &MarkerDialog::addRow);
    connect(remove, &QPushButton::clicked, this, &MarkerDialog::deleteSelectedRows);
    connect(importButton, &QPushButton::clicked, this, &MarkerDialog::importFile);
    connect(exportButton, &QPushButton::clicked, this, &MarkerDialog::exportFile);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int MarkerDialog::descriptionColumn() const
{
    return m_kind == SpectralMarkers ? 4 : 2;
}

// ---------------------------------------------------------------------------
// Rows

void MarkerDialog::addField(int row, int column, const QString& text, double shownValue, bool hasValue)
{
    auto* field = new QLineEditExt(text, this);
    // Fields without a value, such as descriptions and the cells of a new row, get no properties.
    // timeAt and numberAt tell them apart by that and parse their text.
    if (hasValue) {
        field->setProperty(ShownText, text);
        field->setProperty(ShownValue, shownValue);
    }
    // From here the table owns the field. The width is measured only afterwards, when the field
    // has its place in the table and inherits the font and style it will be drawn with.
    m_table->setCellWidget(row, column, field);
    // A value column is as wide as its widest value needs, so no time
    // loses a digit to the field's frame and padding.
    if (hasValue && column != descriptionColumn()) {
        // The extra pixel is for the grid line, which the view takes out of the cell's width.
        const int needed = fieldWidthFor(*field, text) + (m_table->showGrid() ? 1 : 0);
        // Columns are only ever widened here, so a shorter value added later cannot cut off a
        // longer one above it.
        if (m_table->columnWidth(column) < needed)
            m_table->setColumnWidth(column, needed);
    }
}

void MarkerDialog::appendRow(const QString& header, const MarkerTable::Entry* entry, bool importedNumbers)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    // The header text is where a time marker's id is kept; readRow, largestId and nextId parse it
    // from there.
    m_table->setVerticalHeaderItem(row, new QTableWidgetItem(header));
    if (!entry) {
        for (int column = 0; column < m_table->columnCount(); ++column)
            addField(row, column, QString(), 0.0, false);
        return;
    }
    addField(row, PositionColumn, m_display.timeText(entry->start), entry->start, true);
    addField(row, LengthColumn, m_display.timeText(entry->duration), entry->duration, true);
    if (m_kind == SpectralMarkers) {
        // Imported frequencies and ranges are shown in the number format of the file, others as
        // m_display writes them. This affects only the visible text, since the exact value is
        // stored beside it either way.
        const auto number = [&](double value) {
            return importedNumbers ? MarkerTable::formatNumber(value) : m_display.freqText(value);
        };
        addField(row, FrequencyColumn, number(entry->freq), entry->freq, true);
        addField(row, RangeColumn, number(entry->range), entry->range, true);
    }
    addField(row, descriptionColumn(), entry->name, 0.0, false);
}

void MarkerDialog::setMarkers(const MarkerList& markers)
{
    m_table->setRowCount(0);
    for (const Marker& marker : markers) {
        MarkerTable::Entry entry;
        entry.name = marker.description;
        // A double holds whole numbers exactly up to 2^53, so sample positions up to that size
        // come back unchanged from the trip through the entry.
        entry.start = double(marker.position);
        entry.duration = double(marker.length);
        appendRow(QString::number(marker.id), &entry, false);
    }
}

void MarkerDialog::setSpectralMarkers(const SpectralMarkerList& markers)
{
    m_table->setRowCount(0);
    for (const SpectralMarker& marker : markers) {
        // Width and height of a spectral marker travel as the entry's duration and range;
        // spectralMarkers applies the same mapping in reverse.
        MarkerTable::Entry entry;
        entry.name = marker.description;
        entry.start = marker.time;
        entry.duration = marker.width;
        entry.freq = marker.freq;
        entry.range = marker.height;
        // Spectral markers have no id. The blank header reads as 0 wherever ids are parsed.
        appendRow(QStringLiteral(" "), &entry, false);
    }
}

QString MarkerDialog::textAt(int row, int column) const
{
    const auto* field = qobject_cast<const QLineEdit*>(m_table->cellWidget(row, column));
    // A cell without a line edit reads as empty text.
    return field ? field->text() : QString();
}

double MarkerDialog::timeAt(int row, int column) const
{
    const QWidget* field = m_table->cellWidget(row, column);
    const QString text = textAt(row, column);
    // The text is compared, not an edited flag, so typing the original text again also restores
    // the exact value. If a coarse unit showed sample 44123 as 1.0, the untouched field would
    // still give 44123 and not whatever 1.0 converts to. The isValid test is needed because a
    // field without properties has an empty ShownText, which would match an empty field.
    if (field && field->property(ShownValue).isValid() && text == field->property(ShownText).toString())
        return field->property(ShownValue).toDouble();
    return double(m_display.timeFromText(text).value_or(0));
}

double MarkerDialog::numberAt(int row, int column) const
{
    const QWidget* field = m_table->cellWidget(row, column);
    const QString text = textAt(row, column);
    // Same rule as in timeAt, but a changed text goes to the number reader of the marker file,
    // whichever formatter produced the text first shown.
    if (field && field->property(ShownValue).isValid() && text == field->property(ShownText).toString())
        return field->property(ShownValue).toDouble();
    return MarkerTable::readNumber(text);
}

MarkerDialog::Row MarkerDialog::readRow(int row) const
{
    Row read;
    const QTableWidgetItem* header = m_table->verticalHeaderItem(row);
    // toInt gives 0 for a header that is not a number. For time markers the frequency and range of
    // the entry keep their defaults.
    read.id = header ? header->text().toInt() : 0;
    read.entry.start = timeAt(row, PositionColumn);
    read.entry.duration = timeAt(row, LengthColumn);
    if (m_kind == SpectralMarkers) {
        read.entry.freq = numberAt(row, FrequencyColumn);
        read.entry.range = numberAt(row, RangeColumn);
    }
    read.entry.name = textAt(row, descriptionColumn());
    return read;
}

MarkerList MarkerDialog::markers() const
{
    MarkerList list;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const Row read = readRow(row);
        Marker marker;
        marker.id = read.id;
        // Whole samples: a kept value is one already; a typed one was rounded.
        marker.position = qint64(read.entry.start);
        marker.length = qint64(read.entry.duration);
        marker.description = read.entry.name;
        list.append(marker);
    }
    return list;
}

SpectralMarkerList MarkerDialog::spectralMarkers() const
{
    SpectralMarkerList list;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        // The id that readRow returns is left out, as it means nothing for spectral rows.
        const Row read = readRow(row);
        SpectralMarker marker;
        marker.time = read.entry.start;
        marker.width = read.entry.duration;
        marker.freq = read.entry.freq;
        marker.height = read.entry.range;
        marker.description = read.entry.name;
        list.append(marker);
    }
    return list;
}

int MarkerDialog::largestId() const
{
    // Starting from 0 means that an empty table, blank headers and negative ids all give 0, so the
    // first imported time marker gets id 1.
    int largest = 0;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (const QTableWidgetItem* header = m_table->verticalHeaderItem(row))
            largest = std::max(largest, header->text().toInt());
    }
    return largest;
}

int MarkerDialog::nextId() const
{
    // The ids are read from the headers on each call, so rows appended or deleted just before are
    // taken into account. With ids 1, 2 and 7 the next one is 8.
    QList<int> ids;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (const QTableWidgetItem* header = m_table->verticalHeaderItem(row))
            ids.append(header->text().toInt());
    }
    return nextMarkerId(ids);
}

// ---------------------------------------------------------------------------
// Buttons

void MarkerDialog::addRow()
{
    if (m_kind == TimeMarkers)
        appendRow(QString::number(nextId()), nullptr, false);
    else
        appendRow(QStringLiteral(" "), nullptr, false);
}

void MarkerDialog::deleteSelectedRows()
{
    // Removing rows changes the selection and shifts the rows below, so the ranges are fetched
    // again after each one is dealt with. The loop ends because removed rows leave the selection.
    for (;;) {
        const QList<QTableWidgetSelectionRange> ranges = m_table->selectedRanges();
        if (ranges.isEmpty())
            break;
        const QTableWidgetSelectionRange& first = ranges.first();
        // Going from the bottom up keeps the remaining row numbers valid: for rows 2 to 4 it
        // removes 4, 3, then 2. The range is part of a local copy and does not change meanwhile.
        for (int row = first.bottomRow(); row >= first.topRow(); --row)
            m_table->removeRow(row);
    }
}

bool MarkerDialog::importFrom(const QString& path, QString* error)
{
    // The headers are scanned once and ids counted up from there: with ids 1 and 5 in the table,
    // three imported markers get 6, 7 and 8.
    int id = largestId();
    bool full = id == std::numeric_limits<int>::max();
    QList<MarkerTable::Entry> entries;
    // Reading finishes before the first row is appended, which is what keeps a failed import from
    // leaving part of a file in the table.
    if (!MarkerTable::read(path, m_clock, &entries, error))
        return false;
    for (const MarkerTable::Entry& entry : qAsConst(entries)) {
        // Once the largest int is taken, new ids fill the gaps below it.
        if (m_kind == TimeMarkers)
            id = id < std::numeric_limits<int>::max() && !full ? id + 1 : nextId();
        // This flag has to stay set. After nextId has filled a gap, id is a small number again,
        // and id + 1 might belong to another row.
        full = full || id == std::numeric_limits<int>::max();
        const QString header = m_kind == TimeMarkers ? QString::number(id) : QStringLiteral(" ");
        // The row must be in the table before the next pass, because nextId finds used ids by
        // looking at the headers.
        appendRow(header, &entry, true);
    }
    return true;
}

bool MarkerDialog::exportTo(const QString& path, QString* error)
{
    QList<MarkerTable::Entry> entries;
    // Going through readRow means unedited cells are exported from their exact values and not from
    // the rounded texts. Ids are not passed on; importFrom assigns new ones.
    for (int row = 0; row < m_table->rowCount(); ++row)
        entries.append(readRow(row).entry);
    return MarkerTable::write(path, entries, m_kind == SpectralMarkers, m_clock, error);
}

void MarkerDialog::importFile()
{
    const QString caption = translated(textsOf(m_kind).importCaption);
    const QString path = Prompt::openFileName(parentWidget(), caption, QString(), fileFilter());
    // With no path there is nothing to import, and the user gets no message.
    if (path.isEmpty())
        return;
    QString error;
    if (!importFrom(path, &error))
        Prompt::warning(this, caption, error);
}

void MarkerDialog::exportFile()
{
    const QString caption = translated(textsOf(m_kind).exportCaption);
    const QString path = Prompt::saveFileName(parentWidget(), caption, QString(), fileFilter());
    if (path.isEmpty())
        return;
    QString error;
    // The rows stay in the dialog when writing fails, so the user can try another file after the
    // warning.
    if (!exportTo(path, &error))
        Prompt::warning(this, caption, error);
}
