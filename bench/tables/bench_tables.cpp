// The application module's string table filled from XML and the edit's suggestion list
// filled one string at a time, against the bare Qt containers doing the same work: pairs
// <case>/ours and <case>/<reference> on the same input, entries per second.

#include "LustrelKit/bEdit.h"
#include "qlnlib/qln_app.h"

#include "qlnplatform/Forms.h"

#include <QCompleter>
#include <QDomDocument>
#include <QHash>
#include <QStringListModel>

#include <benchmark/benchmark.h>

namespace {

// The case names repeat both counts, and the looked-up id99999 is the last of 100000 entries, so
// change them together.
constexpr int kEntries = 100000;
constexpr int kSuggestions = 20000;

// Builds the text on the first call and keeps it. Both cases call this before their loops, so
// building it is not timed.
const QString &tableXml()
{
    static const QString xml = [] {
        QString s = QStringLiteral("<strings>");
        // arg(i) fills both %1 marks, so entry 7 gets the ID Id7 and the text "text of entry 7".
        for (int i = 0; i < kEntries; ++i)
            s += QStringLiteral("<s ID=\"Id%1\">text of entry %1</s>").arg(i);
        return s + QStringLiteral("</strings>");
    }();
    return xml;
}

// Call this after the loop, when iterations() is final. kIsRate divides the total by the elapsed
// time, which is wall time under UseRealTime: 10 iterations of 100000 entries in 2 s give 500000.
void setRate(benchmark::State &state, int perIteration)
{
    state.counters["entries/s"] =
        benchmark::Counter(double(perIteration) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// ---- xml_to_locstrings_100k --------------------------------------------------------------

void xml_to_locstrings_ours(benchmark::State &state)
{
    const QString &xml = tableXml();
    TQLNApp app(nullptr);
    for (auto _ : state) {
        app.XmlToLocStrings(xml, true);
        // Asks for the last entry in folded case, while the XML spells it Id99999; the reference
        // does the same lookup.
        benchmark::DoNotOptimize(app.GetLocString(QStringLiteral("id99999")));
    }
    setRate(state, kEntries);
}

// The floor: the same DOM parse and a hash of the folded ids.
void xml_to_locstrings_qdom(benchmark::State &state)
{
    const QString &xml = tableXml();
    for (auto _ : state) {
        // The document and the table live for one iteration, so releasing them is timed too.
        QDomDocument doc;
        doc.setContent(xml);
        QHash<QString, QString> table;
        for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull();
             e = e.nextSiblingElement())
            table.insert(e.attribute(QStringLiteral("ID")).toCaseFolded(), e.text());
        benchmark::DoNotOptimize(table.value(QStringLiteral("id99999")));
    }
    setRate(state, kEntries);
}

// ---- autocomplete_add_20k ----------------------------------------------------------------

void autocomplete_add_ours(benchmark::State &state)
{
    TLustrelEdit edit(nullptr);
    edit.SetUseHistory(true);
    for (auto _ : state) {
        // Without this the items of earlier iterations would pile up and later iterations would
        // measure a longer list.
        edit.AutoCompleteItems()->Clear();
        for (int i = 0; i < kSuggestions; ++i)
            edit.AutoCompleteItems()->Add(QStringLiteral("suggestion %1").arg(i));
        // Without this call the rebuild would fall outside the measured work and the row count
        // below could be stale.
        QCoreApplication::processEvents(); // the list is rebuilt here
        benchmark::DoNotOptimize(edit.Completer()->model()->rowCount());
    }
    setRate(state, kSuggestions);
}

void autocomplete_add_qstringlistmodel(benchmark::State &state)
{
    QStringListModel model;
    for (auto _ : state) {
        QStringList list;
        for (int i = 0; i < kSuggestions; ++i)
            list << QStringLiteral("suggestion %1").arg(i);
        // Replaces the previous content in one model reset, so no clearing is needed.
        model.setStringList(list);
        benchmark::DoNotOptimize(model.rowCount());
    }
    setRate(state, kSuggestions);
}

} // namespace

BENCHMARK(xml_to_locstrings_ours)->Name("xml_to_locstrings_100k/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(xml_to_locstrings_qdom)->Name("xml_to_locstrings_100k/qdom")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(autocomplete_add_ours)->Name("autocomplete_add_20k/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(autocomplete_add_qstringlistmodel)->Name("autocomplete_add_20k/qstringlistmodel")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    // The platform is chosen while the application object is constructed, so this must come first.
    // A value already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the arguments it knows; any left over ends the run before anything is
    // measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
