#pragma once

// A one-channel in-memory layer for the spectrogram tests, with a gate that
// holds reads (and so a texture thread's pass) until the test opens it.

#include "bench/support/SignalFixtures.h"
#include "bench/support/StubLayer.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>

#include <atomic>
#include <cmath>
#include <vector>

namespace TestSupport {

class SignalLayer final : public StubLayer
{
public:
    explicit SignalLayer(int sampleType = SamplingFormat::Real, double rate = 48000.0)
        : m_format(makeFormat(1, sampleType, rate))
    {
    }

    // Floats of one sample: 1 real, 2 complex.
    int type() const { return m_format.sampleType; }

    // The layer holds `values` (type() floats a sample) from `start` on.
    // Not while a pass reads.
    void setSamples(qint64 start, std::vector<float> values)
    {
        m_start = start;
        m_values = std::move(values);
    }
    std::vector<float>& values() { return m_values; }

    // A sine (real) or a complex exponential (complex) of `hz` and
    // `amplitude` over [start, start + count).
    void setTone(qint64 start, qint64 count, double hz, float amplitude = 1.0f)
    {
        std::vector<float> values(size_t(count * type()));
        const double rate = m_format.sampleRate;
        for (qint64 n = 0; n < count; ++n) {
            const double phase = 2.0 * M_PI * hz * double(start + n) / rate;
            if (type() == 1) {
                values[size_t(n)] = amplitude * float(std::sin(phase));
            } else {
                values[size_t(2 * n)] = amplitude * float(std::cos(phase));
                values[size_t(2 * n + 1)] = amplitude * float(std::sin(phase));
            }
        }
        setSamples(start, std::move(values));
    }

    void setDisplay(QPointF offset, QVector2D scale)
    {
        QMutexLocker locker(&m_displayMutex);
        m_offset = offset;
        m_scale = scale;
    }

    // While closed, every read releases `entered` and then waits for the
    // gate to open. Closing forgets the entries of the last closing.
    void closeGate()
    {
        m_gate.tryAcquire(m_gate.available());
        entered.tryAcquire(entered.available());
        m_gated = true;
    }
    void openGate()
    {
        m_gated = false;
        m_gate.release();
    }
    QSemaphore entered;
    std::atomic<int> reads{0};

    QString name() const override { return QStringLiteral("signal"); }
    SamplingFormat format() const override { return m_format; }
    Range range(bool) const override { return {m_start, qint64(m_values.size()) / type()}; }
    QPointF offset() const override
    {
        QMutexLocker locker(&m_displayMutex);
        return m_offset;
    }
    QVector2D scale() const override
    {
        QMutexLocker locker(&m_displayMutex);
        return m_scale;
    }

    void readSamples(float* destination, Range range, int channel, bool replace, bool, float gain) const override
    {
        ++const_cast<SignalLayer*>(this)->reads;
        if (m_gated) {
            const_cast<SignalLayer*>(this)->entered.release();
            // A turnstile: each reader lets the next one through.
            m_gate.acquire();
            m_gate.release();
        }
        const qint64 count = qint64(m_values.size()) / type();
        for (qint64 i = 0; i < range.length; ++i) {
            const qint64 s = range.start + i - m_start;
            for (int part = 0; part < type(); ++part) {
                const float value = channel == 0 && s >= 0 && s < count ? m_values[size_t(s * type() + part)] * gain
                                                                         : 0.0f;
                float& out = destination[i * type() + part];
                out = replace ? value : out + value;
            }
        }
    }

private:
    SamplingFormat m_format;
    qint64 m_start = 0;
    std::vector<float> m_values;
    mutable QMutex m_displayMutex;
    QPointF m_offset;
    QVector2D m_scale{1.0f, 1.0f};
    std::atomic<bool> m_gated{false};
    mutable QSemaphore m_gate;
};

} // namespace TestSupport
