// screens_tree_10k: a listScreens answer of 100 applications with 100 screens each (Base64 of
// XML whose attributes are Base64 again) decoded into the main window's screens tree and tray
// menu (FillScreens: the XML reader, the kit's tree view, one menu per application), against
// the same answer decoded with QXmlStreamReader into a plain QTreeWidget and QMenu with the
// same nodes, items and expanded applications. screens_tree_1k: 10 x 100, to see that the
// work grows in proportion. Both windows stay hidden; clearing is not timed.
#include <qlnwin/main.h>

#include <LustrelKit/bTreeView.h>

#include <qlnplatform/Forms.h>
#include <qlnplatform/Wire.h>

#include <QAction>
#include <QMenu>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Builds the XML and encodes the whole of it once more. The "&" in the application names needs no
// XML escape, because the names are already Base64 in the attributes.
QString reply(int apps, int screens)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<applications>\n");
    for (int a = 0; a < apps; ++a) {
        xml += QStringLiteral("  <application NAME=\"%1\" ID=\"%2\">\n")
                   .arg(Base64Encode(QStringLiteral("Application %1 & Co").arg(a)),
                        Base64Encode(QStringLiteral("APP%1").arg(a)));
        for (int s = 0; s < screens; ++s)
            xml += QStringLiteral("    <screen ID=\"%1\" NAME=\"%2\"/>\n")
                       .arg(Base64Encode(QString::number(s)),
                            Base64Encode(QStringLiteral("Screen %1 of application %2").arg(s).arg(a)));
        xml += QStringLiteral("  </application>\n");
    }
    xml += QStringLiteral("</applications>\n");
    return QString::fromLatin1(EncodeBase64(xml.toUtf8()));
}

// Undoes the inner Base64 layer of one attribute. Lookup is by name, so it does not matter that
// application and screen list their attributes in different orders.
QString attribute(const QXmlStreamAttributes &attrs, const char *name)
{
    return FromWire(DecodeBase64(attrs.value(QLatin1String(name)).toLatin1()));
}

void ours(benchmark::State &state, int apps)
{
    const QString answer = reply(apps, 100);
    // Created once, outside the timed loop, so that only filling the existing window is measured.
    auto *main = new TffMain(Application);
    main->OnCreate = nullptr; // no login
    for (auto _ : state) {
        main->FillScreens(answer);
        state.PauseTiming();
        // Only checks that the tree has a first node, so an answer that was silently rejected is
        // not timed as a success.
        if (main->ScreensTree->Items()->GetFirstNode() == nullptr)
            state.SkipWithError("no tree");
        main->ClearScreens();
        state.ResumeTiming();
    }
    // Counts screens only: 100 applications give 10,000 items per iteration.
    state.SetItemsProcessed(state.iterations() * apps * 100);
    main->Free();
}

void qt(benchmark::State &state, int apps)
{
    const QString answer = reply(apps, 100);
    QTreeWidget tree;
    QMenu menu;
    // Six fixed entries give the menu something to insert between, which the position computed
    // below depends on.
    for (int i = 0; i < 6; ++i)
        menu.addAction(QStringLiteral("Fixed %1").arg(i));
    for (auto _ : state) {
        // Decoding belongs inside the loop, because FillScreens is also handed the encoded answer.
        const QByteArray xml = DecodeBase64(answer.toLatin1());
        QXmlStreamReader reader(xml);
        QTreeWidgetItem *appItem = nullptr;
        QMenu *appMenu = nullptr;
        // The nesting level alone tells the elements apart: 1 is the root, 2 an application, 3 a
        // screen.
        int depth = 0;
        while (!reader.atEnd()) {
            const auto token = reader.readNext();
            if (token == QXmlStreamReader::StartElement) {
                ++depth;
                if (depth == 2) {
                    const QString name = attribute(reader.attributes(), "NAME");
                    appItem = new QTreeWidgetItem(&tree, QStringList(name));
                    appMenu = new QMenu(name, &menu);
                    // Inserts before the fourth entry from the end. With six entries that is index
                    // 2; the next application finds seven and uses index 3, so the menus keep the
                    // order of the answer and the last four fixed entries stay last.
                    menu.insertAction(menu.actions().at(menu.actions().size() - 4), appMenu->menuAction());
                } else if (depth == 3) {
                    const QString name = attribute(reader.attributes(), "NAME");
                    new QTreeWidgetItem(appItem, QStringList(name));
                    QString caption = name;
                    // In Qt menu texts "&" marks a shortcut letter and would not be shown.
                    caption.replace(QLatin1Char('&'), QStringLiteral("and"));
                    appMenu->addAction(caption);
                }
            } else if (token == QXmlStreamReader::EndElement) {
                // Expanded at the end tag, when the item already has its children. The test comes
                // before the decrement, so depth is still that of the closing element.
                if (depth == 2 && appItem)
                    appItem->setExpanded(true);
                --depth;
            }
        }
        state.PauseTiming();
        // The reader also stops at an error, so leaving the loop does not prove that the whole
        // answer was read.
        if (reader.hasError() || tree.topLevelItemCount() != apps)
            state.SkipWithError("bad parse");
        tree.clear();
        // actions() returns a copy of the list, so deleting submenus does not disturb the loop.
        // The fixed entries have no submenu and stay for the next iteration.
        for (QAction *a : menu.actions())
            if (a->menu())
                delete a->menu();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * apps * 100);
}

} // namespace

// The last argument is the number of applications, each with 100 screens, so the 10k and 1k cases
// differ by a factor of ten.
BENCHMARK_CAPTURE(ours, screens_tree_10k, 100)->Name("screens_tree_10k/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(qt, screens_tree_10k, 100)->Name("screens_tree_10k/qt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, screens_tree_1k, 10)->Name("screens_tree_1k/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(qt, screens_tree_1k, 10)->Name("screens_tree_1k/qt")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Falls back to running without a display, but respects a platform already chosen in the
    // environment.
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
