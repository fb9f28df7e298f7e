#include "project/ProjectFileRules.h"

#include "widgets/Prompt.h"

#include "pluginapi/Rounding.h"

#include <QColor>
#include <QCoreApplication>

#include <cmath>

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
