#pragma once

// The main() of the edit-manager benchmarks: an offscreen application with
// the session in the temporary folder and a 300 MB buffer budget, as the
// edit-manager tests use. Included by benchmarks only (needs Google
// Benchmark and Qt Widgets).

#include <QApplication>
#include <QDir>

#include <functional>

#include <benchmark/benchmark.h>

namespace TestSupport {

// releaseFixtures runs while the application still exists: fixtures holding
// layers, plug-ins or widgets must go before it does.
inline int runEditBenchmarks(int argc, char** argv, const std::function<void()>& releaseFixtures = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    application.setProperty("sessionpath", QDir::tempPath());
    application.setProperty("maxbuffersizemb", 300);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (releaseFixtures)
        releaseFixtures();
    return 0;
}

} // namespace TestSupport
