#pragma once

// The layers panel on a small published project: the real undo model, the
// panel and a recorder of what the panel sends. Trees are written as text:
// names separated by blanks ("_" stands for a blank inside a name), a name
// followed by "(" opens an open group and by "[" a closed one, ")" or "]"
// closes it. Flags after a colon: "e" empty (no samples), "m" muted, "s"
// solo, "h" half gain and inverted polarity. Layers hold noise seeded from
// their names, 64 frames of one channel.

#include "core/HistoryEntry.h"
#include "core/IEvent.h"
#include "core/Layer.h"
#include "core/LayerGroup.h"
#include "core/LayerRoot.h"
#include "engine/HistoryModel.h"
#include "panels/LayersPanel.h"
#include "widgets/QColorTool.h"

#include "bench/support/LayerFixtures.h"

#include <QCryptographicHash>
#include <QStringList>
#include <QtTest>

#include <memory>
#include <vector>

namespace layerstest {

constexpr qint64 Frames = 64;

// What the panel sends, in order.
class Recorder : public IEvent
{
public:
    Recorder() : IEvent(QStringLiteral("Recorder")) {}

    QList<int> ids;
    QList<LayerPtr> layers;        // of LayerActivate and the setting events
    QList<LayerRange> ranges;      // of LayerContentChange
    QStringList historyNames;
    QList<Area> areas;

    void clear()
    {
        ids.clear();
        layers.clear();
        ranges.clear();
        historyNames.clear();
        areas.clear();
    }

    void onLayerChange(int id, const LayerPtr& layer) override
    {
        ids << id;
        layers << layer;
    }
    void onLayerContentChange(int id, const LayerRange& range) override
    {
        ids << id;
        ranges << range;
    }
    void onHistoryRecord(int id, const HistoryEntry& entry) override
    {
        ids << id;
        historyNames << entry.name();
    }
    void onDisplayAreaChange(int id, const Area& area) override
    {
        ids << id;
        areas << area;
    }
};

inline std::vector<float> noiseFor(const QString& name)
{
    const uint seed = qHash(name) + 1;
    return TestSupport::randomFloats(size_t(Frames), seed);
}

// A tree under "Project", the layers by name, and the text of a tree.
class TreeBuilder
{
public:
    explicit TreeBuilder(const SamplingFormat& format) : m_format(format) {}

    void build(const LayerPtr& project, const QString& text)
    {
        QList<LayerPtr> stack{project};
        for (const QString& token : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (token == QLatin1String(")") || token == QLatin1String("]")) {
                stack.removeLast();
                continue;
            }
            QString word = token;
            const bool group = word.endsWith(QLatin1Char('(')) || word.endsWith(QLatin1Char('['));
            const bool open = word.endsWith(QLatin1Char('('));
            if (group)
                word.chop(1);
            const QString flags = word.section(QLatin1Char(':'), 1);
            const QString name = word.section(QLatin1Char(':'), 0, 0).replace(QLatin1Char('_'), QLatin1Char(' '));
            LayerPtr layer = group ? TestSupport::newGroup(m_format, name, open) : TestSupport::newLayer(m_format);
            auto* settings = static_cast<Layer*>(layer.data());
            settings->m_name = name;
            settings->m_color = Qt::red;
            if (!group && !flags.contains(QLatin1Char('e'))) {
                const std::vector<float> noise = noiseFor(name);
                layer->writeSamples(noise.data(), Range{0, Frames}, -1, true);
            }
            settings->m_enabled = !flags.contains(QLatin1Char('m'));
            settings->m_solo = flags.contains(QLatin1Char('s'));
            if (flags.contains(QLatin1Char('h'))) {
                settings->m_multiplier = 0.5f;
                settings->m_polarity = -1;
            }
            stack.last()->appendChild(layer, false);
            if (group)
                stack.append(layer);
        }
        // The tree as built is the state the first undo step goes back to.
        project->resetChanges(2);
    }

    static LayerPtr find(const LayerPtr& project, const QString& name)
    {
        for (const LayerPtr& layer : project->children(2)) {
            if (layer->name() == name)
                return layer;
        }
        return {};
    }

    // The tree in the builder's syntax, without flags; "(" for any group.
    static QString text(const LayerPtr& group)
    {
        QStringList parts;
        for (const LayerPtr& child : group->children(0)) {
            QString name = child->name();
            name.replace(QLatin1Char(' '), QLatin1Char('_'));
            if (child->isGroup()) {
                const QString inner = text(child);
                parts << name + QStringLiteral("(") + (inner.isEmpty() ? QString() : QLatin1Char(' ') + inner)
                             + QStringLiteral(" )");
            } else {
                parts << name;
            }
        }
        return parts.join(QLatin1Char(' '));
    }

    // The structure, names, settings and every node's samples (a group's
    // mix), for bit-exact comparison.
    static QStringList snapshot(const LayerPtr& project)
    {
        QStringList lines{text(project)};
        for (const LayerPtr& layer : project->children(2)) {
            lines << QStringLiteral("%1 %2 %3 %4 %5 %6")
                         .arg(layer->name())
                         .arg(layer->isEnabled())
                         .arg(layer->multiplier())
                         .arg(layer->polarity())
                         .arg(layer->color().name(), QString::fromLatin1(TestSupport::fingerprint(layer).toHex()));
        }
        return lines;
    }

private:
    SamplingFormat m_format;
};

class LayersFixture
{
public:
    explicit LayersFixture(const QString& tree, const QString& active = QString())
        : format(TestSupport::makeFormat(1, SamplingFormat::Real, 1000.0)),
          root(format),
          builder(format)
    {
        QColorTool::resetColorCycle();
        builder.build(project(), tree);
        if (!active.isEmpty())
            root.setActiveLayer(layer(active));
        // The undo model registers before the panel, as in the main window.
        history = std::make_unique<HistoryModel>();
        panel = std::make_unique<LayersPanel>();
        panel->resize(300, 900);
        recorder = std::make_unique<Recorder>();
        IEvent::send(nullptr, SamplingFormatChange, format, nullptr);
        IEvent::send(nullptr, LayerRootChange, root, nullptr);
        IEvent::send(nullptr, HistoryListChange, HistoryList{HistoryEntry(QStringLiteral("New"))}, nullptr);
        IEvent::send(nullptr, HistoryActivate, 0, nullptr);
        recorder->clear();
    }

    LayerPtr project() const { return root.layer(LayerRoot::Project); }
    LayerPtr active() const { return root.layer(LayerRoot::Active); }
    LayerPtr layer(const QString& name) const { return TreeBuilder::find(project(), name); }
    QString tree() const { return TreeBuilder::text(project()); }
    QStringList snapshot() const { return TreeBuilder::snapshot(project()); }

    TestSupport::SessionFolderFixture session;
    SamplingFormat format;
    LayerRoot root;
    TreeBuilder builder;
    std::unique_ptr<HistoryModel> history;
    std::unique_ptr<LayersPanel> panel;
    std::unique_ptr<Recorder> recorder;
};

} // namespace layerstest
