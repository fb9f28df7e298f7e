#pragma once

#include "project/ReportOptions.h"

#include "pluginapi/MetaData.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QLineEditExt;

// "Report Options": the header fields, pre-filled from the project's RIFF
// INFO tags; the sections; for a PDF the page size and orientation, for an
// image its width (256 to 4096 pixels, the captured width to start with).
// Fixed 400 wide, title bar with system menu and close button only.
class ReportOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    ReportOptionsDialog(const MetaData& metaData, bool pdf, int pictureWidth, QWidget* parent = nullptr);

    // The choice as the dialog shows it.
    ReportOptions options() const;

    QLineEditExt* field(int index) const { return m_fields[size_t(index)]; }
    QCheckBox* headerBox() const { return m_header; }
    QCheckBox* screenshotBox() const { return m_screenshot; }
    QCheckBox* whiteBackgroundBox() const { return m_whiteBackground; }
    QCheckBox* legendBox() const { return m_legend; }
    QCheckBox* historyBox() const { return m_history; }
    QComboBox* pageSizeBox() const { return m_pageSize; }
    QComboBox* orientationBox() const { return m_orientation; }
    QLineEditExt* widthField() const { return m_width; }

private:
    std::array<QLineEditExt*, ReportOptions::FieldCount> m_fields{};
    QCheckBox* m_header = nullptr;
    QCheckBox* m_screenshot = nullptr;
    QCheckBox* m_whiteBackground = nullptr;
    QCheckBox* m_legend = nullptr;
    QCheckBox* m_history = nullptr;
    QComboBox* m_pageSize = nullptr;    // PDF only
    QComboBox* m_orientation = nullptr; // PDF only
    QLineEditExt* m_width = nullptr;    // image only
    int m_pictureWidth = 0;
};
