/*
 * Looks up the label and the tag of a header field in one table; an index outside 0 to 9 gives an
 * empty string.
 */
#include "project/ReportOptions.h"

#include <QCoreApplication>

namespace {

struct FieldText
{
    const char* label;
    const char* tag;
};

// Indexed by ReportOptions::Field, so the order must follow that enum. The labels are only marked
// for translation here; fieldLabel translates them at each call, in the same "ProjectTabs"
// context.
const FieldText Fields[ReportOptions::FieldCount] = {
    {QT_TRANSLATE_NOOP("ProjectTabs", "Institute:"), "IINS"},
    {QT_TRANSLATE_NOOP("ProjectTabs", "Physician:"), "IPHS"},
    {QT_TRANSLATE_NOOP("ProjectTabs", "Patient Name:"), "IPNM"},
    {QT_TRANSLATE_NOOP("ProjectTabs", "Patient ID:"), "IPID"},
    {QT_TRANSLATE_NOOP("ProjectTabs", "Sex:"), "IPGD"},
    {QT_TRANSLATE_NOOP("ProjectTabs", "Birthday:"), "IPBD"},
    {QT_TRANSLATE_NOOP("ProjectTabs", "Height (cm):"), "IPHT"},
    {QT_TRANSLATE_NOOP("ProjectTabs", "Weight (kg):"), "IPWT"},
    {QT_TRANSLATE_NOOP("ProjectTabs", "Record Date:"), "ICRD"},
    {QT_TRANSLATE_NOOP("ProjectTabs", "Comment:"), "ICMT"},
};

} // namespace

QString ReportOptions::fieldLabel(int field)
{
    return field >= 0 && field < FieldCount ? QCoreApplication::translate("ProjectTabs", Fields[field].label)
                                             : QString();
}

QString ReportOptions::fieldTag(int field)
{
    return field >= 0 && field < FieldCount ? QString::fromLatin1(Fields[field].tag) : QString();
}
