#pragma once

#include "pluginapi/Matrix.h"
#include "pluginapi/SamplingFormat.h"

#include <QCoreApplication>
#include <QDialog>
#include <QList>

class QLineEditExt;
class QPushButton;
class QTabWidget;

// The modal dialog behind ChannelMappingDialogs::remixDialog: one tab per output
// channel, and on it, per input channel, the weight as a percentage (0 to 100)
// and a phase button that makes it negative. GUI thread only.
class ChannelRemixerDialog : public QDialog
{
    Q_DECLARE_TR_FUNCTIONS(ChannelMapping)

public:
    // initial seeds the weights when it has input's and output's channel counts.
    ChannelRemixerDialog(const SamplingFormat& input, const SamplingFormat& output, Matrix initial,
                         QWidget* parent = nullptr);

    // The weights as edited (input.channels inputs, output.channels outputs).
    const Matrix& matrix() const { return m_matrix; }

    QTabWidget* tabs() const { return m_tabs; }
    QPushButton* phaseButton(int input, int output) const;
    QLineEditExt* percentField(int input, int output) const;

private:
    void updateWeight(int input, int output);

    Matrix m_matrix;
    QTabWidget* m_tabs = nullptr;
    QList<QPushButton*> m_phaseButtons;  // output by output, as the weights
    QList<QLineEditExt*> m_percentFields;
};
