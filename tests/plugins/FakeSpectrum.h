#pragma once

// A spectral buffer of chosen bins, for tests that check bins exactly: it
// holds a block of frames and bins per channel, reads zero outside it and
// ignores writes there (as a real buffer does outside a frame), and counts
// what it is asked to do.

#include "pluginapi/ISpectralBuffer.h"

#include <QtGlobal>

#include <cmath>
#include <set>
#include <vector>

class FakeSpectrum final : public ISpectralBuffer
{
public:
    FakeSpectrum(int channels, int firstFrame, int frameCount, int topBin)
        : m_channels(channels), m_firstFrame(firstFrame), m_frameCount(frameCount), m_bins(topBin + 1),
          m_values(size_t(channels) * size_t(frameCount) * size_t(topBin + 1))
    {
    }

    Complex bin(int frame, int channel, int bin) override
    {
        const qint64 i = index(frame, channel, bin);
        return i < 0 ? Complex() : m_values[size_t(i)];
    }

    void setBin(int frame, int channel, int bin, Complex value) override
    {
        ++m_writes;
        const qint64 i = index(frame, channel, bin);
        if (i < 0)
            return;
        m_values[size_t(i)] = value;
        m_writtenFrames[size_t(channel)].insert(frame);
    }

    // Whole spectra are the bins 0 .. topBin; outside the block they read
    // as zeros and writes change nothing. Each spectrum written counts as
    // that many writes.
    Complex* spectrum(int frame, int channel, Complex* destination) override
    {
        if (!destination)
            destination = m_scratch.data();
        for (int bin = 0; bin < m_bins; ++bin)
            destination[bin] = this->bin(frame, channel, bin);
        return destination == m_scratch.data() ? destination : nullptr;
    }
    void setSpectrum(int frame, int channel, const Complex* source) override
    {
        for (int bin = 0; bin < m_bins; ++bin)
            setBin(frame, channel, bin, source[bin]);
    }
    void prefetch(int, int, QBitArray) override {}
    void clear() override
    {
        ++m_clears;
        std::fill(m_values.begin(), m_values.end(), Complex());
        for (auto& frames : m_writtenFrames)
            frames.clear();
    }
    void flush() override {}
    void dropAll() override { ++m_drops; }

    // Sets a bin without counting it as a write.
    void set(int frame, int channel, int bin, Complex value)
    {
        const qint64 i = index(frame, channel, bin);
        Q_ASSERT(i >= 0);
        m_values[size_t(i)] = value;
    }

    // A partial centred on `centre` in the frame, in every channel: the
    // level at the centre, half of it one bin away, a quarter two bins away
    // and an eighth three bins away (added to what is there).
    void addPeak(int frame, int centre, float level)
    {
        for (int channel = 0; channel < m_channels; ++channel) {
            for (int distance = -3; distance <= 3; ++distance) {
                const qint64 i = index(frame, channel, centre + distance);
                if (i >= 0)
                    m_values[size_t(i)].re += level / float(1 << std::abs(distance));
            }
        }
    }

    float magnitude(int frame, int channel, int bin)
    {
        const Complex value = this->bin(frame, channel, bin);
        return std::sqrt(value.re * value.re + value.im * value.im);
    }

    int firstFrame() const { return m_firstFrame; }
    int lastFrame() const { return m_firstFrame + m_frameCount - 1; }
    int topBin() const { return m_bins - 1; }
    int writes() const { return m_writes; }
    int clears() const { return m_clears; }
    int drops() const { return m_drops; }
    // The frames written in a channel since the last clear.
    std::set<int> writtenFrames(int channel) const { return m_writtenFrames[size_t(channel)]; }

private:
    qint64 index(int frame, int channel, int bin) const
    {
        if (channel < 0 || channel >= m_channels || frame < m_firstFrame || frame >= m_firstFrame + m_frameCount
            || bin < 0 || bin >= m_bins)
            return -1;
        return (qint64(channel) * m_frameCount + (frame - m_firstFrame)) * m_bins + bin;
    }

    int m_channels;
    int m_firstFrame;
    int m_frameCount;
    int m_bins;
    std::vector<Complex> m_values;
    std::vector<Complex> m_scratch = std::vector<Complex>(size_t(m_bins));
    std::vector<std::set<int>> m_writtenFrames = std::vector<std::set<int>>(size_t(m_channels));
    int m_writes = 0;
    int m_clears = 0;
    int m_drops = 0;
};
