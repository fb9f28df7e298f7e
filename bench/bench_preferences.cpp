// The Shortcuts preferences page: one duplicate check of the whole table
// (the reference), beside a Reset from a map in which every row holds the
// defaults of the row above it, so that each row's new keys are shared with
// the row below until that row is reset in turn: the most marks that come
// and go. A Reset checks the table once per changed field; its cost over
// one check is that count times the check, plus the fields' re-polishing.
//
// Run offscreen (set by main when no platform is given).

#include "panels/ShortcutSettings.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeySequenceEdit>
#include <QVariantHash>
#include <QVariantMap>

#include <memory>

namespace {

constexpr int Rows = 160;

const Qt::KeyboardModifiers Modifiers[] = {
    Qt::ControlModifier,
    Qt::AltModifier,
    Qt::ShiftModifier,
    Qt::ControlModifier | Qt::AltModifier,
    Qt::ControlModifier | Qt::ShiftModifier,
    Qt::AltModifier | Qt::ShiftModifier,
    Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier,
};

QString path(int row)
{
    return QStringLiteral("Menu %1/Action %2").arg(row / 10).arg(row % 10);
}

// Row `row`'s default keys: a letter and a function key, each with a
// modifier set, all distinct across the rows.
QString defaultKeys(int row)
{
    const int modifiers = int(Modifiers[row / 26 % 7]);
    const QKeySequence letter(modifiers | (Qt::Key_A + row % 26));
    const QKeySequence function(int(Modifiers[row / 24 % 7]) | (Qt::Key_F1 + row % 24));
    return QKeySequence::listToString({letter, function}, QKeySequence::PortableText);
}

QVariantMap shiftedMap()
{
    QVariantMap map;
    for (int row = 0; row < Rows; ++row)
        map.insert(path(row), defaultKeys((row + Rows - 1) % Rows));
    return map;
}

std::unique_ptr<ShortcutSettings> makePage()
{
    QVariantMap defaults;
    for (int row = 0; row < Rows; ++row)
        defaults.insert(path(row), defaultKeys(row));
    QVariantHash settings;
    settings.insert(QStringLiteral("shortcuts"), defaults);
    qApp->setProperty("defaultsettings", settings);
    qApp->setProperty("shortcuts", shiftedMap());
    return std::make_unique<ShortcutSettings>();
}

// Puts the shifted keys back into the fields (outside the timing).
void restoreShifted(ShortcutSettings& page)
{
    const QVariantMap map = shiftedMap();
    for (int row = 0; row < Rows; ++row) {
        const QList<QKeySequence> keys =
            QKeySequence::listFromString(map.value(path(row)).toString(), QKeySequence::PortableText);
        page.shortcutField(row)->setKeySequence(keys.first());
        page.alternateField(row)->setKeySequence(keys.last());
    }
}

void BM_CheckTable(benchmark::State& state)
{
    const auto page = makePage();
    for (auto _ : state)
        benchmark::DoNotOptimize(page->checkTable());
    state.SetItemsProcessed(state.iterations() * Rows);
}

void BM_ResetFromShiftedMap(benchmark::State& state)
{
    const auto page = makePage();
    for (auto _ : state) {
        state.PauseTiming();
        restoreShifted(*page);
        state.ResumeTiming();
        page->reset();
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

} // namespace

BENCHMARK(BM_CheckTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResetFromShiftedMap)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
