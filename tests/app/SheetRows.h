#pragma once

#include <QTest>

namespace WindowTestSupport {

// The rows "desktop" and "tablet" of a column "tablet" (bool): a case run
// with either style sheet.
inline void addSheetRows()
{
    QTest::addColumn<bool>("tablet");
    QTest::newRow("desktop") << false;
    QTest::newRow("tablet") << true;
}

} // namespace WindowTestSupport
