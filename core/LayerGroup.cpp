#include "core/LayerGroup.h"

#include "core/LayerWalk.h"
#include "core/ProgressStep.h"
#include "core/VectorKernels.h"

#include <QLoggingCategory>

#include <cmath>
#include <limits>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcLayer)

namespace {

// The lists that the outermost group destruction on this thread releases,
// waiting their turn; null outside one. Only a pointer, to that
// destruction's own list, so that it outlives nothing: a group destroyed
// after the thread's thread-local objects are gone (held by a static, at
// exit) still finds it as it should.
thread_local std::vector<QList<LayerPtr>>* t_releasedChildren = nullptr;

} // namespace

LayerGroup::LayerGroup(const SamplingFormat& format) : Layer(format) {}

// Readers on other threads work on copies that share the children list's
// storage. Qt decides whether to edit a list in place by a relaxed look at
// its sharing, which orders nothing: the storage a reader has just let go
// could be written or freed with no order after its reads. So a list that
// was ever handed out is edited in a copy and assigned back: the old storage
// is never written, and is freed only by the release that follows the last
// reader's. The copy is this group's alone until it is handed out in turn,
// and is edited in place until then, so that appending n children to a
// group no one reads meanwhile (a project being read) costs n steps, not n
// squared. The caller holds the write lock, which orders this look at the
// flag after every reader's hand-out under the read lock.
template <typename Edit>
void LayerGroup::editChildren(Edit edit)
{
    if (!m_childrenHandedOut.load(std::memory_order_relaxed)) {
        edit(m_children);
        return;
    }
    QList<LayerPtr> edited = m_children;
    edit(edited);
    m_children = edited;
    m_childrenHandedOut.store(false, std::memory_order_relaxed);
}

void LayerGroup::handOutChildren() const
{
    m_childrenHandedOut.store(true, std::memory_order_relaxed);
}

LayerGroup::~LayerGroup()
{
    // Releasing the children here would destroy a child group inside this
    // destructor, its children inside that one, and so on: one stack frame
    // set per level. Instead the outermost destruction on this thread
    // releases the lists one after the other, and every group destroyed
    // meanwhile only hands its list over.
    if (t_releasedChildren) {
        t_releasedChildren->push_back(std::move(m_children));
        return;
    }
    std::vector<QList<LayerPtr>> released;
    released.push_back(std::move(m_children));
    t_releasedChildren = &released;
    while (!released.empty()) {
        QList<LayerPtr> list = std::move(released.back());
        released.pop_back();
        list = QList<LayerPtr>();
    }
    t_releasedChildren = nullptr;
}

LayerPtr LayerGroup::create(SamplingFormat format, QString name, bool enabled, bool solo, int polarity,
                            float multiplier, QColor color, bool open, bool withBackup)
{
    auto* group = new LayerGroup(format);
    LayerPtr pointer = adopt(group);
    group->m_name = name;
    group->m_enabled = enabled;
    group->m_solo = solo;
    group->m_polarity = polarity;
    group->m_multiplier = multiplier;
    group->m_color = color;
    group->m_open = open;
    if (withBackup)
        group->attachBackup();
    return pointer;
}

LayerPtr LayerGroup::createCopy(LayerPtr source, bool withBackup)
{
    if (!source)
        return {};
    auto* group = new LayerGroup(source->format());
    LayerPtr pointer = adopt(group);
    group->m_name = source->name();
    group->m_enabled = source->isEnabled();
    group->m_solo = source->isSolo();
    group->m_polarity = source->polarity();
    group->m_multiplier = source->multiplier();
    group->m_color = source->color();
    if (source->isGroup()) {
        group->m_open = source->isOpen();
        group->m_children = source->children(0);
    }
    if (withBackup)
        group->attachBackup();
    return pointer;
}

LayerPtr duplicateLayer(LayerPtr source, bool withBackup)
{
    const LayerPtr copy = LayerGroup::createCopy(source, false);
    if (!copy)
        return {};
    copy->removeAllChildren();
    for (const LayerPtr& child : source->children(0)) {
        const LayerPtr childCopy =
            child->isGroup() ? duplicateLayer(child, withBackup) : Layer::createCopy(child, withBackup);
        if (!childCopy || !copy->appendChild(childCopy, true)) {
            qCWarning(lcLayer).noquote() << "cannot duplicate" << child->name() << "of group" << source->name();
            return {};
        }
    }
    if (withBackup)
        static_cast<LayerGroup*>(copy.data())->attachBackup();
    return copy;
}

// The backup of a group is a snapshot of its children list and open flag.
void LayerGroup::resetBackupLocked()
{
    resetGroupBackupLocked(nullptr);
}

void LayerGroup::resetGroupBackupLocked(RangeMemo* memo)
{
    if (!m_keepsBackup)
        return;
    m_backupLayer = snapshotLocked();
    m_backupRange = rangeOf({m_children, m_preview, m_open}, false, memo);
    QMutexLocker locker(&m_editedMutex);
    m_edited = {};
}

LayerPtr LayerGroup::snapshotLocked() const
{
    auto* group = new LayerGroup(m_format);
    LayerPtr pointer = adopt(group);
    group->m_name = m_name;
    group->m_enabled = m_enabled.load();
    group->m_solo = m_solo.load();
    group->m_polarity = m_polarity.load();
    group->m_multiplier = m_multiplier.load();
    group->m_color = m_color;
    group->m_open = m_open;
    group->m_children = m_children;
    handOutChildren();
    return pointer;
}

LayerGroup::Structure LayerGroup::structure() const
{
    QReadLocker locker(&m_lock);
    handOutChildren();
    return {m_children, m_preview, m_open};
}

QList<LayerPtr> LayerGroup::childList() const
{
    QReadLocker locker(&m_lock);
    handOutChildren();
    return m_children;
}

bool LayerGroup::isEmpty() const { return childList().isEmpty(); }
bool LayerGroup::isGroup() const { return true; }
QString LayerGroup::fileName() const { return QString(); }

bool LayerGroup::isOpen() const
{
    QReadLocker locker(&m_lock);
    return m_open;
}

bool LayerGroup::setOpen(bool open)
{
    QWriteLocker locker(&m_lock);
    m_open = open;
    return true;
}

bool LayerGroup::hasEnabledChild() const
{
    for (const LayerPtr& child : childList())
        if (child->isEnabled())
            return true;
    return false;
}

bool LayerGroup::hasSoloChild() const
{
    return anySolo(childList());
}

bool LayerGroup::anySolo(const QList<LayerPtr>& children)
{
    for (const LayerPtr& child : children)
        if (child->isSolo())
            return true;
    return false;
}

Range LayerGroup::shownRange(Range children, const LayerPtr& preview) const
{
    Range united = children;
    if (preview)
        united = unite(united, preview->range(false));
    const ToolTransform now = display();
    return {qRound64(double(united.start) + now.timeOffset), qRound64(double(united.length) * now.timeScale)};
}

Range LayerGroup::rangeOf(const Structure& structure, bool withPreview, RangeMemo* memo) const
{
    if (memo) {
        const auto known = memo->constFind(this);
        if (known != memo->cend())
            return *known;
    }
    RangeMemo ownMemo;
    RangeMemo& measured = memo ? *memo : ownMemo;
    // The groups being measured, innermost last, each with the union of the
    // children measured so far. A child that is not one of our groups
    // measures itself.
    struct Pending
    {
        const LayerGroup* group;
        Structure structure;
        int next;
        Range united;
    };
    std::vector<Pending> pending;
    pending.push_back({this, structure, 0, Range()});
    for (;;) {
        Pending& top = pending.back();
        if (top.next < top.structure.children.size()) {
            const ILayer* child = top.structure.children.at(top.next++).data();
            const auto* group = dynamic_cast<const LayerGroup*>(child);
            const auto known = group ? measured.constFind(group) : measured.cend();
            if (!group)
                top.united = unite(top.united, child->range(withPreview));
            else if (known != measured.cend())
                top.united = unite(top.united, *known);
            else
                pending.push_back({group, group->structure(), 0, Range()});
            continue;
        }
        const LayerGroup* group = top.group;
        const Range range = group->shownRange(top.united, top.structure.preview);
        pending.pop_back();
        if (group != this || memo)
            measured.insert(group, range);
        if (pending.empty())
            return range;
        pending.back().united = unite(pending.back().united, range);
    }
}

Range LayerGroup::range(bool withPreview) const
{
    return rangeOf(structure(), withPreview);
}

QHash<const LayerGroup*, Range> LayerGroup::groupRanges(bool withPreview) const
{
    RangeMemo memo;
    rangeOf(structure(), withPreview, &memo);
    return memo;
}

void LayerGroup::readSamples(float* destination, Range range, int channel, bool replace, bool withPreview,
                             float gain) const
{
    RangeMemo memo;
    readMix(destination, range, channel, replace, withPreview, gain, memo);
}

Range LayerGroup::rangeIn(const LayerPtr& child, bool withPreview, RangeMemo& memo)
{
    const auto* group = dynamic_cast<const LayerGroup*>(child.data());
    if (!group)
        return child->range(withPreview);
    const auto known = memo.constFind(group);
    return known != memo.cend() ? *known : group->rangeOf(group->structure(), withPreview, &memo);
}

void LayerGroup::readMix(float* destination, Range range, int channel, bool replace, bool withPreview, float gain,
                         RangeMemo& memo) const
{
    if (!destination || range.length <= 0)
        return;
    // One consistent view of the group for the whole read; the children
    // lock themselves.
    const Structure now = structure();
    const SamplingFormat layout = format();
    const ToolTransform shown = display();
    const int sampleType = qMax(layout.sampleType, 1);
    const qint64 outFloats = channel == -1 ? qint64(layout.channels) * sampleType : sampleType;

    // The display transform scales time around the start of what the group holds.
    Range children;
    for (const LayerPtr& child : now.children)
        children = unite(children, rangeIn(child, withPreview, memo));
    qint64 pivot = children.start;
    const Range previewRange = now.preview ? now.preview->range(false) : Range();
    if (!previewRange.isEmpty())
        pivot = children.isEmpty() ? previewRange.start : qMin(pivot, previewRange.start);
    else if (children.isEmpty())
        pivot = 0;
    const double mapped =
        (double(range.start - pivot) - shown.timeOffset) / double(shown.timeScale) + double(pivot);
    const qint64 start = std::isfinite(mapped) && std::fabs(mapped) < 9.0e18 ? qRound64(mapped) : range.start;
    const Range stored{start, range.length};

    if (replace)
        zeroFloats(destination, range.length * outFloats);

    const float frequencyScale = shown.freqScale;
    // stretchMix works on int frame counts; the stretched block is the whole read.
    const bool stretched = frequencyScale != 1.0f
        && range.length * outFloats <= qint64(std::numeric_limits<int>::max());
    std::vector<float> buffer;
    if (stretched)
        buffer.assign(size_t(range.length * outFloats), 0.0f);
    float* target = stretched ? buffer.data() : destination;

    const bool solo = anySolo(now.children);
    for (const LayerPtr& child : now.children) {
        const bool heard = solo ? child->isSolo() : child->isEnabled();
        const float childGain = child->multiplier() * float(child->polarity()) * gain * (heard ? 1.0f : 0.0f);
        if (childGain == 0.0f)
            continue;
        const Range childRange = rangeIn(child, withPreview, memo);
        if (childRange.isEmpty() || intersect(childRange, stored).isEmpty())
            continue;
        if (const auto* group = dynamic_cast<const LayerGroup*>(child.data()))
            group->readMix(target, stored, channel, false, withPreview, childGain, memo);
        else
            child->readSamples(target, stored, channel, false, withPreview, childGain);
    }

    if (stretched)
        stretchMix(destination, buffer.data(), frequencyScale, int(range.length), int(range.length),
                   int(outFloats), 1.0f);
    if (withPreview && now.preview)
        now.preview->readSamples(destination, stored, channel, false, false, gain);
}

bool LayerGroup::writeSamples(const float*, Range, int, bool)
{
    return false;
}

void LayerGroup::clear()
{
    for (const LayerPtr& child : childList())
        child->clear();
}

void LayerGroup::moveBy(qint64 samples)
{
    for (const LayerPtr& child : childList())
        child->moveBy(samples);
}

void LayerGroup::setRange(Range range)
{
    for (const LayerPtr& child : childList())
        child->setRange(range);
}

void LayerGroup::extendRange(Range range)
{
    for (const LayerPtr& child : childList())
        child->extendRange(range);
}

void LayerGroup::insertTime(Range range)
{
    for (const LayerPtr& child : childList())
        child->insertTime(range);
}

void LayerGroup::removeTime(Range range)
{
    for (const LayerPtr& child : childList())
        child->removeTime(range);
}

void LayerGroup::crop(Range range)
{
    for (const LayerPtr& child : childList())
        child->crop(range);
}

void LayerGroup::resample(double ratio)
{
    for (const LayerPtr& child : childList())
        child->resample(ratio);
}

void LayerGroup::setFormat(SamplingFormat format)
{
    for (const LayerPtr& child : childList())
        child->setFormat(format);
    QWriteLocker locker(&m_lock);
    m_format = format;
}

void LayerGroup::convertFormat(SamplingFormat format, Matrix remix, QProgressDialog* progress)
{
    for (const LayerPtr& child : childList())
        child->convertFormat(format, remix, progress);
    {
        QWriteLocker locker(&m_lock);
        m_format = format;
    }
    ProgressStep::advance(progress);
}

bool LayerGroup::accepts(const LayerPtr& child) const
{
    if (!child || child.data() == this || child->format() != format())
        return false;
    return !child->isGroup() || child->pathTo(sharedFromThis()).isEmpty();
}

bool LayerGroup::acceptsAll(const QList<LayerPtr>& children) const
{
    for (const LayerPtr& child : children) {
        if (!accepts(child)) {
            qCWarning(lcLayer).noquote() << "group" << m_name << "refused"
                                         << (child ? child->name() : QStringLiteral("a null layer"));
            return false;
        }
    }
    return true;
}

void LayerGroup::markStructureChanged(Range range)
{
    uniteChanged(range);
    QMutexLocker locker(&m_changedMutex);
    m_structureChanged = true;
}

bool LayerGroup::hasModifiedRange() const
{
    QMutexLocker locker(&m_changedMutex);
    return m_changed.length > 0 || m_structureChanged;
}

LayerRange LayerGroup::takeModifiedRange()
{
    {
        QMutexLocker locker(&m_changedMutex);
        m_structureChanged = false;
    }
    return Layer::takeModifiedRange();
}

bool LayerGroup::insertChild(int index, LayerPtr child, bool markChanged)
{
    if (!accepts(child))
        return false;
    {
        QWriteLocker locker(&m_lock);
        editChildren([&](QList<LayerPtr>& children) {
            children.insert(qBound(0, index, children.size()), child);
        });
    }
    if (markChanged)
        markStructureChanged(child->range(false));
    return true;
}

bool LayerGroup::prependChild(LayerPtr child, bool markChanged)
{
    return insertChild(0, child, markChanged);
}

bool LayerGroup::appendChild(LayerPtr child, bool markChanged)
{
    // Past the end: inserted at the end of the list as it is then.
    return insertChild(std::numeric_limits<int>::max(), child, markChanged);
}

bool LayerGroup::moveChild(int from, int to)
{
    QWriteLocker locker(&m_lock);
    if (from < 0 || from >= m_children.size() || to < 0 || to >= m_children.size())
        return false;
    editChildren([&](QList<LayerPtr>& children) { children.move(from, to); });
    return true;
}

QList<LayerPtr> LayerGroup::removeDirectChild(const LayerPtr& child)
{
    bool removed = false;
    QList<LayerPtr> rest;
    {
        QWriteLocker locker(&m_lock);
        removed = m_children.contains(child);
        if (removed)
            editChildren([&](QList<LayerPtr>& children) { children.removeAll(child); });
        rest = m_children;
    }
    if (removed)
        markStructureChanged(child->range(false));
    return rest;
}

bool LayerGroup::removeChild(LayerPtr child, int mode)
{
    // This group, then the groups below that the mode reaches, in pre-order,
    // without recursion.
    QList<LayerPtr> rest = removeDirectChild(child);
    std::vector<LayerPtr> pending;
    for (;;) {
        for (int i = rest.size() - 1; mode != 0 && i >= 0; --i)
            if (rest.at(i)->isGroup() && (mode == 2 || rest.at(i)->isOpen()))
                pending.push_back(rest.at(i));
        if (pending.empty())
            return true;
        const LayerPtr next = std::move(pending.back());
        pending.pop_back();
        rest.clear();
        if (auto* group = dynamic_cast<LayerGroup*>(next.data()))
            rest = group->removeDirectChild(child);
        else
            next->removeChild(child, mode);
    }
}

bool LayerGroup::removeAllChildren()
{
    const Range before = range(false);
    bool removed = false;
    {
        QWriteLocker locker(&m_lock);
        removed = !m_children.isEmpty();
        m_children.clear();
        m_childrenHandedOut = false;
    }
    if (removed)
        markStructureChanged(before);
    else
        uniteChanged(before);
    return true;
}

bool LayerGroup::contains(LayerPtr layer, int mode) const
{
    if (!layer)
        return false;
    const Structure now = structure();
    if (layer == now.preview || now.children.contains(layer))
        return true;
    if (mode == 0)
        return false;
    // The children still to ask, without recursion: a group of ours answers
    // for its own list and preview and hands its children on.
    std::vector<LayerPtr> pending(now.children.cbegin(), now.children.cend());
    while (!pending.empty()) {
        const LayerPtr child = std::move(pending.back());
        pending.pop_back();
        if (mode != 2 && !child->isOpen())
            continue;
        const auto* group = dynamic_cast<const LayerGroup*>(child.data());
        if (!group) {
            if (child->contains(layer, mode))
                return true;
            continue;
        }
        const Structure below = group->structure();
        if (layer == below.preview || below.children.contains(layer))
            return true;
        pending.insert(pending.end(), below.children.cbegin(), below.children.cend());
    }
    return false;
}

QList<LayerPtr> LayerGroup::children(int mode) const
{
    const QList<LayerPtr> direct = childList();
    if (mode == 0)
        return direct;
    QList<LayerPtr> all;
    walkBelow(LayerPtr(), direct, [&](const LayerPtr& node, const LayerPtr&, int) {
        all.append(node);
        return mode == 2 || node->isOpen();
    });
    return all;
}

QList<LayerPtr> LayerGroup::pathTo(LayerPtr layer) const
{
    if (!layer)
        return {};
    const LayerPtr self = sharedFromThis();
    if (layer.data() == this)
        return {self};
    // Depth first, the groups last entered on the levels above a node are
    // the way down to it: the first path found, without recursion.
    QList<LayerPtr> way{self};
    QList<LayerPtr> path;
    walkBelow(self, childList(), [&](const LayerPtr& node, const LayerPtr&, int level) {
        if (!path.isEmpty())
            return false;
        way.erase(way.begin() + level, way.end());
        if (node->isGroup() && node != layer) {
            way.append(node);
            return true;
        }
        const QList<LayerPtr> below = node == layer ? QList<LayerPtr>{node} : node->pathTo(layer);
        if (!below.isEmpty())
            path = way + below;
        return false;
    });
    return path;
}

LayerPtr LayerGroup::ancestorOf(LayerPtr layer, int mode) const
{
    const QList<LayerPtr> path = pathTo(layer);
    if (path.size() < 2)
        return {};
    if (mode == 0)
        return path.first();
    if (mode == 1) {
        // The row that shows the layer in the layers panel: the first folded group on the way.
        for (int i = 0; i < path.size() - 1; ++i)
            if (!path[i]->isOpen())
                return path[i];
    }
    return path[path.size() - 2];
}

void LayerGroup::replaceChildren(const QList<LayerPtr>& children, bool open)
{
    const Range before = range(false);
    bool changed = false;
    {
        QWriteLocker locker(&m_lock);
        changed = open != m_open || children != m_children;
        m_open = open;
        m_children = children;
        handOutChildren();
    }
    uniteChanged(before);
    if (changed)
        markStructureChanged(range(false));
    else
        uniteChanged(range(false));
}

void LayerGroup::copyFrom(LayerPtr source, Range range)
{
    if (!source)
        return;
    if (!source->isGroup()) {
        for (const LayerPtr& child : childList())
            child->copyFrom(source, range);
        return;
    }
    const QList<LayerPtr> taken = source->children(0);
    if (!acceptsAll(taken))
        return;
    replaceChildren(taken, source->isOpen());
}

void LayerGroup::mixFrom(LayerPtr source, bool replace, float gain)
{
    if (!source)
        return;
    if (!source->isGroup()) {
        for (const LayerPtr& child : childList())
            child->mixFrom(source, replace, gain);
        return;
    }
    const QList<LayerPtr> taken = source->children(0);
    if (!acceptsAll(taken))
        return;
    uniteChanged(this->range(false));
    {
        QWriteLocker locker(&m_lock);
        editChildren([&](QList<LayerPtr>& children) {
            for (const LayerPtr& child : taken)
                children.removeAll(child);
            children.append(taken);
        });
    }
    if (taken.isEmpty())
        uniteChanged(this->range(false));
    else
        markStructureChanged(this->range(false));
}

QList<LayerPtr> LayerGroup::resetOwnChanges(int mode, RangeMemo* memo)
{
    QWriteLocker locker(&m_lock);
    resetGroupBackupLocked(memo);
    replaceChanged({});
    {
        QMutexLocker changedLocker(&m_changedMutex);
        m_structureChanged = false;
    }
    return mode != 0 && (mode == 2 || m_open) ? m_children : QList<LayerPtr>();
}

void LayerGroup::resetChanges(int mode)
{
    // This group, then the nodes the mode reaches, in pre-order without
    // recursion; the walk measures every group's range once.
    RangeMemo measured;
    QList<LayerPtr> reached = resetOwnChanges(mode, &measured);
    std::vector<LayerPtr> pending;
    for (;;) {
        for (int i = reached.size() - 1; i >= 0; --i)
            pending.push_back(reached.at(i));
        if (pending.empty())
            return;
        const LayerPtr next = std::move(pending.back());
        pending.pop_back();
        reached.clear();
        if (auto* group = dynamic_cast<LayerGroup*>(next.data()))
            reached = group->resetOwnChanges(mode, &measured);
        else
            next->resetChanges(mode);
    }
}

LayerState LayerGroup::takeState()
{
    LayerState state;
    QWriteLocker locker(&m_lock);
    if (!m_keepsBackup || !m_backupLayer)
        return state;
    state.backup = m_backupLayer;
    state.backupStart = m_backupRange.start;
    state.backupLength = m_backupRange.length;
    state.current = snapshotLocked();
    RangeMemo measured;
    const Range now = rangeOf({m_children, m_preview, m_open}, false, &measured);
    state.start = now.start;
    state.length = now.length;
    resetGroupBackupLocked(&measured);
    return state;
}

void LayerGroup::restoreState(LayerState state, bool redo)
{
    LayerPtr source;
    if (state.isEmpty()) {
        if (redo)
            return;
        QReadLocker locker(&m_lock);
        source = m_backupLayer;
    } else {
        source = redo ? state.current : state.backup;
    }
    if (!source || !source->isGroup() || source.data() == this)
        return;
    replaceChildren(source->children(0), source->isOpen());
    QWriteLocker locker(&m_lock);
    resetBackupLocked();
}
