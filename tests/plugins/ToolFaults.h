#pragma once

// The project states in which a tool that edits the active layer must
// refuse a pointer record, as rows of a data table and as changes to the
// tool's IData (made after the program last refreshed it).

#include "core/Layer.h"
#include "core/LayerGroup.h"
#include "core/LayerRoot.h"

#include "pluginapi/IToolPlugin.h"

#include <QColor>
#include <QtTest>

#include <initializer_list>

namespace ToolFaults {

enum Fault : int {
    NoActiveLayer,
    GroupActive,
    MutedLayer,
    NoEditedChannel,
    TransformSizeZero,
    HopZero,
    RateZero,
    NoActiveBuffer,
    NoWindowSpectrum,
    NoPreviewBuffer,
};

// One row per fault, in a column "fault".
inline void addRows(std::initializer_list<Fault> faults)
{
    static const char* const names[] = {"no active layer",     "a group",          "a muted layer",
                                        "no edited channel",   "transform of size 0", "hop of 0",
                                        "sample rate of 0",    "no buffer for the active layer",
                                        "no window spectrum",  "no preview buffer"};
    QTest::addColumn<int>("fault");
    for (Fault fault : faults)
        QTest::newRow(names[fault]) << int(fault);
}

// `layer` is the active layer of `root`; a group made for GroupActive is
// appended to the project's layers.
inline void apply(int fault, IToolPlugin* tool, LayerRoot& root, const LayerPtr& layer)
{
    switch (fault) {
    case NoActiveLayer: tool->activeLayer = nullptr; break;
    case GroupActive: {
        const LayerPtr group = LayerGroup::create(layer->format(), QStringLiteral("G"), true, false, 1, 1.0f,
                                                  QColor(Qt::white), true, true);
        root.layer(LayerRoot::Project)->appendChild(group, false);
        tool->activeLayer = group.data();
        break;
    }
    case MutedLayer: static_cast<Layer*>(layer.data())->m_enabled = false; break;
    case NoEditedChannel: tool->channelsMode.selected.fill(false); break;
    case TransformSizeZero: tool->transformSettings.size = 0; break;
    case HopZero: tool->transformSettings.overlap = 4096; break;
    case RateZero: tool->format.sampleRate = 0.0; break;
    case NoActiveBuffer: tool->activeBuffer = nullptr; break;
    case NoWindowSpectrum: tool->windowSpectrum = nullptr; break;
    case NoPreviewBuffer: tool->activePreviewBuffer = nullptr; break;
    }
}

} // namespace ToolFaults
