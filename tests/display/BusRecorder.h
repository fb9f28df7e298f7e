/*
 * Appends one string to a shared log for each event it handles, in order of arrival, so a test can
 * check both sequence and content by comparing strings. The marker and area handlers also keep the
 * payload itself. Nothing here empties these members, so a test interested only in later events
 * clears them first.
 */
#pragma once

// A listener that writes down, as short texts, the events the display
// widgets send: "12" (a content change), "14 1:1500+0 2:30+5" (the marker
// list), "16 Marker Move" (a history step), "33 100+10000" (the visible
// time range), "41 1000", "42 1000", "3 4", "20 true".

#include "core/HistoryEntry.h"
#include "core/IEvent.h"

#include <QStringList>

namespace TestSupport {

class BusRecorder : public IEvent
{
public:
    BusRecorder() : IEvent(QStringLiteral("BusRecorder")) {}
    ~BusRecorder() = default;

    QStringList log;
    QList<Area> areas;
    // Only the latest list, whereas areas grows with each event.
    MarkerList markers;

    // An empty list gives an empty string, so its log entry is "14 " with the trailing space.
    static QString text(const MarkerList& list)
    {
        QStringList parts;
        for (const Marker& marker : list)
            parts << QStringLiteral("%1:%2+%3").arg(marker.id).arg(marker.position).arg(marker.length);
        return parts.join(QLatin1Char(' '));
    }

    void onTimeUnitChange(int, const int& unit) override { log << QStringLiteral("3 %1").arg(unit); }
    void onLayerContentChange(int, const LayerRange&) override { log << QStringLiteral("12"); }
    void onMarkerListChange(int, const MarkerList& list) override
    {
        markers = list;
        log << (QStringLiteral("14 ") + text(list));
    }
    void onHistoryRecord(int, const HistoryEntry& entry) override { log << (QStringLiteral("16 ") + entry.name()); }
    void onDisplayEnable(int id, const bool& enabled) override
    {
        log << QStringLiteral("%1 %2").arg(id).arg(enabled ? "true" : "false");
    }
    void onDisplayAreaChange(int, const Area& area) override
    {
        areas << area;
        // Default formatting keeps six significant digits: 1234567.0 is logged as 1.23457e+06, so
        // compare long times through areas.
        log << QStringLiteral("33 %1+%2").arg(area.time).arg(area.timeLength);
    }
    void onTransportPositionChange(int id, const qint64& position) override
    {
        log << QStringLiteral("%1 %2").arg(id).arg(position);
    }
};

} // namespace TestSupport
