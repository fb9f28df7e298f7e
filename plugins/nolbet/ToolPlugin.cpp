/*
 * Turns a mouse stroke into a repair of a tone between the pressed frame and the pointer's frame.
 * The press stores each channel's measured peak in the m_start members; each record with pressure
 * clears the preview, measures under the pointer and has buildPreview run PartialRepair per
 * channel. The record that ends the stroke mixes the preview into the active layer through
 * applyPreview. canRepair guards each record, so the methods after it use the buffers, layers and
 * window table without testing them again.
 */
#include "plugins/nolbet/ToolPlugin.h"

#include "plugins/common/ToolAction.h"
#include "plugins/nolbet/PartialRepair.h"
#include "plugins/nolbet/WindowKernel.h"

#include "pluginapi/ILayer.h"
#include "pluginapi/ISpectralBuffer.h"

#include <QBitArray>
#include <QCursor>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <limits>

ToolPlugin::ToolPlugin() = default;

ToolPlugin::~ToolPlugin() = default;

QString ToolPlugin::name() const
{
    return QStringLiteral("Repair Frequency");
}

QString ToolPlugin::group() const
{
    return tr("Retouch");
}

bool ToolPlugin::initialize(QString, QWidget*)
{
    addToolAction(*this, ":/resources/repairfreq.png", tr("Repair Frequency"));
    toolBar()->addWidget(new QLabel(tr("Click and drag over the damaged frequency"), toolBar()));
    return true;
}

void ToolPlugin::resetSettings()
{
}

bool ToolPlugin::canRepair()
{
    // usableKernelTable also refuses a null table, which buildPreview relies on when it
    // dereferences windowSpectrum.
    const bool transform = hop() > 0 && transformSettings.zeroPadding > 0 && std::isfinite(format.sampleRate)
                           && format.sampleRate > 0.0 && usableKernelTable(windowSpectrum);
    return activeLayer && layerRoot.isAudible(activeLayer) && !activeLayer->isGroup()
           && channelsMode.writableChannels().count(true) > 0 && format.channels > 0 && transform
           && activeBuffer && activePreviewLayer && activePreviewBuffer;
}

QVector<PeakEstimate> ToolPlugin::measure(IData::Cell cell)
{
    // A position far outside the spectrum reads zeros wherever it lies;
    // held just beyond it, the climb's neighbours stay within int.
    const int outside = int(std::min<qint64>(qint64(transformSettings.size) * transformSettings.zeroPadding + 1,
                                             std::numeric_limits<int>::max() - 2));
    const int k0 = std::clamp(cell.bin, -outside, outside);
    QVector<PeakEstimate> peaks(format.channels);
    for (int channel = 0; channel < format.channels; ++channel)
        peaks[channel] = PeakEstimate::at(*activeBuffer, cell.frame, channel, k0);
    return peaks;
}

bool ToolPlugin::execute(MouseEvent* event, QCursor* cursor, QPainterPath*, ControlPointList*, int)
{
    const int phase = event->strokePhase();
    if (!canRepair()) {
        // A release ends the stroke even when nothing can be repaired, so later records do not
        // continue from its start. While pressure lasts, the stroke is kept and can go on.
        if (event->pressure <= 0.0f)
            m_pressed = false;
        *cursor = QCursor(Qt::ForbiddenCursor);
        return false;
    }
    *cursor = QCursor(Qt::CrossCursor);

    const IData::Cell cell = pointToCell(event->time, event->freq);
    if (phase == MouseEvent::StrokeBegins) {
        m_pressed = true;
        m_startFrame = cell.frame;
        const QVector<PeakEstimate> start = measure(cell);
        m_startBin.resize(start.size());
        m_startAmplitude.resize(start.size());
        m_startPhase.resize(start.size());
        for (int channel = 0; channel < start.size(); ++channel) {
            m_startBin[channel] = start[channel].bin;
            m_startAmplitude[channel] = start[channel].magnitude;
            m_startPhase[channel] = start[channel].phase;
        }
    }

    if (event->pressure > 0.0f) {
        // Each record builds the whole repair anew; without clearing, a drag back toward the start
        // would leave frames of the longer repair behind.
        activePreviewBuffer->clear();
        // buildPreview indexes the stored start values up to format.channels, so a channel count
        // that changed since the press must not get there. On the start frame itself there is
        // nothing to bridge.
        if (m_pressed && m_startBin.size() == format.channels && cell.frame != m_startFrame)
            buildPreview(cell.frame, measure(cell));
        return false;
    }

    m_pressed = false;
    if (phase == MouseEvent::StrokeEnds) {
        applyPreview();
        return true;
    }
    // Only the record that ends a stroke returns true; pressed and hovering records return false.
    return false;
}

void ToolPlugin::buildPreview(int frame, const QVector<PeakEstimate>& end)
{
    // The frames of the repair are analysed in one batch rather than one
    // by one as their bins are read.
    const qint64 count = std::abs(qint64(frame) - m_startFrame);
    // The pointer's frame is left out, as in PartialRepair::repair. From 10 to 14 this covers
    // frames 10 to 13; from 10 back to 6 it starts at 7 and covers 7 to 10.
    const int first = frame > m_startFrame ? m_startFrame : frame + 1;
    activeBuffer->prefetch(first, int(std::min<qint64>(count, std::numeric_limits<int>::max())),
                           QBitArray(format.channels, true));

    const PartialRepair repair(*windowSpectrum, transformSettings.size, transformSettings.overlap,
                               transformSettings.zeroPadding);
    for (int channel = 0; channel < format.channels; ++channel) {
        PeakEstimate start;
        start.bin = m_startBin[channel];
        start.magnitude = m_startAmplitude[channel];
        start.phase = m_startPhase[channel];
        repair.repair(*activeBuffer, *activePreviewBuffer, channel, m_startFrame, start, frame, end[channel]);
    }
}

void ToolPlugin::applyPreview()
{
    // The host wrote the last pressed record's repair into ActivePreview;
    // the active layer's cached frames are written back before its samples
    // change under them.
    activeBuffer->dropAll();
    activeLayer->mixFromPointer(activePreviewLayer, false, 1.0f);
    // Cleared only after the mix, which takes its samples from the preview layer.
    activePreviewBuffer->clear();
    if (selectionPreviewBuffer)
        selectionPreviewBuffer->clear();
}
