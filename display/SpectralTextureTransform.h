#pragma once

#include "display/ISpectralTextureTransform.h"

#include <QtGlobal>

#include <atomic>
#include <memory>

class ILayer;
class Transform;

// The frame runnable of a spectrogram texture thread for samples of type T:
// float for a real transform, Complex for a complex one (see
// ISpectralTextureTransform for what it computes).
//
// Frame f covers the samples [start, start + N) of one channel of the layer,
// read with the preview. Samples that are not finite (NaN or infinite values
// of a float file) read as 0, and magnitudes or shifts that come out
// non-finite (a magnitude of 0 in a sounding frame, an overflow) are 0. A
// frame without signal (outside the layer's range, all samples exactly 0, a
// layer of the other sample type or a transform without a plan) is zeros
// without any transform.
//
// The transform, the layer, the two sharpening factors and the counter are
// not owned: they belong to the texture thread and outlive the frame. The
// factors are read at each run (a factor of 0 or less asks for no shifts).
// Every forward transform adds one to `transforms` when it is given.
//
// While the running thread holds the layer's storage (HeldLayerStorage),
// the frame reads it straight, the same samples that readSamples() gives,
// and asks the layer nothing else; otherwise it asks the layer.
template <typename T>
class SpectralTextureTransform final : public ISpectralTextureTransform
{
public:
    SpectralTextureTransform(const Transform* transform, ILayer* layer, qint64 start, int channel,
                             const float* timeSharpen, const float* freqSharpen,
                             std::atomic<qint64>* transforms = nullptr);

    void run() override;
    void moveTo(qint64 start) override;

    const ArrayTemplate<float>& magnitudes() const override { return m_magnitudes; }
    const ArrayTemplate<float>& timeShifts() const override { return m_timeShifts; }
    const ArrayTemplate<float>& freqShifts() const override { return m_freqShifts; }
    bool hasMagnitudes() const override { return m_magnitudesDone; }
    bool hasTimeShifts() const override { return m_timeShiftsDone; }
    bool hasFreqShifts() const override { return m_freqShiftsDone; }

private:
    bool analyse(bool timeWanted, bool freqWanted);
    bool readFrame(float* samples, int size) const;
    void silence(bool timeWanted, bool freqWanted);
    void countTransform();

    const Transform* m_transform;
    ILayer* m_layer;
    qint64 m_start;
    int m_channel;
    ArrayTemplate<float> m_magnitudes;
    bool m_magnitudesDone = false;
    const float* m_timeSharpen;
    const float* m_freqSharpen;
    ArrayTemplate<float> m_timeShifts;
    ArrayTemplate<float> m_freqShifts;
    bool m_timeShiftsDone = false;
    bool m_freqShiftsDone = false;
    std::atomic<qint64>* m_transforms;
};

// The frame runnable of `transform`'s sample type.
std::unique_ptr<ISpectralTextureTransform> createSpectralTextureTransform(
    const Transform* transform, ILayer* layer, qint64 start, int channel, const float* timeSharpen,
    const float* freqSharpen, std::atomic<qint64>* transforms = nullptr);
