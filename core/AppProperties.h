#pragma once

#include <QVariant>

// Settings and run-time values live as dynamic properties of the application
// object, read by name where they are needed, so a changed setting takes
// effect at its next use. With no application object, or no such property,
// the fallback is returned.
QVariant appProperty(const char* name, const QVariant& fallback = QVariant());
