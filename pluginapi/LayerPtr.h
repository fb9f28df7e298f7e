#pragma once

#include <QSharedPointer>
#include <QtGlobal>

class ILayer;

// The shared pointer through which layers are held and passed around.
using LayerPtr = QSharedPointer<ILayer>;

// A layer with a range of samples: the payload of LayerContentChange.
struct LayerRange
{
    LayerPtr layer;
    qint64 start = 0;
    qint64 length = 0;
};
