#pragma once

// The project the project-file tests write and read: a nested tree
// G1{G2{L1}, L2} and an empty layer E, with settings that differ from the
// defaults, metadata, markers and spectral markers. Also a session folder of
// its own for each test case, whose files the tests count.

#include "core/LayerGroup.h"
#include "project/LayerTreeBuilder.h"
#include "project/ProjectState.h"
#include "tests/project/ProjectSnapshot.h"
#include "tests/support/ProjectDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace TestSupport {

inline Layer* plain(const LayerPtr& layer)
{
    return static_cast<Layer*>(layer.data());
}

// `frames` frames in each of L1 and L2.
inline ProjectState nestedProject(qint64 frames = 1000, quint32 number = 1)
{
    ProjectState state(number);
    state.setFormat(stereo(48000.0, 0x3));
    const SamplingFormat format = state.format;
    const LayerPtr project = state.layerRoot.layer(LayerRoot::Project);
    const LayerPtr g1 =
        LayerGroup::create(format, QStringLiteral("G1"), true, false, -1, 0.75f, QColor(0x12, 0x34, 0x56), false, true);
    const LayerPtr g2 = LayerGroup::create(format, QStringLiteral("G2 \u00fcber <&> \"q\""), false, true, 1, 1.5f,
                                           QColor(Qt::red), true, true);
    const LayerPtr l1 = noiseLayer(format, QStringLiteral("L1"), 100, frames, 1);
    plain(l1)->m_polarity = -1;
    plain(l1)->m_multiplier = 0.1f;
    plain(l1)->m_color = QColor(0, 200, 100);
    const LayerPtr l2 = noiseLayer(format, QStringLiteral("L2\ttab"), -37, frames * 3 / 4 + 1, 2);
    plain(l2)->m_solo = true;
    plain(l2)->m_enabled = false;
    plain(l2)->m_multiplier = 1e-7f;
    const LayerPtr empty = Layer::create(format, QStringLiteral("E"), true, false, 1, 2.0f, QColor(Qt::blue), 5,
                                         QString(), false, true);
    project->appendChild(g1, false);
    g1->appendChild(g2, false);
    g2->appendChild(l1, false);
    g1->appendChild(l2, false);
    project->appendChild(empty, false);
    state.metaData = {{QStringLiteral("INAM"), QStringLiteral("Name")},
                      {QStringLiteral("ICMT"), QStringLiteral("line one\nline two, <&> \"quoted\"")},
                      {QStringLiteral("IART"), QString()}};
    state.markers = {Marker(1, Range{44100, 0}, QStringLiteral("point")),
                     Marker(7, Range{-5, 3000000000LL}, QStringLiteral("region \u2603"))};
    state.spectralMarkers = {SpectralMarker(1234567.25, 440.125, -1.0, -1.0, QStringLiteral("point")),
                             SpectralMarker(0.1, 1e-9, 12345.678, 22050.0, QString())};
    LayerTreeBuilder::finish(state.layerRoot);
    return state;
}

// A session folder of its own, set as "sessionpath" while it lives.
class SessionFolderFixture
{
public:
    SessionFolderFixture()
    {
        setProjectDefaults();
        qApp->setProperty("sessionpath", m_folder.path());
    }
    ~SessionFolderFixture() { qApp->setProperty("sessionpath", QVariant()); }

    QString path() const { return m_folder.path(); }
    QString filePath(const QString& name) const { return m_folder.filePath(name); }
    // The files in the folder, by name.
    QStringList files() const
    {
        return QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

private:
    QTemporaryDir m_folder;
};

} // namespace TestSupport
