#pragma once

#include "pluginapi/IUtil.h"
#include "pluginapi/Marker.h"
#include "pluginapi/MetaData.h"
#include "pluginapi/SamplingFormat.h"
#include "pluginapi/SpectralMarker.h"

#include <QString>
#include <QStringList>
#include <QtPlugin>

class QWidget;

// Imports and exports audio files. The root object derives from QObject
// first. Called on the GUI thread only. The order of the virtual operations
// is part of the binary contract.
class IFilePlugin : public IUtil
{
public:
    // Called once after the IUtil table is written; false drops the plug-in.
    virtual bool initialize(QString pluginPath, QWidget* mainWindow) = 0;
    virtual QString name() const = 0;
    virtual QStringList importFilters() const = 0; // as "Microsoft WAV (*.wav)"
    virtual QStringList exportFilters() const = 0;
    // Reads sourcePath and writes its samples to the new raw sample file
    // rawPath (32-bit floats, channels interleaved); fills the format, lists,
    // bit depth and float flag found. False, or a sample rate of 0 in the
    // returned format, is a failed import.
    virtual bool importFile(QString filter, QString sourcePath, QString rawPath, SamplingFormat* format,
                            MetaData* metaData, MarkerList* markers, SpectralMarkerList* spectralMarkers,
                            int* bits, bool* isFloat) = 0;
    // Writes the raw sample file as targetPath with the lists (already limited
    // to the exported range and relative to its start). bits 0 and isFloat
    // false leave the sample format to the plug-in. False is a failed export.
    virtual bool exportFile(QString filter, QString rawPath, QString targetPath, SamplingFormat format,
                            MetaData metaData, MarkerList markers, SpectralMarkerList spectralMarkers, int bits,
                            bool isFloat) = 0;

protected:
    // The root object is a QObject and is deleted as one, by its loader.
    IFilePlugin() = default;
    ~IFilePlugin() = default;
};

Q_DECLARE_INTERFACE(IFilePlugin, "com.Application.IFilePlugin")
