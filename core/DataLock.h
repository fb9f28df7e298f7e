#pragma once

#include <QReadWriteLock>

// The one application-wide lock between editing and rendering. The texture
// passes hold it for reading while they read a layer's samples, for short
// runs of frames or columns at a time, and make way when a writer waits;
// the edit manager holds it for writing around a tool run and the commit
// that follows. Nothing else takes it. Recursive: a thread holding it may take
// it again. Take it through QReadLocker / QWriteLocker.
extern QReadWriteLock dataLock;
