#pragma once

#include <QString>

#include <array>

// What a report holds, as the Report Options dialog chose it: the header
// fields (pre-filled from the project's RIFF INFO tags, used for the report
// only), the sections, the PDF page and the image width.
struct ReportOptions
{
    enum Field { Institute, Physician, PatientName, PatientId, Sex, Birthday, Height, Weight, RecordDate, Comment };
    static constexpr int FieldCount = 10;

    // The field's label ("Institute:" ...) and its RIFF INFO tag ("IINS" ...).
    static QString fieldLabel(int field);
    static QString fieldTag(int field);

    std::array<QString, FieldCount> fields;
    bool includeHeader = false;
    bool includeScreenshot = true;
    bool whiteBackground = true;
    bool includeLegend = false;
    bool includeHistory = false;
    bool letterPage = false; // PDF: Letter, else A4
    bool landscape = false;  // PDF: Landscape, else Portrait
    int imageWidth = 0;      // image: pixels, 256 to 4096
};
