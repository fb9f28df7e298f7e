/*
 * Builds a report's texts from the project's state and prepares the captured display for drawing.
 * fromProject makes one Convert from the project's format, transform and units and sends the time,
 * frequency and power values through it, so legend and history read in the same units. It fills
 * the legend, audible layers, history steps and sample-rate line; picture, icon, title and fields
 * stay at their defaults for the caller to set. preparePicture works on its own and needs no
 * project.
 */
#include "project/ReportContent.h"

#include "core/Convert.h"
#include "core/SettingWords.h"
#include "project/ProjectState.h"

#include "pluginapi/ILayer.h"

#include <QCoreApplication>
#include <QPixmap>

#include <algorithm>

namespace {

// ReportContent is no QObject, so this helper looks texts up in the "ProjectTabs" context; under
// another context name their translations would not be found.
QString tr(const char* text)
{
    return QCoreApplication::translate("ProjectTabs", text);
}

// Six significant digits without trailing zeros: 0.50 gives "0.5", 44100 gives "44100", and
// 1234567 turns into "1.23457e+06".
QString shortest(double value)
{
    return QString::number(value, 'g', 6);
}

QList<LayerPtr> audibleLayers(const ProjectState& state)
{
    const QList<LayerPtr> children = state.layerRoot.layer(LayerRoot::Project)->children(0);
    // One solo layer switches the test for all of them: with A enabled and B disabled but solo,
    // only B is listed.
    const bool anySolo =
        std::any_of(children.cbegin(), children.cend(), [](const LayerPtr& layer) { return layer->isSolo(); });
    QList<LayerPtr> audible;
    for (const LayerPtr& layer : children) {
        if (anySolo ? layer->isSolo() : layer->isEnabled())
            audible << layer;
    }
    return audible;
}

// A step's layers sit in a hash: tree order first, then by name, so that a
// report reads the same every time.
QList<LayerPtr> stepLayers(const HistoryEntry& entry, const QList<LayerPtr>& treeOrder)
{
    QList<LayerPtr> layers = entry.layers().keys();
    // With the tree holding A then B, a step on Z, B, Y and A comes out as A, B, Y, Z. indexOf
    // gives -1 for a layer no longer in the tree.
    std::sort(layers.begin(), layers.end(), [&treeOrder](const LayerPtr& a, const LayerPtr& b) {
        const int ia = treeOrder.indexOf(a);
        const int ib = treeOrder.indexOf(b);
        if ((ia >= 0) != (ib >= 0))
            return ia >= 0;
        if (ia >= 0)
            return ia < ib;
        return a->name() < b->name();
    });
    return layers;
}

} // namespace

ReportContent ReportContent::fromProject(const ProjectState& state)
{
    ReportContent content;
    const Convert convert(&state.format, &state.transform, state.timeUnit, state.powerUnit, state.freqUnit,
                          state.freqScale, Convert::FilteringLinear);
    const Area& area = state.area;
    const double low = state.powerRange.low();
    const double high = state.powerRange.high();
    // Each row's cells are placed by index, so an empty QString holds a column free rather than
    // closing the gap. In the first three rows columns 1 to 3 are start, length and end.
    content.legend[0] = {tr("Time:"),
                         convert.timeText(area.time),
                         convert.timeText(area.timeLength),
                         convert.timeText(area.time + area.timeLength),
                         tr("Window: ") + windowTypeName(WindowType(state.transform.window)),
                         tr("Time Overlap: x") + QString::number(state.transform.overlap),
                         QString()};
    content.legend[1] = {tr("Freq:"),
                         convert.freqText(area.frequency),
                         convert.freqText(area.frequencyLength),
                         convert.freqText(area.frequency + area.frequencyLength),
                         tr("Sampling: ") + QString::number(state.transform.size),
                         tr("Freq Overlap: x") + QString::number(state.transform.zeroPadding),
                         QString()};
    // The sharpness values are fractions shown as whole percents: 0.254 becomes "25%".
    content.legend[2] = {tr("Power:"),
                         convert.powerText(low),
                         convert.powerText(high - low),
                         convert.powerText(high),
                         tr("Low Amplitude: ") + shortest(state.lowdB) + QStringLiteral(" dB"),
                         QString(),
                         tr("Time Sharpness: ") + QString::number(qRound(state.timeSharpen * 100.0f))
                             + QLatin1Char('%')};
    // This row has no start, length and end: its columns hold the x and y displacement and the
    // filtering. The name is that of the project's own filtering, although convert itself is fixed
    // to linear.
    content.legend[3] = {tr("Disp:"),
                         shortest(state.displacement.x()),
                         shortest(state.displacement.y()),
                         tr("Filt: ") + Convert::filteringName(state.filtering),
                         tr("Gamma: ") + shortest(state.gamma),
                         QString(),
                         tr("Freq Sharpness: ") + QString::number(qRound(state.freqSharpen * 100.0f))
                             + QLatin1Char('%')};

    for (const LayerPtr& layer : audibleLayers(state))
        content.layers << LegendLayer{layer->name(), layer->color()};

    const QList<LayerPtr> treeOrder = state.layerRoot.allLayers();
    // Clamped to the last entry; an empty history gives -1, and the loop below does not run.
    const int last = std::min(state.historyRow, int(state.history.size()) - 1);
    for (int row = 0; row <= last; ++row) {
        const HistoryEntry& entry = state.history.at(row);
        Step step{entry.icon(), entry.name(), {}};
        const QHash<LayerPtr, LayerState> states = entry.layers();
        for (const LayerPtr& layer : stepLayers(entry, treeOrder)) {
            // The key came from this same entry, so value() finds it. The times are those stored
            // with the step, but the name below is the layer's present one.
            const LayerState& layerState = states.value(layer);
            step.layers << StepLayer{layer->name(), convert.timeText(double(layerState.start)),
                                     convert.timeText(double(layerState.length)),
                                     convert.timeText(double(layerState.start + layerState.length))};
        }
        // A step without layers is kept too; ReportLayout reserves one row for it.
        content.steps << step;
    }

    content.sampleRateLine = tr("Sample Rate: ") + shortest(state.format.sampleRate) + tr("Hz / ")
                             + QString::number(state.format.channels) + tr(" Channel(s)");
    return content;
}

QImage ReportContent::preparePicture(const QPixmap& capture, bool whiteBackground, int width)
{
    // Four bytes a pixel, not premultiplied: the QRgb cast of each scan line and the colour
    // arithmetic below depend on this format.
    QImage picture = capture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (whiteBackground) {
                const QColor colour = QColor::fromRgba(line[x]);
                // Black turns white, and a dark blue of lightness 0.25 turns into a light blue of
                // 0.75. Greys have no hue: Qt reports -1 for it and accepts that value back.
                line[x] = QColor::fromHslF(colour.hslHueF(), colour.hslSaturationF(), 1.0 - colour.lightnessF(), 1.0)
                              .rgba();
            } else {
                line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), 255);
            }
        }
    }
    if (width > 0 && width != picture.width())
        picture = picture.scaledToWidth(width, Qt::SmoothTransformation);
    // A capture from a high-density screen can carry a ratio of 2, which would make QPainter draw
    // it at half size; with 1, one pixel is one report unit.
    picture.setDevicePixelRatio(1.0);
    return picture;
}
