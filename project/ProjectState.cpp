/*
 * Sets up a project's state from the stored settings and keeps its parts in step when the sampling
 * format changes. The layer tree, format, channels mode and transform each depend on the format,
 * so they are changed together here. convertFormat() resamples the layers and rescales everything
 * measured in samples, while setFormat() only swaps the format and leaves markers, view and
 * transport position alone.
 */
#include "project/ProjectState.h"

#include "core/AppProperties.h"
#include "core/Convert.h"
#include "core/SettingsBounds.h"
#include "core/SettingWords.h"
#include "display/Colormap.h"

#include "pluginapi/ILayer.h"

#include <climits>
#include <cmath>

namespace {

// The shipped transform: 2048 samples, zero padding 2, four frames per
// padding step.
constexpr int ShippedTransformSize = 2048;
constexpr int ShippedOverlap = 2;
constexpr int ShippedOverlapRatio = 4;

// A stored setting that must be a positive integer; anything else (text, 0,
// a negative or fractional number) gives the shipped value.
int positiveSetting(const char* name, int shipped)
{
    bool ok = false;
    // Read through text on purpose: a stored 2.5 would turn into 3 if the variant itself were
    // converted, while the text "2.5" fails and gives the shipped value.
    const int value = appProperty(name).toString().toInt(&ok);
    return ok && value > 0 ? value : shipped;
}

QString textSetting(const char* name)
{
    return appProperty(name).toString();
}

bool boolSetting(const char* name)
{
    return appProperty(name).toBool();
}

float boundedSetting(const char* name)
{
    return float(SettingsBounds::number(name));
}

Transform defaultTransform(int sampleType)
{
    const int window = int(windowTypeFromName(textSetting("defaultwindow")));
    const int size = positiveSetting("defaulttransformsize", ShippedTransformSize);
    const int overlap = positiveSetting("defaultoverlap", ShippedOverlap);
    const int ratio = positiveSetting("timeoverlapratio", ShippedOverlapRatio);
    // Two positive ints multiplied in 64 bits cannot overflow. The shipped values give 4 * 2 = 8
    // frames; a product above INT_MAX is caught below before the cast to int could cut it.
    const qint64 frames = qint64(ratio) * overlap;
    Transform transform;
    // A transform the program refuses (too long, overflowing) would leave
    // the project with none at all.
    if (frames > INT_MAX || !transform.setup(sampleType, window, size, int(frames), overlap) || !transform.hasPlan())
        transform.setup(sampleType, window, ShippedTransformSize, ShippedOverlapRatio * ShippedOverlap, ShippedOverlap);
    return transform;
}

} // namespace

ProjectState::ProjectState(quint32 projectNumber)
    : filePath(QStringLiteral("Untitled-") + QString::number(projectNumber)),
      number(projectNumber),
      layerRoot(SamplingFormat())
{
    // The sample type has to be known before defaultTransform() is called with it.
    format.sampleType = sampleTypeFromWord(textSetting("sampletype"));
    format.channelsType = channelsTypeFromString(textSetting("channelstype"));
    // No channel count is known yet; setFormat() and convertFormat() build the mode again with the
    // real one.
    channelsMode = ChannelsMode(0, true, false, true);
    transform = defaultTransform(format.sampleType);
    timeUnit = Convert::timeUnitFromText(textSetting("defaulttimeunit"));
    powerUnit = Convert::powerUnitFromText(textSetting("defaultpowerunit"));
    freqUnit = Convert::freqUnitFromText(textSetting("defaultfrequnit"));
    freqScale = Convert::freqScaleFromText(textSetting("defaultfreqscale"));
    filtering = Convert::filteringFromText(textSetting("defaultfiltering"));
    gridEnabled = boolSetting("defaultgridenable");
    markersEnabled = boolSetting("defaultmarkerenable");
    spectralMarkersEnabled = boolSetting("defaultspectralmarkerenable");
    lockBottomTo0 = boolSetting("defaultlockspectrogram");
    lockCenterTo0 = boolSetting("defaultlockwaveform");
    snapEnabled = boolSetting("defaultsnapenable");
    compositeEnabled = boolSetting("defaultcomposite");
    lowdB = boundedSetting("defaultlowdb");
    highdB = boundedSetting("defaulthighdb");
    gamma = boundedSetting("defaultgamma");
    timeSharpen = boundedSetting("defaultsharpness");
    freqSharpen = boundedSetting("defaultsharpness");
    colormap = colormapFromName(textSetting("defaultcolormap"));
    area = layerRoot.layer(LayerRoot::Project)->area(false).clippedFrom(0.0);
    powerRange = FRange{-1.0, 1.0};
    splitterRatio = boundedSetting("waveformdisplay");
}

ProjectState ProjectState::duplicate(const ProjectState& source, bool* ok)
{
    ProjectState copy(source);
    // The copied layer tree is replaced by a duplicate, and the history starts empty. `ok` is only
    // passed on: a state comes back in either case, so the caller must look at it.
    copy.layerRoot = LayerRoot::duplicate(source.layerRoot, ok);
    copy.history.clear();
    copy.historyRow = 0;
    return copy;
}

bool ProjectState::convertFormat(const SamplingFormat& newFormat, const Matrix& remix, QProgressDialog* progress)
{
    // The layers go first because only they can fail; on false, nothing below has been touched.
    if (!layerRoot.convertFormat(newFormat, remix, progress))
        return false;
    const double oldRate = format.sampleRate;
    const double newRate = newFormat.sampleRate;
    const double ratio = newRate / oldRate;
    // Halves go up, whatever the sign.
    const auto scaled = [ratio](qint64 samples) { return qint64(std::floor(double(samples) * ratio + 0.5)); };
    for (Marker& marker : markers) {
        marker.position = scaled(marker.position);
        marker.length = scaled(marker.length);
    }
    for (SpectralMarker& marker : spectralMarkers) {
        // Multiplied before dividing, so the last bits can differ from a product with `ratio`.
        marker.time = newRate * marker.time / oldRate;
        marker.freq = newRate * marker.freq / oldRate;
        marker.width = newRate * marker.width / oldRate;
        marker.height = newRate * marker.height / oldRate;
    }
    area.time *= ratio;
    area.timeLength *= ratio;
    area.frequency *= ratio;
    area.frequencyLength *= ratio;
    // The cast cuts the fraction off: at ratio 0.5, position 5 becomes 2, not 3 as for a marker.
    transportPosition = qint64(double(transportPosition) * ratio);

    // Must be compared before `format` is overwritten, or a change of type would never be seen and
    // the transform would keep the old one.
    const bool typeChanged = newFormat.sampleType != format.sampleType;
    format = newFormat;
    channelsMode = ChannelsMode(newFormat.channels, true, false, true);
    if (typeChanged)
        transform.setup(newFormat.sampleType, transform.window, transform.size, transform.overlap,
                        transform.zeroPadding);
    return true;
}

void ProjectState::setFormat(const SamplingFormat& newFormat)
{
    layerRoot.setFormat(newFormat);
    format = newFormat;
    channelsMode = ChannelsMode(newFormat.channels, true, false, true);
    // Compared with the transform's own type, so the order relative to the assignment of `format`
    // does not matter here. Window, size, overlap and padding are carried over.
    if (newFormat.sampleType != transform.type)
        transform.setup(newFormat.sampleType, transform.window, transform.size, transform.overlap,
                        transform.zeroPadding);
}

void ProjectState::markModified()
{
    modified = true;
    hostFileOutdated = true;
}

bool ProjectState::isUnset(const SamplingFormat& format)
{
    // One zero is enough: 44100 Hz with 2 channels but mask 0 still counts as unset, although
    // ProjectFileRules::isUsableFormat() does not look at the mask.
    return format.sampleRate == 0.0 || format.channels == 0 || format.channelsMask == 0;
}
