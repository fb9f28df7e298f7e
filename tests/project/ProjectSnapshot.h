/*
 * Flattens a live project into plain values, so that two projects can be compared without touching
 * their layers. ProjectSnapshot::of() walks the node list once and copies settings and stored
 * samples into NodeSnapshot records. structureDifferences() compares everything except the
 * samples, and differences() runs it first and then adds the sample check, so a test can choose
 * how deep to look. The stream operators build on one another, from formats and markers up to the
 * whole snapshot. noiseLayer() stands apart from this and makes repeatable test layers from a
 * seed.
 */
#pragma once

// A project's content as values, to compare projects bit for bit: the
// format, the nodes below the project group in pre-order with every setting
// and every stored sample, the active layer, metadata and markers. Also
// passed between processes through QDataStream.

#include "core/Layer.h"
#include "core/LayerGroup.h"
#include "project/ProjectState.h"
#include "tests/support/TestSupport.h"

#include "pluginapi/ILayer.h"

#include <QByteArray>
#include <QDataStream>
#include <QStringList>

// Value types of the program have no stream operators of their own.
inline QDataStream& operator<<(QDataStream& out, const SamplingFormat& f)
{
    // The stream holds bare values with no names or tags, so this order must match operator>>
    // below; a field added to one must be added to the other at the same place.
    return out << f.sampleType << f.sampleRate << f.channelsType << f.channels << f.channelsMask;
}
inline QDataStream& operator>>(QDataStream& in, SamplingFormat& f)
{
    return in >> f.sampleType >> f.sampleRate >> f.channelsType >> f.channels >> f.channelsMask;
}
inline QDataStream& operator<<(QDataStream& out, const Marker& m)
{
    return out << m.id << m.position << m.length << m.description;
}
inline QDataStream& operator>>(QDataStream& in, Marker& m)
{
    return in >> m.id >> m.position >> m.length >> m.description;
}
inline QDataStream& operator<<(QDataStream& out, const SpectralMarker& m)
{
    return out << m.time << m.freq << m.width << m.height << m.description;
}
inline QDataStream& operator>>(QDataStream& in, SpectralMarker& m)
{
    return in >> m.time >> m.freq >> m.width >> m.height >> m.description;
}
namespace TestSupport {

struct NodeSnapshot
{
    int depth = 0;
    bool group = false;
    QString name;
    bool enabled = false;
    bool solo = false;
    int polarity = 0;
    float multiplier = 0.0f;
    quint32 color = 0;
    SamplingFormat format;
    bool open = false;
    int children = 0;
    qint64 start = 0;
    QByteArray samples; // the stored frames, raw floats

    // Both factors are widened first, so the byte counts in of() are worked out in 64 bits. Two
    // floats per frame give 2 * 4 = 8 bytes.
    qint64 frameBytes() const { return qint64(format.floatsPerFrame()) * qint64(sizeof(float)); }
    // Derived from the byte count instead of being stored. The check keeps a format with no floats
    // per frame from dividing by zero.
    qint64 frames() const { return frameBytes() > 0 ? samples.size() / frameBytes() : 0; }
};

struct ProjectSnapshot
{
    SamplingFormat format;
    QList<NodeSnapshot> nodes;
    // Stays -1 when the active layer is not among the nodes below the project group.
    int activeNode = -1; // index into nodes
    MetaData metaData;
    MarkerList markers;
    SpectralMarkerList spectralMarkers;

    static ProjectSnapshot of(const ProjectState& state)
    {
        ProjectSnapshot snapshot;
        snapshot.format = state.format;
        const LayerPtr project = state.layerRoot.layer(LayerRoot::Project);
        const LayerPtr active = state.layerRoot.layer(LayerRoot::Active);
        const QList<LayerPtr> nodes = project->children(2);
        // Each group's level and the children still to come, as the project
        // files rebuild the tree: one pass, not one search per node.
        QList<QPair<int, int>> waiting;
        // The walk relies on parents coming before their children. For G1{G2{L1}, L2}, E: G1 gets
        // level 1 and waits for 2, G2 gets level 2 and waits for 1, L1 gets level 3 and ends G2's
        // wait, L2 gets level 2 and ends G1's, and E finds nothing waiting and gets level 1.
        for (const LayerPtr& node : nodes) {
            NodeSnapshot n;
            // Read before the count goes down, because the last child removes its parent's entry
            // and the level with it.
            n.depth = waiting.isEmpty() ? 1 : waiting.last().first + 1;
            if (!waiting.isEmpty() && --waiting.last().second == 0)
                waiting.removeLast();
            n.group = node->isGroup();
            n.name = node->name();
            n.enabled = node->isEnabled();
            n.solo = node->isSolo();
            n.polarity = node->polarity();
            n.multiplier = node->multiplier();
            n.color = node->color().rgba();
            n.format = node->format();
            n.open = node->isOpen();
            n.children = node->children(0).size();
            if (n.group && n.children > 0)
                waiting.append({n.depth, n.children});
            // A group's start is not compared, and measuring each would
            // cost its whole subtree.
            const Range range = n.group ? Range() : node->range(false);
            n.start = range.start;
            if (!n.group && range.length > 0) {
                // Sized before the read, since readSamples() fills the buffer through a raw
                // pointer. 1000 frames of two floats need 8000 bytes.
                n.samples.resize(int(range.length * n.frameBytes()));
                node->readSamples(reinterpret_cast<float*>(n.samples.data()), range, -1, true, false, 1.0f);
            }
            // Taken before the append, when the list's size is still the index this node is about
            // to get.
            if (node == active)
                snapshot.activeNode = snapshot.nodes.size();
            snapshot.nodes.append(n);
        }
        snapshot.metaData = state.metaData;
        snapshot.markers = state.markers;
        snapshot.spectralMarkers = state.spectralMarkers;
        return snapshot;
    }

    // The differences in settings, tree and lists (not the samples), one
    // line each; empty when there are none.
    QStringList structureDifferences(const ProjectSnapshot& other) const
    {
        QStringList differences;
        if (format != other.format)
            differences << QStringLiteral("format");
        if (nodes.size() != other.nodes.size())
            differences << QStringLiteral("%1 nodes, not %2").arg(nodes.size()).arg(other.nodes.size());
        // Stops at the shorter list, so a surplus node shows up in the count line above and no
        // index runs past the end.
        for (int i = 0; i < qMin(nodes.size(), other.nodes.size()); ++i) {
            const NodeSnapshot& a = nodes[i];
            const NodeSnapshot& b = other.nodes[i];
            // The open state counts for groups and the start for layers. The multiplier is
            // compared exactly, without a tolerance.
            if (a.depth != b.depth || a.group != b.group || a.name != b.name || a.enabled != b.enabled
                || a.solo != b.solo || a.polarity != b.polarity || a.multiplier != b.multiplier
                || a.color != b.color || a.format != b.format || a.children != b.children
                || (a.group && a.open != b.open) || (!a.group && a.start != b.start))
                differences << QStringLiteral("settings of node %1 (%2)").arg(i).arg(a.name);
        }
        if (activeNode != other.activeNode)
            differences << QStringLiteral("active node %1, not %2").arg(activeNode).arg(other.activeNode);
        if (metaData != other.metaData)
            differences << QStringLiteral("metadata");
        if (markers != other.markers)
            differences << QStringLiteral("markers");
        if (spectralMarkers != other.spectralMarkers)
            differences << QStringLiteral("spectral markers");
        return differences;
    }

    // structureDifferences() and the nodes whose samples differ.
    QStringList differences(const ProjectSnapshot& other) const
    {
        QStringList found = structureDifferences(other);
        for (int i = 0; i < qMin(nodes.size(), other.nodes.size()); ++i) {
            // Compares bytes, not float values, so 0.0 and -0.0 count as different while two NaNs
            // with the same bits count as equal.
            if (nodes[i].samples != other.nodes[i].samples)
                found << QStringLiteral("samples of node %1 (%2)").arg(i).arg(nodes[i].name);
        }
        return found;
    }
};

inline QDataStream& operator<<(QDataStream& out, const NodeSnapshot& n)
{
    // The order must match the reader below. The nested format goes through its own operator
    // above.
    return out << n.depth << n.group << n.name << n.enabled << n.solo << n.polarity << n.multiplier << n.color
               << n.format << n.open << n.children << n.start << n.samples;
}
inline QDataStream& operator>>(QDataStream& in, NodeSnapshot& n)
{
    return in >> n.depth >> n.group >> n.name >> n.enabled >> n.solo >> n.polarity >> n.multiplier >> n.color
           >> n.format >> n.open >> n.children >> n.start >> n.samples;
}
inline QDataStream& operator<<(QDataStream& out, const ProjectSnapshot& s)
{
    return out << s.format << s.nodes << s.activeNode << s.metaData << s.markers << s.spectralMarkers;
}
inline QDataStream& operator>>(QDataStream& in, ProjectSnapshot& s)
{
    return in >> s.format >> s.nodes >> s.activeNode >> s.metaData >> s.markers >> s.spectralMarkers;
}

// A plain layer with history backup holding `frames` frames of seeded noise
// from `start`.
inline LayerPtr noiseLayer(const SamplingFormat& format, const QString& name, qint64 start, qint64 frames,
                           unsigned seed)
{
    LayerPtr layer =
        Layer::create(format, name, true, false, 1, 1.0f, QColor(Qt::white), start, QString(), false, true);
    // One value for each float of a frame: 1000 frames of two floats take 2000 values. The same
    // seed is meant to give the same layer again.
    const std::vector<float> samples = randomFloats(size_t(frames * format.floatsPerFrame()), seed);
    layer->writeSamples(samples.data(), Range{start, frames}, -1, true);
    layer->resetChanges(0);
    return layer;
}

} // namespace TestSupport
