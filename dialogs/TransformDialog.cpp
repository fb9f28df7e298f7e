/*
 * Builds four numeric fields from a table and returns their values by position. The table's order
 * is the contract: row i becomes m_fields[i], and each getter reads a fixed index. Closing with OK
 * goes through accept(), which ends the pending edits first, so the getters are meant to be read
 * after it.
 */
#include "dialogs/TransformDialog.h"

#include "widgets/QLineEditExt.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The texts keep the edit manager's translation context, where they were
// translated before the dialog had a class of its own.
QString translated(const char* text)
{
    return QCoreApplication::translate("DataManager", text);
}

// One row of the dialog. The label and unit are untranslated literals; clamped applies to both
// ends of the range.
struct FieldSpec
{
    const char* label;
    double minimum;
    double maximum;
    int decimals;
    bool clamped;
    double defaultValue;
    const char* unit;
    double step;
    double fineStep;
};

// The strings are only marked for translation here and are looked up when a dialog is built, so
// the table can be constant. Reordering rows without changing the getters' indices would return
// one quantity as another. The shifts start at 0 and the scales at 100 percent, which leaves the
// material unchanged.
const FieldSpec Fields[] = {
    {QT_TRANSLATE_NOOP("DataManager", "Time Shift:"), -1.0, 1.0, 3, false, 0.0, QT_TRANSLATE_NOOP("DataManager", "s"),
     1.0, 0.1},
    {QT_TRANSLATE_NOOP("DataManager", "Frequency Shift:"), -1.0, 1.0, 1, false, 0.0,
     QT_TRANSLATE_NOOP("DataManager", "Hz"), 10.0, 1.0},
    {QT_TRANSLATE_NOOP("DataManager", "Time Scale:"), 10.0, 1000.0, 1, true, 100.0,
     QT_TRANSLATE_NOOP("DataManager", "%"), 10.0, 1.0},
    {QT_TRANSLATE_NOOP("DataManager", "Frequency Scale:"), 10.0, 1000.0, 1, true, 100.0,
     QT_TRANSLATE_NOOP("DataManager", "%"), 10.0, 1.0},
};

} // namespace

TransformDialog::TransformDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(translated("Transform"));
    auto* layout = new QVBoxLayout(this);
    // The count must match both the rows of Fields and the size of m_fields.
    for (int i = 0; i < 4; ++i) {
        const FieldSpec& row = Fields[i];
        auto* field = new QLineEditExt(this);
        // The flag is passed twice, once for each end: a scale is held within 10 to 1000, while a
        // shift may go beyond its -1 to 1.
        field->setRange(row.minimum, row.maximum, row.decimals, row.clamped, row.clamped);
        field->setDefaultValue(row.defaultValue);
        field->setLabelAndUnit(QString(), translated(row.unit), false, 0, Qt::AlignCenter);
        field->setStep(row.step, row.fineStep);
        layout->addWidget(new QLabel(translated(row.label), this));
        layout->addWidget(field);
        m_fields[i] = field;
    }
    auto* ok = new QPushButton(translated("OK"), this);
    ok->setDefault(true);
    auto* cancel = new QPushButton(translated("Cancel"), this);
    layout->addWidget(ok);
    layout->addWidget(cancel);
    // Connected to this class's accept(), so the OK button also ends the edits before the dialog
    // closes.
    connect(ok, &QPushButton::clicked, this, &TransformDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

double TransformDialog::timeShiftSeconds() const
{
    return m_fields[0]->value();
}

double TransformDialog::freqShiftHz() const
{
    return m_fields[1]->value();
}

double TransformDialog::timeScalePercent() const
{
    return m_fields[2]->value();
}

double TransformDialog::freqScalePercent() const
{
    return m_fields[3]->value();
}

void TransformDialog::accept()
{
    // The validator corrects a field only when its edit ends.
    for (QLineEditExt* field : m_fields)
        field->endEdit();
    QDialog::accept();
}
