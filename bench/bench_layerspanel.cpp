// The layers panel's full rebuild of 200 rows (what every change made
// elsewhere costs), beside building and deleting as many bare row widgets
// with the same children and no style sheets, the floor; and one drop move
// of the active layer between the ends of the list with its rebuild and
// events.
//
// Run offscreen (set by main when no platform is given).

#include "core/IEvent.h"
#include "core/Layer.h"
#include "core/LayerRoot.h"
#include "panels/LayersPanel.h"
#include "widgets/QLineEditExt.h"
#include "widgets/QListWidgetExt.h"

#include "bench/support/LayerFixtures.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDropEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>

#include <memory>

namespace {

constexpr int Rows = 200;

// What a return to the event loop does with what the widgets posted:
// layouts, polish and, last, the deferred deletions.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct DropAccess : QListWidgetExt
{
    using QListWidgetExt::dropEvent;
};

// 200 empty layers under "Project", the first active, shown in a panel.
struct PanelProject
{
    TestSupport::SessionFolderFixture session;
    SamplingFormat format = TestSupport::makeFormat(2);
    LayerRoot root{format};
    LayersPanel panel;

    PanelProject()
    {
        const LayerPtr project = root.layer(LayerRoot::Project);
        for (int i = 0; i < Rows; ++i)
            project->appendChild(TestSupport::newLayer(format, 0, false, QStringLiteral("Layer %1").arg(i)), false);
        root.setActiveLayer(project->children(0).first());
        panel.resize(300, 800);
        panel.show();
        IEvent::send(nullptr, SamplingFormatChange, format, nullptr);
        IEvent::send(nullptr, LayerRootChange, root, nullptr);
    }
};

// A row's widgets as the panel builds them, without style sheets and list
// items.
QWidget* bareRow(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    for (int i = 0; i < 4; ++i)
        grid->addWidget(new QWidget(row), 0, i, 2, 1);
    grid->addWidget(new QPushButton(row), 0, 4, 2, 1);
    grid->addWidget(new QPushButton(QStringLiteral("M"), row), 0, 6, 1, 1);
    grid->addWidget(new QPushButton(QStringLiteral("S"), row), 0, 7, 1, 1);
    grid->addWidget(new QLineEditExt(QStringLiteral("Layer"), row), 0, 8, 1, 2);
    grid->addWidget(new QLabel(row), 1, 6, 1, 1);
    grid->addWidget(new QPushButton(QStringLiteral("+"), row), 1, 7, 1, 1);
    auto* volume = new QLineEditExt(row);
    volume->setRange(-48.0, 12.0, 1, false, false);
    volume->setStep(1.0, 0.1);
    grid->addWidget(volume, 1, 8, 1, 2);
    return row;
}

void BM_BareRows(benchmark::State& state)
{
    QWidget parent;
    parent.resize(300, 800);
    parent.show();
    for (auto _ : state) {
        for (int i = 0; i < Rows; ++i)
            bareRow(&parent)->show();
        QCoreApplication::sendPostedEvents();
        qDeleteAll(parent.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
        settle();
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

// A change made elsewhere: the panel rebuilds every row; the rows it
// replaced go at the next return to the event loop, counted here too, as in
// the floor.
void BM_UpdateList(benchmark::State& state)
{
    PanelProject project;
    const LayerPtr layer = project.root.layer(LayerRoot::Project)->children(0).at(Rows / 2);
    for (auto _ : state) {
        IEvent::send(nullptr, LayerInternalSettingChange, layer, nullptr);
        settle();
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

void BM_DropMove(benchmark::State& state)
{
    PanelProject project;
    QListWidget* list = project.panel.list();
    QMimeData data;
    bool down = true;
    for (auto _ : state) {
        const int y = down ? list->visualItemRect(list->item(list->count() - 1)).bottom() + 2 : 2;
        QDropEvent drop(QPointF(20, y), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        static_cast<DropAccess*>(list)->dropEvent(&drop);
        settle();
        down = !down;
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_BareRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropMove)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(korvane);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
