#pragma once

// Two file plug-ins for the import and export tests: the fixture WAV
// plug-in's module and a copy of it under another name, so that each is an
// instance of its own with its own properties (filters, misbehaviour,
// records of the last export). Both get the program's function table before
// their initialize, as the plug-in host does.

#include "app/PluginUtilities.h"

#include "pluginapi/IFilePlugin.h"

#include <QFile>
#include <QPluginLoader>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <cstring>
#include <memory>
#include <vector>

namespace TestSupport {

class FixtureFilePlugins
{
public:
    static constexpr const char* WavFilter = "Microsoft WAV (*.wav)";

    FixtureFilePlugins()
    {
        const QString copy = m_dir.filePath(QStringLiteral("fixturefilecopy.so"));
        if (!QFile::copy(QStringLiteral(KORVANE_FILE_PLUGIN), copy)) {
            m_error = QStringLiteral("cannot copy the fixture plug-in");
            return;
        }
        for (const QString& path : {QStringLiteral(KORVANE_FILE_PLUGIN), copy}) {
            auto loader = std::make_unique<QPluginLoader>(path);
            auto* plugin = qobject_cast<IFilePlugin*>(loader->instance());
            if (!plugin) {
                m_error = loader->errorString();
                return;
            }
            fillPluginUtilities(plugin);
            if (!plugin->initialize(path, nullptr)) {
                m_error = QStringLiteral("initialize failed");
                return;
            }
            m_plugins << plugin;
            m_objects << loader->instance();
            m_loaders.push_back(std::move(loader));
        }
    }

    bool isReady() const { return m_plugins.size() == 2; }
    QString errorString() const { return m_error; }

    QList<IFilePlugin*> plugins() const { return m_plugins; }
    IFilePlugin* plugin(int index) const { return m_plugins.at(index); }
    QObject* object(int index) const { return m_objects.at(index); }

    // Both offer only the WAV filter again and behave.
    void reset()
    {
        for (QObject* object : qAsConst(m_objects)) {
            object->setProperty("importFilters", QStringList{QString::fromLatin1(WavFilter)});
            object->setProperty("exportFilters", QStringList{QString::fromLatin1(WavFilter)});
            for (const char* name : {"failImport", "failExport", "reportFormat", "reportSpectralMarkers",
                                     "targetBytes", "lastExport", "exportCount"})
                object->setProperty(name, QVariant());
        }
    }

    // Writes `samples` (interleaved frames of `format`) as the WAV file
    // `path` through the first plug-in, with the bit depth (0 and false: 32-bit
    // float), markers and metadata; its records stay as they were.
    bool writeWav(const QString& path, const SamplingFormat& format, const std::vector<float>& samples, int bits,
                  bool isFloat, const MarkerList& markers = {}, const MetaData& metaData = {})
    {
        const QString raw = m_dir.filePath(QStringLiteral("source.pcm"));
        QFile file(raw);
        const qint64 bytes = qint64(samples.size() * sizeof(float));
        if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char*>(samples.data()), bytes) != bytes)
            return false;
        file.close();
        const QVariant last = object(0)->property("lastExport");
        const QVariant count = object(0)->property("exportCount");
        const QVariant failing = object(0)->property("failExport");
        object(0)->setProperty("failExport", QVariant());
        const bool written = plugin(0)->exportFile(QString::fromLatin1(WavFilter), raw, path, format, metaData,
                                                   markers, {}, bits, isFloat);
        object(0)->setProperty("lastExport", last);
        object(0)->setProperty("exportCount", count);
        object(0)->setProperty("failExport", failing);
        QFile::remove(raw);
        return written;
    }

    // Reads the WAV file `path` back through the first plug-in: its
    // interleaved samples, empty when it cannot be read.
    std::vector<float> readWav(const QString& path, SamplingFormat* format = nullptr)
    {
        const QString raw = m_dir.filePath(QStringLiteral("back.pcm"));
        SamplingFormat read;
        MetaData metaData;
        MarkerList markers;
        SpectralMarkerList spectralMarkers;
        int bits = 0;
        bool isFloat = false;
        std::vector<float> samples;
        if (plugin(0)->importFile(QString::fromLatin1(WavFilter), path, raw, &read, &metaData, &markers,
                                  &spectralMarkers, &bits, &isFloat)) {
            QFile file(raw);
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = file.readAll();
                samples.resize(size_t(bytes.size()) / sizeof(float));
                std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
            }
        }
        QFile::remove(raw);
        if (format)
            *format = read;
        return samples;
    }

    // What the plug-in was handed by its last export (empty: none since reset).
    QVariantMap lastExport(int index) const { return object(index)->property("lastExport").toMap(); }
    int exportCount(int index) const { return object(index)->property("exportCount").toInt(); }

private:
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<QPluginLoader>> m_loaders;
    QList<IFilePlugin*> m_plugins;
    QList<QObject*> m_objects;
    QString m_error;
};

} // namespace TestSupport
