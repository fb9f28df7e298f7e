#pragma once

#include <QList>
#include <QString>

// A spectral marker or region of the time-frequency plane.
struct SpectralMarker
{
    double time = 0.0;   // start, samples (fractional)
    double freq = 0.0;   // lowest frequency, Hz
    double width = 0.0;  // duration, samples
    double height = 0.0; // frequency extent, Hz
    QString description;

    SpectralMarker() = default;
    SpectralMarker(double timeSamples, double freqHz, double widthSamples, double heightHz, const QString& text)
        : time(timeSamples), freq(freqHz), width(widthSamples), height(heightHz), description(text)
    {
    }

    bool operator==(const SpectralMarker& o) const
    {
        return time == o.time && freq == o.freq && width == o.width && height == o.height
            && description == o.description;
    }
    bool operator!=(const SpectralMarker& o) const { return !(*this == o); }
};

using SpectralMarkerList = QList<SpectralMarker>;
