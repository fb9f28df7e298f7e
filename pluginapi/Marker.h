#pragma once

#include "pluginapi/Range.h"

#include <QList>
#include <QString>

// A time marker (length 0) or region (length > 0).
struct Marker
{
    qint32 id = 0; // unique in its list; a new marker takes the largest id + 1
    qint64 position = 0;
    qint64 length = 0;
    QString description;

    Marker() = default;
    Marker(int markerId, Range range, const QString& text)
        : id(markerId), position(range.start), length(range.length), description(text)
    {
    }

    bool operator==(const Marker& o) const
    {
        return id == o.id && position == o.position && length == o.length && description == o.description;
    }
    bool operator!=(const Marker& o) const { return !(*this == o); }
};

using MarkerList = QList<Marker>;
