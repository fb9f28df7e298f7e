#pragma once

#include <QDialog>

class QLineEditExt;

// The numeric transform's question, titled "Transform": a time shift in
// seconds and a frequency shift in Hz (neither clamped), a time and a
// frequency scale in percent (10 to 1000, clamped), each with a label and
// its unit, then "OK" (the default) and "Cancel". Accepting ends the edits,
// so a value still being typed is corrected before it is read. GUI thread
// only; the caller runs it modally and reads the values after OK.
class TransformDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TransformDialog(QWidget* parent = nullptr);

    double timeShiftSeconds() const;
    double freqShiftHz() const;
    double timeScalePercent() const;
    double freqScalePercent() const;

public slots:
    void accept() override;

private:
    QLineEditExt* m_fields[4];
};
