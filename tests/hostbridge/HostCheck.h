#pragma once

// A small runner for the host bridge's Qt-free test programs, which also
// run as 32-bit programs where Qt is not available. A case is a function;
// CHECK records a failure with the current row's name and goes on.

#include <cstdio>

struct HostCase
{
    const char* name;
    void (*run)();
};

inline const char*& currentRow()
{
    static const char* row = "";
    return row;
}

inline int& caseFailures()
{
    static int failures = 0;
    return failures;
}

inline bool hostCheck(bool passed, const char* condition, const char* file, int line)
{
    if (!passed) {
        ++caseFailures();
        fprintf(stderr, "  %s:%d: [%s] failed: %s\n", file, line, currentRow(), condition);
    }
    return passed;
}

#define CHECK(condition) hostCheck(bool(condition), #condition, __FILE__, __LINE__)

// Names the table row the following checks belong to.
struct RowScope
{
    explicit RowScope(const char* name) { currentRow() = name; }
    ~RowScope() { currentRow() = ""; }
};

template <size_t N>
int runHostCases(const HostCase (&cases)[N])
{
    int passed = 0;
    int failed = 0;
    for (const HostCase& testCase : cases) {
        caseFailures() = 0;
        testCase.run();
        const bool ok = caseFailures() == 0;
        printf("%s %s\n", ok ? "PASS" : "FAIL", testCase.name);
        ok ? ++passed : ++failed;
    }
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
