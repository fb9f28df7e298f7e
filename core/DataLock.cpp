/*
 * Defines the shared lock; each nested lock needs its own unlock.
 */
#include "core/DataLock.h"

QReadWriteLock dataLock(QReadWriteLock::Recursive);
