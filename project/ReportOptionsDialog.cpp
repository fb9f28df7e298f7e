/*
 * Lays out the report choices in one grid and reads them back from the widgets. The constructor's
 * pdf flag decides whether row 14 gets the page boxes or the width field; the pointers of the
 * other kind stay null, and options() tests them before use. Nothing is stored on accept:
 * options() reads the widgets when called, so the caller has to check the dialog's result itself.
 */
#include "project/ReportOptionsDialog.h"

#include "widgets/QLineEditExt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// Label and field cells of each header field: (row, column), the comment
// two columns wide.
struct FieldCell
{
    int row;
    int column;
};
// Indexed by ReportOptions::Field. Each entry is the label's cell and the input goes one row
// below, hence the even rows; the last inputs sit in row 9 and the check boxes start at row 10.
const FieldCell FieldCells[ReportOptions::FieldCount] = {{0, 0}, {0, 1}, {2, 0}, {2, 1}, {4, 0},
                                                         {4, 1}, {6, 0}, {6, 1}, {8, 0}, {8, 1}};

} // namespace

ReportOptionsDialog::ReportOptionsDialog(const MetaData& metaData, bool pdf, int pictureWidth, QWidget* parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_pictureWidth(pictureWidth)
{
    setWindowTitle(tr("Report Options"));
    setFixedWidth(400);
    auto* grid = new QGridLayout(this);

    for (int i = 0; i < ReportOptions::FieldCount; ++i) {
        const FieldCell cell = FieldCells[i];
        const int span = i == ReportOptions::Comment ? 2 : 1;
        grid->addWidget(new QLabel(ReportOptions::fieldLabel(i), this), cell.row, cell.column, 1, span);
        // The table's tag is the key into the metadata, so a field and its starting text stay
        // paired through the same index.
        m_fields[size_t(i)] = new QLineEditExt(metaData.value(ReportOptions::fieldTag(i)), this);
        grid->addWidget(m_fields[size_t(i)], cell.row + 1, cell.column, 1, span);
    }

    const auto checkBox = [this, grid](const char* text, bool checked, int row, int column) {
        auto* box = new QCheckBox(ReportOptionsDialog::tr(text), this);
        box->setChecked(checked);
        grid->addWidget(box, row, column);
        return box;
    };
    // These starting states equal the defaults in ReportOptions; change both together.
    m_header = checkBox("Include Header", false, 10, 0);
    m_screenshot = checkBox("Include Screenshot", true, 11, 0);
    m_whiteBackground = checkBox("White Background", true, 11, 1);
    m_legend = checkBox("Include Legend", false, 12, 0);
    m_history = checkBox("Include History", false, 13, 0);

    if (pdf) {
        m_pageSize = new QComboBox(this);
        // options() tells the choices apart by position, not text: index 1 must remain Letter here
        // and Landscape below.
        m_pageSize->addItems({tr("A4"), tr("Letter")});
        grid->addWidget(m_pageSize, 14, 0);
        m_orientation = new QComboBox(this);
        m_orientation->addItems({tr("Portrait"), tr("Landscape")});
        grid->addWidget(m_orientation, 14, 1);
    } else {
        grid->addWidget(new QLabel(tr("Width (px):"), this), 14, 0);
        m_width = new QLineEditExt(this);
        m_width->setRange(256, 4096, 0, true, true);
        m_width->setStep(1);
        m_width->setValue(pictureWidth);
        grid->addWidget(m_width, 14, 1);
    }

    auto* ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    grid->addWidget(ok, 15, 0);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    grid->addWidget(cancel, 15, 1);
}

// Without a width field the captured width is used, held to 256 to 4096: a capture 5000 wide gives
// 4096, one 200 wide gives 256.
ReportOptions ReportOptionsDialog::options() const
{
    ReportOptions options;
    for (int i = 0; i < ReportOptions::FieldCount; ++i)
        options.fields[size_t(i)] = m_fields[size_t(i)]->text();
    options.includeHeader = m_header->isChecked();
    options.includeScreenshot = m_screenshot->isChecked();
    options.whiteBackground = m_whiteBackground->isChecked();
    options.includeLegend = m_legend->isChecked();
    options.includeHistory = m_history->isChecked();
    // The null test makes an image report come out as A4 and Portrait, the defaults.
    options.letterPage = m_pageSize && m_pageSize->currentIndex() == 1;
    options.landscape = m_orientation && m_orientation->currentIndex() == 1;
    // A PDF shows no width field: the field's starting value stands.
    options.imageWidth = m_width ? m_width->intValue() : qBound(256, m_pictureWidth, 4096);
    return options;
}
