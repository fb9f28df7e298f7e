/*
 * Adapts marker lists in place or by copy when they pass between a project and an audio file.
 * Plain markers count in whole samples and need rounding and ids; spectral markers are fractional
 * and are compared and scaled without rounding.
 */
#include "project/MarkerTransfer.h"

#include "pluginapi/Rounding.h"

#include <algorithm>
#include <cmath>

void MarkerTransfer::scale(MarkerList& markers, double ratio)
{
    for (Marker& marker : markers) {
        // Position and length are rounded separately. At ratio 0.5 a length of 3 becomes 2; at
        // 0.25 a length of 1 becomes 0, a point that inRange() then drops.
        marker.position = roundHalfAwayFromZero(double(marker.position) * ratio);
        marker.length = roundHalfAwayFromZero(double(marker.length) * ratio);
    }
}

void MarkerTransfer::scale(SpectralMarkerList& markers, double ratio)
{
    for (SpectralMarker& marker : markers) {
        marker.time *= ratio;
        marker.freq *= ratio;
        marker.width *= ratio;
        marker.height *= ratio;
    }
}

void MarkerTransfer::merge(MarkerList& project, const MarkerList& file)
{
    // Ids come from outside: counted in 64 bits, so the highest possible id
    // cannot overflow into undefined behaviour.
    qint64 nextId = 0;
    // Ids 3 and 7 make 8 the next one; negative ids never pull it below 0.
    for (const Marker& marker : qAsConst(project))
        nextId = std::max(nextId, qint64(marker.id) + 1);
    for (const Marker& marker : file) {
        // The search covers the growing list, so a marker that the file holds twice is added once.
        const bool present = std::any_of(project.cbegin(), project.cend(), [&marker](const Marker& other) {
            return other.position == marker.position && other.length == marker.length;
        });
        if (present)
            continue;
        Marker added = marker;
        added.id = qint32(nextId++);
        project.append(added);
    }
}

void MarkerTransfer::merge(SpectralMarkerList& project, const SpectralMarkerList& file)
{
    for (const SpectralMarker& marker : file) {
        // The comparison is exact, and a marker with a NaN equals nothing, so it is appended each
        // time.
        const bool present = std::any_of(project.cbegin(), project.cend(), [&marker](const SpectralMarker& other) {
            return other.time == marker.time && other.freq == marker.freq && other.width == marker.width
                && other.height == marker.height;
        });
        if (!present)
            project.append(marker);
    }
}

MarkerList MarkerTransfer::inRange(const MarkerList& markers, Range range)
{
    MarkerList kept;
    if (range.length <= 0)
        return kept;
    const qint64 end = range.start + range.length;
    for (const Marker& marker : markers) {
        // Subtracting from the end avoids position + length, which could overflow on huge values.
        // For start 100 and length 50, a marker at 120 passes with length 30 but not with 31.
        if (marker.length >= 1 && marker.position >= range.start && marker.length <= end - marker.position) {
            Marker shifted = marker;
            shifted.position -= range.start;
            kept.append(shifted);
        }
    }
    return kept;
}

SpectralMarkerList MarkerTransfer::inRange(const SpectralMarkerList& markers, Range range)
{
    SpectralMarkerList kept;
    if (range.length <= 0)
        return kept;
    const double start = double(range.start);
    const double end = double(range.start + range.length);
    for (const SpectralMarker& marker : markers) {
        // Time 10.2 with width 0.5 covers 10 to 11, one sample. Zero width fails at 10.0 but
        // passes at 10.5.
        const double coverStart = std::floor(marker.time);
        const double coverEnd = std::ceil(marker.time + marker.width);
        // Written so that a NaN anywhere fails every test.
        if (coverEnd - coverStart >= 1.0 && coverStart >= start && coverEnd <= end) {
            SpectralMarker shifted = marker;
            shifted.time -= start;
            kept.append(shifted);
        }
    }
    return kept;
}
