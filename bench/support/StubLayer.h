#pragma once

#include "pluginapi/ILayer.h"

// A layer that holds nothing and does nothing: every operation of ILayer with
// a neutral answer (no name, enabled, not solo, polarity +1, gain 1, empty
// format and range, unit scale, no children, no state). Reads leave the
// destination untouched; writes and structural edits refuse (return false).
//
// Tests and benchmarks derive their in-memory layers from it and override
// only the operations their subject uses. Not thread-safe beyond what the
// derived class adds.
class StubLayer : public ILayer
{
public:
    QString name() const override { return QString(); }
    bool isEnabled() const override { return true; }
    bool isSolo() const override { return false; }
    int polarity() const override { return 1; }
    float multiplier() const override { return 1.0f; }
    QColor color() const override { return QColor(); }
    SamplingFormat format() const override { return SamplingFormat(); }
    Range range(bool) const override { return Range(); }
    Area area(bool) const override { return Area(); }
    // Empty exactly when the range is, so a derived range needs no second override.
    bool isEmpty() const override { return range(false).isEmpty(); }
    bool isGroup() const override { return false; }
    bool isOpen() const override { return false; }
    bool containsPointer(ILayer*) const override { return false; }
    void copyFromPointer(ILayer*, Range) override {}
    void copyAllFromPointer(ILayer*) override {}
    void mixFromPointer(ILayer*, bool, float) override {}
    void clear() override {}
    void revert() override {}
    void readSamples(float*, Range, int, bool, bool, float) const override {}
    bool writeSamples(const float*, Range, int, bool) override { return false; }
    QList<ILayer*> childPointers(int) const override { return {}; }
    QString fileName() const override { return QString(); }
    QPointF offset() const override { return QPointF(); }
    QVector2D scale() const override { return QVector2D(1, 1); }
    LayerPtr preview() const override { return LayerPtr(); }
    bool hasModifiedRange() const override { return false; }
    LayerRange takeModifiedRange() override { return LayerRange(); }
    bool hasBackup() const override { return false; }
    void resetChanges(int) override {}
    LayerState takeState() override { return LayerState(); }
    bool setOpen(bool) override { return false; }
    bool hasEnabledChild() const override { return false; }
    bool hasSoloChild() const override { return false; }
    bool contains(LayerPtr, int) const override { return false; }
    bool insertChild(int, LayerPtr, bool) override { return false; }
    bool prependChild(LayerPtr, bool) override { return false; }
    bool appendChild(LayerPtr, bool) override { return false; }
    bool moveChild(int, int) override { return false; }
    bool removeChild(LayerPtr, int) override { return false; }
    bool removeAllChildren() override { return false; }
    QList<LayerPtr> children(int) const override { return {}; }
    QList<LayerPtr> pathTo(LayerPtr) const override { return {}; }
    LayerPtr ancestorOf(LayerPtr, int) const override { return LayerPtr(); }
    void moveBy(qint64) override {}
    void setFormat(SamplingFormat) override {}
    void convertFormat(SamplingFormat, Matrix, QProgressDialog*) override {}
    void resample(double) override {}
    void setRange(Range) override {}
    void extendRange(Range) override {}
    void insertTime(Range) override {}
    void removeTime(Range) override {}
    void crop(Range) override {}
    void copyFrom(LayerPtr, Range) override {}
    void copyAllFrom(LayerPtr) override {}
    void mixFrom(LayerPtr, bool, float) override {}
    void restoreState(LayerState, bool) override {}
    void resetBackup() override {}
};
