/*
 * Turns plug-in filter texts into dialog lists and leads from a chosen text or a file name back to
 * a filter or plug-in. Pattern parsing and the suffix search both cut the text through
 * patternPart, so a description may hold brackets of its own. Plug-in lookup compares the whole
 * text, so callers must hand back an entry exactly as the list gave it. Nothing is cached: the
 * plug-ins are asked again on each call.
 */
#include "project/FileFilters.h"

#include "core/AppProperties.h"

#include "pluginapi/IFilePlugin.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

const QString FileFilters::AllSupportedFormats = QStringLiteral("All Supported Formats");

namespace {

QString patternPart(const QString& filter)
{
    // No "(" at all: lastIndexOf gives -1 and mid the whole text.
    return filter.mid(filter.lastIndexOf(QLatin1Char('('))).toLower();
}

IFilePlugin* lastOffering(const QList<IFilePlugin*>& plugins, const QString& filter, bool import)
{
    // No early exit after a hit, so that a later plug-in replaces an earlier one.
    IFilePlugin* chosen = nullptr;
    for (IFilePlugin* plugin : plugins) {
        const QStringList offered = import ? plugin->importFilters() : plugin->exportFilters();
        if (offered.contains(filter, Qt::CaseSensitive))
            chosen = plugin;
    }
    return chosen;
}

} // namespace

QStringList FileFilters::patterns(const QString& filter)
{
    // "Wave (*.WAV *.Bwf)" becomes "*.wav" and "*.bwf".
    QString part = patternPart(filter).simplified();
    part.remove(QLatin1Char('('));
    part.remove(QLatin1Char(')'));
    return part.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QStringList FileFilters::exportFilterList(const QList<IFilePlugin*>& plugins)
{
    QStringList filters;
    for (IFilePlugin* plugin : plugins)
        filters += plugin->exportFilters();
    // A text offered by two plug-ins stays in the list twice.
    std::sort(filters.begin(), filters.end());
    return filters;
}

QStringList FileFilters::importFilterList(const QList<IFilePlugin*>& plugins, bool withProjects)
{
    QStringList filters;
    for (IFilePlugin* plugin : plugins)
        filters += plugin->importFilters();
    std::sort(filters.begin(), filters.end());
    // Prepended after the sort, which would otherwise move the entry in among the plug-ins' texts.
    if (withProjects) {
        filters.prepend(QStringLiteral("%1 Project (*.%2 *.%3)")
                            .arg(QCoreApplication::applicationName(), appProperty("fileextension").toString(),
                                 appProperty("backupextension").toString()));
    }
    QString all = AllSupportedFormats + QStringLiteral(" (");
    for (const QString& filter : qAsConst(filters)) {
        for (const QString& pattern : patterns(filter))
            all += pattern + QLatin1Char(' ');
    }
    // The blank left before the ")" yields no pattern, because patterns() skips empty parts.
    all += QLatin1Char(')');
    filters.prepend(all);
    return filters;
}

QStringList FileFilters::matchingFilters(const QStringList& filters, const QString& fileName)
{
    const QString name = QFileInfo(fileName).fileName().toLower();
    QStringList matching;
    for (const QString& filter : filters) {
        if (filter.startsWith(AllSupportedFormats))
            continue;
        // The expression is anchored: "*.gz" takes "a.tar.gz" but not "a.gz.bak". A filter with
        // "*.gz *.tar.gz" is added twice for "a.tar.gz".
        for (const QString& pattern : patterns(filter)) {
            const QRegularExpression expression(QRegularExpression::wildcardToRegularExpression(pattern));
            if (expression.isValid() && expression.match(name).hasMatch())
                matching << filter;
        }
    }
    return matching;
}

IFilePlugin* FileFilters::importPlugin(const QList<IFilePlugin*>& plugins, const QString& filter)
{
    return lastOffering(plugins, filter, true);
}

IFilePlugin* FileFilters::exportPlugin(const QList<IFilePlugin*>& plugins, const QString& filter)
{
    return lastOffering(plugins, filter, false);
}

QString FileFilters::lastFilterForSuffix(const QStringList& sortedFilters, const QString& fileName)
{
    // Only the text after the last dot counts: "a.tar.gz" looks for ".gz".
    const QString wanted = QLatin1Char('.') + QFileInfo(fileName).suffix().toLower();
    QString chosen;
    for (const QString& filter : sortedFilters) {
        if (patternPart(filter).contains(wanted))
            chosen = filter;
    }
    return chosen;
}
