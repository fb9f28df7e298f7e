#pragma once

#include "pluginapi/SamplingFormat.h"

#include <QCoreApplication>
#include <QDialog>

class QComboBoxExt;
class QLabel;
class QLineEditExt;
class QListWidget;
class QPushButton;

// The modal dialog behind ChannelMappingDialogs::formatDialog: sample rate, channel
// count and positions (kept in step with each other), and optionally a length
// in seconds and the mode of a format change (Resample or Reinterpret).
// Accepting refuses, with a warning, more checked positions than the
// "maxchannels" setting and, in Reinterpret mode, a change of the channel count.
// GUI thread only.
class SamplingFormatDialog : public QDialog
{
    Q_DECLARE_TR_FUNCTIONS(ChannelMapping)

public:
    // length: samples at current's rate, null hides the Length field;
    // reinterpret: the initial mode, null hides the Mode field.
    SamplingFormatDialog(const SamplingFormat& current, const qint64* length, const bool* reinterpret,
                         const QString& title, const QString& acceptText, QWidget* parent = nullptr);

    // The choice as it stands: the empty format unless the rate is above 0,
    // there is a channel and a checked position.
    SamplingFormat chosenFormat() const;
    // The Length field in samples at the chosen rate.
    qint64 chosenLength() const;
    bool isReinterpretChosen() const;

    QLineEditExt* lengthField() const { return m_length; }
    QComboBoxExt* modeBox() const { return m_mode; }
    QLineEditExt* rateField() const { return m_rate; }
    QLineEditExt* channelsField() const { return m_channels; }
    QListWidget* positionList() const { return m_positions; }
    QPushButton* acceptButton() const { return m_accept; }

    void accept() override;

    // The empty format returned for a cancelled or unusable choice.
    static SamplingFormat emptyFormat();

private:
    void checkDefaultPositions();
    void countCheckedPositions();
    int checkedCount() const;
    qint64 checkedMask() const;

    SamplingFormat m_current;
    bool m_modeShown = false;
    QLineEditExt* m_length = nullptr;
    QComboBoxExt* m_mode = nullptr;
    QLineEditExt* m_rate = nullptr;
    QLineEditExt* m_channels = nullptr;
    QListWidget* m_positions = nullptr;
    QPushButton* m_accept = nullptr;
};
