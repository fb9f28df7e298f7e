#pragma once

#include "pluginapi/Area.h"
#include "pluginapi/LayerPtr.h"
#include "pluginapi/LayerState.h"
#include "pluginapi/Matrix.h"
#include "pluginapi/Range.h"
#include "pluginapi/SamplingFormat.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QVector2D>

class QProgressDialog;

// A layer of sampled data: a plain layer or a group that mixes its children.
//
// The order of the virtual operations is part of the binary contract with the
// separately built plug-ins, which call them through ILayer pointers: never
// reorder, insert or remove one. The destructor is the 22nd entry.
//
// Sample layout: a frame is channels values (channel 0 first), a value one
// float (real) or a real and an imaginary float (complex). Positions and
// counts are in frames (samples). `channel` -1 means all channels.
// Structural modes: 0 direct children, 1 also descendants of open groups,
// 2 all descendants.
class ILayer
{
public:
    virtual QString name() const = 0;
    virtual bool isEnabled() const = 0;
    virtual bool isSolo() const = 0;
    virtual int polarity() const = 0;      // +1, or -1 for an inverted layer
    virtual float multiplier() const = 0;  // linear gain when mixed
    virtual QColor color() const = 0;
    virtual SamplingFormat format() const = 0;
    virtual Range range(bool withPreview) const = 0; // under the display transform
    virtual Area area(bool withPreview) const = 0;
    virtual bool isEmpty() const = 0;
    virtual bool isGroup() const = 0;
    virtual bool isOpen() const = 0;

    // Raw-pointer forms for plug-ins, which only hold ILayer pointers.
    virtual bool containsPointer(ILayer* layer) const = 0;
    virtual void copyFromPointer(ILayer* source, Range range) = 0;
    virtual void copyAllFromPointer(ILayer* source) = 0;
    virtual void mixFromPointer(ILayer* source, bool replace, float gain) = 0;

    virtual void clear() = 0;
    virtual void revert() = 0;

    // Reads range.length frames into destination, replacing or adding, times gain.
    virtual void readSamples(float* destination, Range range, int channel, bool replace, bool withPreview,
                             float gain) const = 0;
    // Writes range.length frames; grows the layer as needed. Groups write nothing.
    virtual bool writeSamples(const float* source, Range range, int channel, bool replace) = 0;

    virtual QList<ILayer*> childPointers(int mode) const = 0;

    virtual ~ILayer() = default;

    virtual QString fileName() const = 0;
    virtual QPointF offset() const = 0;   // display offset: x samples, y Hz
    virtual QVector2D scale() const = 0;  // display scale: x time, y frequency
    virtual LayerPtr preview() const = 0;
    virtual bool hasModifiedRange() const = 0;
    virtual LayerRange takeModifiedRange() = 0;
    virtual bool hasBackup() const = 0;
    virtual void resetChanges(int mode) = 0;
    virtual LayerState takeState() = 0;
    virtual bool setOpen(bool open) = 0;
    virtual bool hasEnabledChild() const = 0;
    virtual bool hasSoloChild() const = 0;
    virtual bool contains(LayerPtr layer, int mode) const = 0;
    virtual bool insertChild(int index, LayerPtr child, bool markChanged) = 0;
    virtual bool prependChild(LayerPtr child, bool markChanged) = 0;
    virtual bool appendChild(LayerPtr child, bool markChanged) = 0;
    virtual bool moveChild(int from, int to) = 0;
    virtual bool removeChild(LayerPtr child, int mode) = 0;
    virtual bool removeAllChildren() = 0;
    virtual QList<LayerPtr> children(int mode) const = 0;
    virtual QList<LayerPtr> pathTo(LayerPtr layer) const = 0;
    virtual LayerPtr ancestorOf(LayerPtr layer, int mode) const = 0;
    virtual void moveBy(qint64 samples) = 0;
    virtual void setFormat(SamplingFormat format) = 0;
    virtual void convertFormat(SamplingFormat format, Matrix remix, QProgressDialog* progress) = 0;
    virtual void resample(double ratio) = 0;
    virtual void setRange(Range range) = 0;
    virtual void extendRange(Range range) = 0;
    virtual void insertTime(Range range) = 0;
    virtual void removeTime(Range range) = 0;
    virtual void crop(Range range) = 0;
    virtual void copyFrom(LayerPtr source, Range range) = 0;
    virtual void copyAllFrom(LayerPtr source) = 0;
    virtual void mixFrom(LayerPtr source, bool replace, float gain) = 0;
    virtual void restoreState(LayerState state, bool redo) = 0;
    virtual void resetBackup() = 0;

protected:
    ILayer() = default;
    ILayer(const ILayer&) = delete;
    ILayer& operator=(const ILayer&) = delete;
};
