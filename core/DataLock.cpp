#include "DataLock.h"

QReadWriteLock dataLock(QReadWriteLock::Recursive);
