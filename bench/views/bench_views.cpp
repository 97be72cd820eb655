// The kit's list view in report view filled with 10,000 rows of 5 columns and painted once,
// against a plain QTreeWidget filled with the same texts and painted the same way (its fast
// path: the items built first and added in one call). Pairs <case>/ours and <case>/qt, rows
// per second.

#include "LustrelKit/bListView.h"

#include "qlnplatform/Forms.h"

#include <QHeaderView>
#include <QPixmap>
#include <QStringList>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The case names carry the 10k, and each row built below must have kColumns texts.
constexpr int kRows = 10000;
constexpr int kColumns = 5;

// Builds the texts once; both cases call this before their loops, so they share the same strings
// and pay nothing for making them.
const std::vector<QStringList> &rows()
{
    static const std::vector<QStringList> data = [] {
        std::vector<QStringList> out;
        out.reserve(kRows);
        // The remainders vary the texts without random numbers, so each run sees the same data.
        // Row 9999 reads Document 9999, 182 KB, 2024-4-4, Owner 8, Status 4.
        for (int r = 0; r < kRows; ++r) {
            QStringList row;
            row << QStringLiteral("Document %1").arg(r) << QStringLiteral("%1 KB").arg(r * 7 % 9973)
                << QStringLiteral("2024-%1-%2").arg(1 + r % 12).arg(1 + r % 28)
                << QStringLiteral("Owner %1").arg(r % 97) << QStringLiteral("Status %1").arg(r % 5);
            out.push_back(row);
        }
        return out;
    }();
    return data;
}

// Needs the final iterations() and so follows the loop. Paused time does not count: 20 iterations
// in 1 s of measured time give 200000 rows/s.
void setRate(benchmark::State &state)
{
    state.counters["rows/s"] = benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void listview_fill_ours(benchmark::State &state)
{
    const auto &data = rows();
    for (auto _ : state) {
        // Each iteration fills a new, empty control. Creating it and its columns is kept out of
        // the timing.
        state.PauseTiming();
        auto *list = new TLustrelListView(nullptr);
        list->SetBounds(0, 0, 800, 600);
        list->SetViewStyle(vsReport);
        for (int c = 0; c < kColumns; ++c) {
            TListColumn *col = list->Columns()->Add();
            col->SetCaption(QStringLiteral("Column %1").arg(c));
            col->SetWidth(150);
        }
        state.ResumeTiming();

        list->Items()->BeginUpdate();
        for (const QStringList &row : data) {
            TListItem *item = list->Items()->Add();
            // The caption is column 0; the sub-items are columns 1 to 4, added in column order.
            item->SetCaption(row[0]);
            for (int c = 1; c < kColumns; ++c)
                item->SubItems()->Add(row[c]);
        }
        // Ends the update before the picture is taken, so the work it triggers is timed and the
        // paint sees the finished list.
        list->Items()->EndUpdate();
        // grab() paints the widget into a pixmap without showing it; using the cache key keeps the
        // result from being optimised away.
        const QPixmap shot = list->grab();
        benchmark::DoNotOptimize(shot.cacheKey());

        state.PauseTiming();
        delete list;
        state.ResumeTiming();
    }
    setRate(state);
}

void listview_fill_qt(benchmark::State &state)
{
    const auto &data = rows();
    for (auto _ : state) {
        state.PauseTiming();
        auto *tree = new QTreeWidget(nullptr);
        tree->resize(800, 600);
        tree->setRootIsDecorated(false);
        // Lets the view take one row's height for all rows instead of measuring each.
        tree->setUniformRowHeights(true);
        QStringList headers;
        for (int c = 0; c < kColumns; ++c)
            headers << QStringLiteral("Column %1").arg(c);
        // Also sets the column count; the sections resized below do not exist before it.
        tree->setHeaderLabels(headers);
        for (int c = 0; c < kColumns; ++c)
            tree->header()->resizeSection(c, 150);
        state.ResumeTiming();

        QList<QTreeWidgetItem *> items;
        items.reserve(kRows);
        for (const QStringList &row : data)
            items.append(new QTreeWidgetItem(row));
        // The tree takes ownership of the items, so deleting it frees them, outside the timing.
        tree->addTopLevelItems(items);
        const QPixmap shot = tree->grab();
        benchmark::DoNotOptimize(shot.cacheKey());

        state.PauseTiming();
        delete tree;
        state.ResumeTiming();
    }
    setRate(state);
}

} // namespace

BENCHMARK(listview_fill_ours)->Name("listview_fill_10k/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(listview_fill_qt)->Name("listview_fill_10k/qt")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    // Has to happen before TApplication is constructed, which loads the platform; a platform
    // chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
