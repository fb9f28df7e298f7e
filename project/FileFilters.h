#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class IFilePlugin;

// The filter texts of the open, import and export dialogs, built from the
// file plug-ins' own lists, and the matching of file names against them.
//
// A filter text reads "Description (*.ext1 *.ext2)": only the part from its
// last "(" on is ever parsed, and whole texts are compared exactly. Plug-in
// lists are in load order; where several plug-ins offer the same text, the
// last one serves it. GUI thread only (plug-ins are called).
class FileFilters
{
public:
    // The first entry of an import list: every pattern of the entries after it.
    static const QString AllSupportedFormats; // "All Supported Formats"

    // The filter's wildcard patterns: its text from the last "(" on, in
    // lower case, simplified, without "(" and ")", split at blanks.
    static QStringList patterns(const QString& filter);

    // Every plug-in's export filters, sorted case-sensitively.
    static QStringList exportFilterList(const QList<IFilePlugin*>& plugins);
    // "All Supported Formats (...)", then, with projects, the program's own
    // "<name> Project (*.<fileextension> *.<backupextension>)", then every
    // plug-in's import filters sorted case-sensitively.
    static QStringList importFilterList(const QList<IFilePlugin*>& plugins, bool withProjects);
    // The filters (all but the all-formats entry) that may read the file:
    // its lower-case name, without folder, is matched against each pattern
    // as a case-sensitive wildcard expression over the whole name; a filter
    // comes once per pattern that matches, in filter order.
    static QStringList matchingFilters(const QStringList& filters, const QString& fileName);

    // The last plug-in whose import (export) filters hold exactly `filter`;
    // null when none does.
    static IFilePlugin* importPlugin(const QList<IFilePlugin*>& plugins, const QString& filter);
    static IFilePlugin* exportPlugin(const QList<IFilePlugin*>& plugins, const QString& filter);

    // Of `sortedFilters`, the last whose lower-case text from its last "(" on
    // contains "." + the lower-case suffix of `fileName` (a plain substring
    // test; no suffix looks for "." alone). Empty when none does.
    static QString lastFilterForSuffix(const QStringList& sortedFilters, const QString& fileName);

private:
    FileFilters() = delete;
};
