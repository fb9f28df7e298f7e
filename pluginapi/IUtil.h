#pragma once

#include "pluginapi/Complex.h"
#include "pluginapi/Marker.h"
#include "pluginapi/Matrix.h"
#include "pluginapi/MetaData.h"
#include "pluginapi/SamplingFormat.h"

#include <QByteArray>
#include <QString>

class ILayer;
class IResampler;
class QWidget;

// The program functions a plug-in may call. The program writes all 34
// entries into every plug-in object before its initialize; a plug-in links no
// symbol of the program and reaches these functions only through this table.
//
// The order of the entries is part of the binary contract with the plug-ins:
// never reorder, insert or remove one. The table holds nothing else.
//
// Vector kernels: destination first, then sources, then scalars, then the
// count. The 64-bit counts are split internally; the 32-bit ones are not.
// createResampler / createRatioResampler: the caller owns the new object.
struct IUtil
{
    void (*copy)(float* destination, const float* source, qint64 count) = nullptr;
    void (*zero)(float* destination, qint64 count) = nullptr;
    void (*mul)(float* destination, const float* a, const float* b, qint64 count) = nullptr;
    void (*mulC)(float* destination, const float* source, float value, qint64 count) = nullptr;
    void (*add)(float* destination, const float* a, const float* b, qint64 count) = nullptr;
    void (*addC)(float* destination, const float* source, float value, qint64 count) = nullptr;
    void (*sub)(float* destination, const float* a, const float* b, qint64 count) = nullptr;
    void (*addProduct)(float* accumulator, const float* a, const float* b, qint64 count) = nullptr;
    void (*addProductC)(float* accumulator, const float* source, float value, qint64 count) = nullptr;
    void (*div)(float* destination, const float* a, const float* b, qint64 count) = nullptr;
    void (*sqrt)(float* destination, const float* source, int count) = nullptr;
    float (*maxAbs)(const float* source, int count) = nullptr;
    float (*sum)(const float* source, int count) = nullptr;
    void (*powerSpectrum)(float* destination, const Complex* source, int count) = nullptr;
    void (*magnitude)(float* destination, const Complex* source, int count) = nullptr;
    void (*phase)(float* destination, const Complex* source, int count) = nullptr;

    int (*channelPositionCount)(int channelsType) = nullptr;
    int (*channelCount)(qint64 mask) = nullptr;
    qint64 (*defaultMask)(int channelsType, int count) = nullptr;
    qint64 (*channelMaskFromBytes)(const QByteArray& bytes) = nullptr;
    qint64 (*nthChannelBit)(qint64 mask, int n) = nullptr;
    QString (*channelName)(int channelsType, qint64 mask, int index) = nullptr;
    QString (*channelShortName)(int channelsType, qint64 mask, int index) = nullptr;
    SamplingFormat (*formatDialog)(const SamplingFormat& current, qint64* length, bool* reinterpret,
                                   const QString& title, const QString& acceptText, QWidget* parent) = nullptr;
    Matrix (*remixMatrix)(int channelsType, qint64 inputMask, qint64 outputMask, bool derive) = nullptr;
    Matrix (*remixDialog)(const SamplingFormat& input, const SamplingFormat& output, Matrix initial,
                          QWidget* parent) = nullptr;

    IResampler* (*createResampler)(const SamplingFormat* input, const SamplingFormat* output,
                                   Matrix remix) = nullptr;
    IResampler* (*createRatioResampler)(const SamplingFormat* format, double ratio) = nullptr;

    bool (*writeWavSamples)(QString path, bool isFloat, int bits, ILayer* layer) = nullptr;
    bool (*writeWavMarkers)(QString path, QList<Marker> markers) = nullptr;
    bool (*writeWavInfo)(QString path, MetaData info) = nullptr;
    bool (*readWavSamples)(QString path, ILayer* layer, qint64 start) = nullptr;
    bool (*readWavMarkers)(QString path, QList<Marker>* markers) = nullptr;
    bool (*readWavInfo)(QString path, MetaData* info) = nullptr;
};

static_assert(sizeof(IUtil) == 34 * sizeof(void*), "IUtil holds exactly its 34 entries");
