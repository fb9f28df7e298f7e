#pragma once

#include <QPointF>
#include <QSize>
#include <QtGlobal>

// A rectangle of the time-frequency plane: the visible part of a project.
struct Area
{
    double time = 0.0;            // first sample shown (fractional samples)
    double frequency = 0.0;       // lowest frequency shown, Hz
    double timeLength = 0.0;      // samples shown
    double frequencyLength = 0.0; // Hz shown

    // This area moved inside the bounds, each axis on its own; an axis longer
    // than the bounds' snaps to them.
    Area boundedBy(const Area& bounds) const
    {
        Area result = *this;
        boundAxis(result.time, result.timeLength, bounds.time, bounds.timeLength);
        boundAxis(result.frequency, result.frequencyLength, bounds.frequency, bounds.frequencyLength);
        return result;
    }

    // The part of the area from `from` on; all zero when nothing is left.
    Area clippedFrom(double from) const
    {
        const double start = qMax(from, time);
        if (start < time + timeLength)
            return {start, frequency, time + timeLength - start, frequencyLength};
        return {};
    }

    // Maps a widget pixel (y grows downwards) to (time, frequency).
    QPointF mapFromWidget(QSize widgetSize, QPointF pixel) const
    {
        return {pixel.x() * timeLength / widgetSize.width() + time,
                (widgetSize.height() - pixel.y()) * frequencyLength / widgetSize.height() + frequency};
    }

    bool operator==(const Area& o) const
    {
        return time == o.time && frequency == o.frequency && timeLength == o.timeLength
            && frequencyLength == o.frequencyLength;
    }
    bool operator!=(const Area& o) const { return !(*this == o); }

private:
    static void boundAxis(double& start, double& length, double boundStart, double boundLength)
    {
        if (length > boundLength) {
            start = boundStart;
            length = boundLength;
            return;
        }
        start += qMax(0.0, boundStart - start) - qMax(0.0, (start + length) - (boundStart + boundLength));
    }
};
