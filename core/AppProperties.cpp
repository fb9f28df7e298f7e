#include "core/AppProperties.h"

#include <QCoreApplication>

QVariant appProperty(const char* name, const QVariant& fallback)
{
    if (!QCoreApplication::instance())
        return fallback;
    const QVariant value = QCoreApplication::instance()->property(name);
    return value.isValid() ? value : fallback;
}
