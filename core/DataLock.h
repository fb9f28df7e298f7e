#pragma once

#include <QReadWriteLock>

// The one application-wide lock between editing and rendering. The texture
// threads hold it for reading while their passes read a layer's samples, in
// holds of a few milliseconds that they give up in between; the edit
// manager holds it for writing around a tool run and the commit that
// follows. Nothing else takes it. Recursive: a thread holding it may take
// it again. Take it through QReadLocker / QWriteLocker.
extern QReadWriteLock dataLock;
