#pragma once

#include "core/Convert.h"
#include "core/MarkerTable.h"
#include "core/TransformSettings.h"

#include "pluginapi/Marker.h"
#include "pluginapi/SamplingFormat.h"
#include "pluginapi/SpectralMarker.h"

#include <QDialog>

class QTableWidget;

// The table dialog in which the user edits the time markers and regions or
// the spectral markers and regions of a project: one row of text fields a
// marker, rows added, deleted, imported from and exported to a marker list
// file (MarkerTable). Nothing leaves the dialog before its owner reads the
// rows back after OK; the caller sets the rows and runs it modally.
//
// Positions and lengths are shown in the given time unit, spectral
// frequencies in Hz. A field whose text is still the one the dialog showed
// reads back as the exact value it showed, so confirming without edits gives
// back the list it was given, however coarse the unit. Other texts are read
// in the time unit (positions, lengths) or as decimal numbers (frequency,
// range); unreadable text reads as 0.
//
// File names come from Prompt::openFileName and Prompt::saveFileName; failed
// imports and exports are reported through Prompt::warning. GUI thread only.
class MarkerDialog : public QDialog
{
    Q_OBJECT

public:
    enum Kind { TimeMarkers, SpectralMarkers };

    // Copies the format and transform; the time unit is a Convert::TimeUnit.
    MarkerDialog(Kind kind, const SamplingFormat& format, const TransformSettings& transform, int timeUnit,
                 QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    QTableWidget* table() const { return m_table; }

    // Replace the rows by one row per record, in list order.
    void setMarkers(const MarkerList& markers);
    void setSpectralMarkers(const SpectralMarkerList& markers);
    // The rows read back as records, in row order. A time marker's id is its
    // row header read as an integer.
    MarkerList markers() const;
    SpectralMarkerList spectralMarkers() const;

    // The largest row-header id, counting from 0.
    int largestId() const;
    // The id of a new time marker: one more than the largest, or the
    // smallest unused positive id when the largest is the largest int.
    int nextId() const;

    // Reads a marker list file and appends its rows (ids continue after the
    // largest, spectral rows get a blank header). False with a message when
    // the file cannot be read; the table is then unchanged.
    bool importFrom(const QString& path, QString* error = nullptr);
    // Writes the rows as they stand; the old file is kept on failure.
    bool exportTo(const QString& path, QString* error = nullptr);

public slots:
    // The buttons: a new empty row; removing every row the selection touches;
    // asking for a file, then importing or exporting it.
    void addRow();
    void deleteSelectedRows();
    void importFile();
    void exportFile();

private:
    // A row read back; the entry's name is the description.
    struct Row
    {
        int id = 0;
        MarkerTable::Entry entry;
    };

    // A null entry gives empty fields.
    void appendRow(const QString& header, const MarkerTable::Entry* entry, bool importedNumbers);
    void addField(int row, int column, const QString& text, double shownValue, bool hasValue);
    Row readRow(int row) const;
    double timeAt(int row, int column) const;
    double numberAt(int row, int column) const;
    QString textAt(int row, int column) const;
    int descriptionColumn() const;

    Kind m_kind;
    SamplingFormat m_format;
    TransformSettings m_transform;
    Convert m_display; // the user's time unit
    Convert m_clock;   // clock texts of the marker list file
    QTableWidget* m_table = nullptr;
};
