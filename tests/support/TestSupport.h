#pragma once

// The formats and seeded noise the tests share with the benchmarks, and the
// float comparison of the tests.

#include "bench/support/SignalFixtures.h"

#include <QByteArray>
#include <QTest>

#include <cmath>

namespace TestSupport {

// True when |actual - expected| <= tolerance (never for a NaN); otherwise
// fails the running test with the expression, the actual and expected values
// and the tolerance. Use through COMPARE_NEAR.
inline bool compareNear(double actual, double expected, double tolerance, const char* actualText,
                        const char* expectedText, const char* file, int line)
{
    if (std::fabs(actual - expected) <= tolerance)
        return true;
    const QByteArray message = QByteArray("Compared values are not within the tolerance\n   Actual   (")
                               + actualText + "): " + QByteArray::number(actual, 'g', 12) + "\n   Expected ("
                               + expectedText + "): " + QByteArray::number(expected, 'g', 12)
                               + "\n   Tolerance: " + QByteArray::number(tolerance, 'g', 6);
    QTest::qFail(message.constData(), file, line);
    return false;
}

} // namespace TestSupport

// Like QCOMPARE for two numbers that may differ by up to `tolerance`.
#define COMPARE_NEAR(actual, expected, tolerance)                                                              \
    do {                                                                                                       \
        if (!TestSupport::compareNear(double(actual), double(expected), double(tolerance), #actual, #expected, \
                                      __FILE__, __LINE__))                                                     \
            return;                                                                                            \
    } while (false)
