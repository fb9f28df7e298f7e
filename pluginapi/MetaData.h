#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>

// RIFF INFO metadata: a four-letter tag ("INAM", "ICMT") to its text.
using MetaData = QHash<QString, QString>;

// A tool's control points: time in samples, frequency in Hz.
using ControlPointList = QList<QPointF>;
