#pragma once

#include "core/Layer.h"

#include <QHash>

#include <atomic>

// A node of the layer tree: the settings of a layer and a list of child
// layers and groups, but no samples of its own. Reading a group mixes its
// children with their multiplier, polarity and the enabled/solo rule (the
// soloed children when any child is solo, else the enabled ones); time edits,
// range and format changes and moves are passed on to every child; its state
// for the history is the list of its children and its open flag.
//
// Children share the group's SamplingFormat in every field and a group never
// lies below itself: every operation that adds children refuses (changes
// nothing) otherwise. A layer may still appear more than once in one list and
// in several groups.
//
// Structural modes: 0 direct children, 1 also the descendants of open groups,
// 2 all descendants.
//
// A change of the children list (a child added, removed or replaced, not a
// move) marks the group changed even when the child holds no frames, so
// that the change is announced and recorded like any other.
//
// Depth: the walks over a whole subtree (range, children, contains, pathTo,
// removeChild with a mode, resetChanges, destruction) keep their way down in
// memory, not on the stack, and visit each node of the walk once, so a tree
// of any depth is listed and measured in time linear in its nodes. Mixing
// and the edits passed on to the children still descend one call per level.
//
// Threads: the children list, the open flag and the preview link change on
// the GUI thread under the group's write lock; every query (range,
// readSamples, children, contains...) works on one copy of them taken under
// its read lock and never holds it while it asks a child, so groups are
// mixed and measured from any thread while the GUI thread changes them.
class LayerGroup : public Layer
{
public:
    ~LayerGroup() override;

    // An empty group, display identity. With `withBackup` it keeps a history
    // snapshot of its children list.
    static LayerPtr create(SamplingFormat format, QString name, bool enabled, bool solo, int polarity,
                           float multiplier, QColor color, bool open, bool withBackup);
    // A group with the source's settings and format and display identity;
    // from a group also its open flag and the very same children (shared, not
    // copied), otherwise open and empty. Null for a null source.
    static LayerPtr createCopy(LayerPtr source, bool withBackup);

    bool isEmpty() const override;
    bool isGroup() const override;
    bool isOpen() const override;
    bool setOpen(bool open) override;
    QString fileName() const override;
    bool hasEnabledChild() const override;
    bool hasSoloChild() const override;

    // The union of the children's ranges and always the preview's range,
    // under the group's display transform.
    Range range(bool withPreview) const override;
    // range(withPreview) of this group and of every group below it, from one
    // walk of the tree (each group measured once), by group.
    QHash<const LayerGroup*, Range> groupRanges(bool withPreview) const;
    // Mixes the children into destination (see the class comment); frames no
    // child holds are zeros with `replace`, untouched without.
    void readSamples(float* destination, Range range, int channel, bool replace, bool withPreview,
                     float gain) const override;
    bool writeSamples(const float* source, Range range, int channel, bool replace) override; // false

    // Passed on to every direct child in list order.
    void clear() override;
    void moveBy(qint64 samples) override;
    void setRange(Range range) override;
    void extendRange(Range range) override;
    void insertTime(Range range) override;
    void removeTime(Range range) override;
    void crop(Range range) override;
    void resample(double ratio) override;
    void setFormat(SamplingFormat format) override;
    void convertFormat(SamplingFormat format, Matrix remix, QProgressDialog* progress) override;

    // False, changing nothing, for a null child, another format or a child
    // that would make the group its own descendant. An index outside the
    // list inserts at the nearest end.
    bool insertChild(int index, LayerPtr child, bool markChanged) override;
    bool prependChild(LayerPtr child, bool markChanged) override;
    bool appendChild(LayerPtr child, bool markChanged) override;
    bool moveChild(int from, int to) override; // false for an index outside the list
    bool removeChild(LayerPtr child, int mode) override;
    bool removeAllChildren() override;

    bool contains(LayerPtr layer, int mode) const override;
    QList<LayerPtr> children(int mode) const override;
    // [this group, ..., layer] along the first path found; empty when the
    // layer is not below.
    QList<LayerPtr> pathTo(LayerPtr layer) const override;
    LayerPtr ancestorOf(LayerPtr layer, int mode) const override;

    // From a group: its children (shared) and open flag replace this group's
    // (copyFrom), or its children move to the end of this group's list
    // (mixFrom); refused like appendChild when one of them may not be a
    // child here. From a plain layer: the same call on every child.
    void copyFrom(LayerPtr source, Range range) override;
    void mixFrom(LayerPtr source, bool replace, float gain) override;

    // Also true after a change of the children list that touched no frame;
    // its announcement then has an empty range.
    bool hasModifiedRange() const override;
    LayerRange takeModifiedRange() override;

    void resetChanges(int mode) override;
    LayerState takeState() override;
    void restoreState(LayerState state, bool redo) override;

protected:
    explicit LayerGroup(const SamplingFormat& format);
    void resetBackupLocked() override;

private:
    friend LayerPtr duplicateLayer(LayerPtr source, bool withBackup);

    // What a query works on: one consistent copy.
    struct Structure
    {
        QList<LayerPtr> children;
        LayerPtr preview;
        bool open;
    };
    Structure structure() const;
    QList<LayerPtr> childList() const;
    // A group with this group's settings, open flag and (shared) children;
    // the caller holds the lock.
    LayerPtr snapshotLocked() const;
    // The ranges of the groups one walk measured.
    using RangeMemo = QHash<const LayerGroup*, Range>;
    // range() of this group were it holding `structure`: the subtree is
    // measured without recursion, each group below once, and `memo`, when
    // given, keeps every group's range (this one's too) for later calls of
    // the same walk, which must ask the same `withPreview`. Takes the read
    // locks of the groups below, never this group's own.
    Range rangeOf(const Structure& structure, bool withPreview, RangeMemo* memo = nullptr) const;
    // What range() makes of the union of the children's ranges.
    Range shownRange(Range children, const LayerPtr& preview) const;
    // A child's range, a group's measured once per `memo` (one read).
    static Range rangeIn(const LayerPtr& child, bool withPreview, RangeMemo& memo);
    // readSamples() with the ranges of the groups below measured once for
    // the whole read, not again at every level of it.
    void readMix(float* destination, Range range, int channel, bool replace, bool withPreview, float gain,
                 RangeMemo& memo) const;
    static bool anySolo(const QList<LayerPtr>& children);
    // resetBackupLocked() with the range measured already when `memo` holds it.
    void resetGroupBackupLocked(RangeMemo* memo);
    // This group's own part of resetChanges(): returns its children when the
    // reset goes on to them.
    QList<LayerPtr> resetOwnChanges(int mode, RangeMemo* memo);
    // Marks the group changed over `range`, also an empty one: its children
    // list changed.
    void markStructureChanged(Range range);

    // Removes every occurrence of `child` from this group's own list; returns
    // the list left.
    QList<LayerPtr> removeDirectChild(const LayerPtr& child);
    bool accepts(const LayerPtr& child) const;
    bool acceptsAll(const QList<LayerPtr>& children) const;
    void replaceChildren(const QList<LayerPtr>& children, bool open);

    // Edits the children list under the write lock (see the .cpp).
    template <typename Edit>
    void editChildren(Edit edit);
    // The children list's storage leaves the write lock: it is shared from
    // now on, and the next edit works on a copy.
    void handOutChildren() const;

    bool m_open = true;
    QList<LayerPtr> m_children;
    mutable std::atomic<bool> m_childrenHandedOut{true};
    bool m_structureChanged = false; // under m_changedMutex
};

// A deep copy of a group: every layer and group below it copied anew (plain
// layers with Layer::createCopy), each with a backup when `withBackup`.
// Callers copy a plain layer with Layer::createCopy. Null for a null source
// or when a copy cannot be made.
LayerPtr duplicateLayer(LayerPtr source, bool withBackup);
