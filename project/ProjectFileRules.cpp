#include "project/ProjectFileRules.h"

#include "core/ChannelMapping.h"
#include "widgets/Prompt.h"

#include "pluginapi/ILayer.h"
#include "pluginapi/Rounding.h"

#include <QColor>
#include <QCoreApplication>

#include <cmath>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcProjectFiles, "korvane.projectfiles")

namespace ProjectFileRules {

bool isUsableFormat(const SamplingFormat& format)
{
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
    if (!std::isfinite(value) || std::fabs(value) > double(MaxSamplePosition))
        return false;
    *samples = roundHalfAwayFromZero(value);
    return true;
}

int deepestLevel(const LayerPtr& group)
{
    // The lists being walked and the next index in each: as deep as the
    // tree, so kept in memory rather than on the stack.
    std::vector<std::pair<QList<LayerPtr>, int>> walking{{group->children(0), 0}};
    int deepest = 0;
    while (!walking.empty()) {
        auto& [nodes, next] = walking.back();
        if (next == nodes.size()) {
            walking.pop_back();
            continue;
        }
        const LayerPtr node = nodes.at(next++);
        deepest = qMax(deepest, int(walking.size()));
        if (node->isGroup())
            walking.emplace_back(node->children(0), 0);
    }
    return deepest;
}

bool isWritableTree(const LayerPtr& project, const QString& path)
{
    const int deepest = deepestLevel(project);
    if (deepest <= MaxLayerDepth)
        return true;
    qCWarning(lcProjectFiles).noquote() << "cannot write" << path << "- its layers are nested" << deepest
                                        << "levels deep, more than the" << MaxLayerDepth << "a project file holds";
    return false;
}

SamplingFormat withDefaultMask(SamplingFormat format)
{
    if (format.channelsMask == 0)
        format.channelsMask = ChannelMapping::defaultMask(format.channelsType, format.channels);
    return format;
}

bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && name != QLatin1String(".") && name != QLatin1String("..");
}

QRgb opaqueColor(quint32 value)
{
    return QRgb(value | 0xFF000000u);
}

void warnDamaged(QWidget* parent)
{
    Prompt::warning(parent, QCoreApplication::translate("ProjectTabs", "Damaged File"),
                    QCoreApplication::translate("ProjectTabs", "Part of the project could not be read."));
}

void warnSessionCopy(QWidget* parent, const QString& error)
{
    Prompt::critical(parent, QStringLiteral("Error Opening Project"),
                     QStringLiteral("The samples could not be copied into the session folder: ") + error);
}

} // namespace ProjectFileRules
