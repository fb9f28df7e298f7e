/*
 * Holds the checks and repairs applied to values from project files, plus the messages that end a
 * read. The checks only answer yes or no and leave the reaction to the caller.
 */
#include "project/ProjectFileRules.h"

#include "core/ChannelMapping.h"
#include "core/LayerWalk.h"
#include "widgets/Prompt.h"

#include "pluginapi/ILayer.h"
#include "pluginapi/Rounding.h"

#include <QColor>
#include <QCoreApplication>

#include <cmath>

Q_LOGGING_CATEGORY(lcProjectFiles, "korvane.projectfiles")

namespace ProjectFileRules {

bool isUsableFormat(const SamplingFormat& format)
{
    // The finite test is needed for infinity, which would pass the comparison with 0.
    return (format.sampleType == SamplingFormat::Real || format.sampleType == SamplingFormat::Complex)
           && std::isfinite(format.sampleRate) && format.sampleRate > 0.0 && format.channels >= 1
           && format.channels <= MaxChannels;
}

bool isSamplePosition(qint64 samples)
{
    return samples >= -MaxSamplePosition && samples <= MaxSamplePosition;
}

bool samplesFromSeconds(double seconds, double rate, qint64* samples)
{
    const double value = seconds * rate;
    // The limit is tested before rounding, since converting a double too large for 64 bits is
    // undefined. 0.5 s at 44101 Hz is 22050.5 and gives 22051; on failure `samples` stays
    // untouched.
    if (!std::isfinite(value) || std::fabs(value) > double(MaxSamplePosition))
        return false;
    *samples = roundHalfAwayFromZero(value);
    return true;
}

int deepestLevel(const LayerPtr& group)
{
    int deepest = 0;
    walkBelow(group, group->children(0), [&](const LayerPtr&, const LayerPtr&, int level) {
        deepest = qMax(deepest, level);
        return true;
    });
    return deepest;
}

bool isWritableTree(const LayerPtr& project, const QString& path)
{
    const int deepest = deepestLevel(project);
    // A tree exactly 1000 levels deep is still written; 1001 is refused.
    if (deepest <= MaxLayerDepth)
        return true;
    qCWarning(lcProjectFiles).noquote() << "cannot write" << path << "- its layers are nested" << deepest
                                        << "levels deep, more than the" << MaxLayerDepth << "a project file holds";
    return false;
}

SamplingFormat withDefaultMask(SamplingFormat format)
{
    // Only a mask of 0 is replaced; any other is kept, even if it does not fit the channel count.
    if (format.channelsMask == 0)
        format.channelsMask = ChannelMapping::defaultMask(format.channelsType, format.channels);
    return format;
}

bool isPlainFileName(const QString& name)
{
    // Dots are refused only as the whole name, so "a..b" passes.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && name != QLatin1String(".") && name != QLatin1String("..");
}

QRgb opaqueColor(quint32 value)
{
    // 0x00336699 becomes 0xFF336699.
    return QRgb(value | 0xFF000000u);
}

ProjectRead readEnding(bool damagedOrLost, bool* partlyRead, QWidget* parent)
{
    // A complete read leaves `partlyRead` as it was, so the caller must initialise it. On damage
    // it is set before the message appears.
    if (!damagedOrLost)
        return ProjectRead::Complete;
    *partlyRead = true;
    Prompt::warning(parent, QCoreApplication::translate("ProjectTabs", "Damaged File"),
                    QCoreApplication::translate("ProjectTabs", "Part of the project could not be read."));
    return ProjectRead::Partial;
}

void warnSessionCopy(QWidget* parent, const QString& error)
{
    Prompt::critical(parent, QStringLiteral("Error Opening Project"),
                     QStringLiteral("The samples could not be copied into the session folder: ") + error);
}

} // namespace ProjectFileRules
