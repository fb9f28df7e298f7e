#pragma once

#include <QtGlobal>

// The code at the head of every record of the import queue (a signed 16-bit
// integer in the stream). Fields after the code:
//   Edit, Merge, Replace: path (string), start sample (qint64), parent name
//                         (string), host server name (string)
//   DeviceApi:            audio API name (string)
//   TimeRange:            start, length (qint64, samples)
//   FreqRange:            start, extent (double, Hz)
// A message is the plain concatenation of records in a QDataStream of
// version 17 (Qt_5_9), big-endian: no header, count or terminator.
enum class SessionCommand : qint16 {
    Edit = 0,
    Merge = 1,
    Replace = 2,
    DeviceApi = 16,
    TimeRange = 32,
    FreqRange = 33,
};
