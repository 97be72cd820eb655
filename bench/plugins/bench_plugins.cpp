// plugin_update_64m: a 64 MiB package (an incompressible and a compressible half) offered by the
// reference server as a ".zip" container, fetched by the plug-in update window into the
// plug-in folder (download, inflate, CRC-32, checked rename), against a bare libcurl handle
// that inflates and checksums into a file. Both in this one process; both report the growth of
// the peak resident memory.
#include "ReferenceServer.h"

#include <qlnlib/qlnintf.h>
#include <qlnplatform/Forms.h>
#include <qlnplatform/SysUtils.h>
#include <qlnwin/pdForm.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// 67,108,864 bytes of unpacked content. Both cases compare the size they wrote with this value, so
// the generator must hit it exactly.
constexpr qint64 kContent = 64ll * 1024 * 1024;

// Starts the server on first use and hands out the same instance from then on. A failed start ends
// the process, so no case runs without a server.
qln::testing::ReferenceServer &server()
{
    static std::unique_ptr<qln::testing::ReferenceServer> s = [] {
        auto srv = std::make_unique<qln::testing::ReferenceServer>();
        QString error;
        if (!srv->start(&error)) {
            std::fprintf(stderr, "reference server: %s\n", qPrintable(error));
            std::exit(1);
        }
        return srv;
    }();
    return *s;
}

// The package on the server: 32 MiB of noise, then 32 MiB of repetitive text.
const QString &packageSource()
{
    // Written once per process. The file is closed when the lambda returns, so its contents are
    // complete before a request can refer to it.
    static const QString source = [] {
        const QString dir = server().distDir() + QStringLiteral("/plugins/common/Plugins/BENCH");
        QDir().mkpath(dir);
        QFile f(dir + QStringLiteral("/BENCH.bpl"));
        if (!f.open(QIODevice::WriteOnly))
            std::exit(1);
        QByteArray block(1 << 20, Qt::Uninitialized);
        // Any start value but 0 works, since the shifts below would keep 0 at 0 for good. A fixed
        // start makes the noise the same in every run.
        quint32 x = 2463534242u;
        // 32 blocks of 1 MiB. The state x carries over from block to block, so the noise does not
        // repeat and a compressor finds nothing to shorten.
        for (qint64 done = 0; done < kContent / 2; done += block.size()) {
            for (char &c : block) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                c = char(x);
            }
            f.write(block);
        }
        for (qint64 done = 0, line = 0; done < kContent / 2; ++line) {
            const QByteArray text = QByteArray("customer ") + QByteArray::number(line % 977) +
                                    ";order " + QByteArray::number(line % 131) +
                                    ";status shipped\r\n";
            // Cuts the last line short where needed, so that this half is exactly 32 MiB.
            const qint64 n = std::min<qint64>(text.size(), kContent / 2 - done);
            f.write(text.constData(), n);
            done += n;
        }
        // The returned path names the ".zip" container, while the file written above is the plain
        // BENCH.bpl from which the server makes it.
        return QStringLiteral("../../plugins/common/Plugins/BENCH/BENCH.bpl.zip");
    }();
    return source;
}

// Stands in for the application's main window and its texts, so that the update window can run
// alone. Its methods do nothing or return empty values, apart from GetLocString.
class Shell : public IMainForm, public ILocalization
{
public:
    void StartWorkspace() override {}
    void OpenSession() override {}
    void ShowHelp(const QString &, const QString &) override {}
    TQLNApp *GetPluginApp(const QString &) override { return nullptr; }
    void LoadScreens() override {}
    void SetStatus(const QString &) override {}
    void SetProgress(int, int) override {}
    int OpenScreen(const QString &, const QString &, const QString &) override { return 0; }
    void CheckScreenAccess(const QString &, const QString &) override {}
    void BeginWait() override {}
    void EndWait() override {}
    void SetPassword(const QString &) override {}
    void ReloadInterface() override {}
    void LoadLogo() override {}
    QString GetLocString(const QString &id) override
    {
        // The number of %s places matters to whoever formats these texts: three for "520", two for
        // "521". Other ids give an empty string.
        return id == QLatin1String("520")   ? QStringLiteral("%s: %s of %s bytes")
               : id == QLatin1String("521") ? QStringLiteral("Total: %s of %s bytes")
                                            : QString();
    }
};

// Returns the number after the named field in kB, or 0 if it cannot be read. The field is matched
// as a prefix, so pass it with its colon, as in "VmHWM:".
qint64 residentKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Peak resident memory since the reset (Linux: clear_refs "5").
struct PeakMemory
{
    // The baseline is the current resident size, so create the object after the setup and right
    // before the loop to be measured.
    PeakMemory()
    {
        QFile f(QStringLiteral("/proc/self/clear_refs"));
        if (f.open(QIODevice::WriteOnly))
            f.write("5");
        before = residentKb("VmRSS:");
    }
    double growthMiB() const { return double(residentKb("VmHWM:") - before) / 1024.0; }
    qint64 before;
};

// Lets unique_ptr release a form through Free() instead of delete, on every way out of a scope.
struct FreeForm
{
    void operator()(TPluginDownload *f) const { f->Free(); }
};

void plugin_update_64m_ours(benchmark::State &state)
{
    Shell shell;
    // These globals must be set before the first TPluginDownload is created. They point at a local
    // object and are therefore valid only while this function runs.
    MainForm = &shell;
    MainLocalization = &shell;
    QLN_Path = server().baseUrl();
    CurrentLang = QStringLiteral("eng");
    // Called for its effect: the package must be in the server's folder before the list is
    // requested.
    packageSource();
    QTemporaryDir data;
    QString error;
    // An exception that reaches the application is kept as text here; the loop below treats a
    // non-empty text as a failed update.
    Application->OnException = [&](TObject *, const Exception &E) { error = E.Message(); };
    // The list once (this also makes the server build its container), the downloads timed.
    std::unique_ptr<TPluginDownload, FreeForm> probe(new TPluginDownload(nullptr));
    probe->DataFolder = data.path();
    probe->CheckPlugins();
    PluginsList list;
    for (const PluginInfo &e : probe->PluginsInfo) {
        // The destination in an entry is Base64, so it is decoded before its ending is compared.
        // Other plug-ins the server may list are left out.
        if (QString::fromUtf8(QByteArray::fromBase64(e.dest.toLatin1()))
                .endsWith(QLatin1String("BENCH.bpl")))
            list << e;
    }
    probe.reset();
    // Exactly one entry is required, because the vectors below are filled for a single package.
    if (list.size() != 1) {
        state.SkipWithError("the server does not list the package");
        return;
    }
    const QString target = data.path() + QStringLiteral("/Plugins/BENCH/BENCH.bpl");
    PeakMemory peak;
    for (auto _ : state) {
        state.PauseTiming();
        // Without this the file of the previous iteration would still be there, and the size check
        // could pass without a new download.
        QFile::remove(target);
        std::unique_ptr<TPluginDownload, FreeForm> w(new TPluginDownload(nullptr));
        w->DataFolder = data.path();
        // Fills in by hand what the list request would supply, so that the timed part starts
        // directly with the download. The three lists run in parallel, one element per package.
        w->PluginsInfo = list;
        w->NeedsDownload = {true};
        w->DownloadSizes = {list[0].m_size};
        w->TotalSize = list[0].m_size;
        state.ResumeTiming();
        w->RunPluginUpdate();
        // Both checks are needed: the handler above reports exceptions, and the size shows that
        // the whole package arrived under its final name.
        if (!error.isEmpty() || QFileInfo(target).size() != kContent) {
            state.SkipWithError(qPrintable(QStringLiteral("update failed: ") + error));
            break;
        }
    }
    state.counters["peak_rss_growth_MiB"] = peak.growthMiB();
    state.SetBytesProcessed(state.iterations() * kContent);
    // The handler refers to the local error text and the globals to the local shell, so they are
    // cleared before those objects go away.
    Application->OnException = nullptr;
    MainForm = nullptr;
    MainLocalization = nullptr;
}

// The bare path: one libcurl handle, inflate and crc32 in the write callback, into a file.
struct Bare
{
    // Holds everything one transfer changes, from the inflate state to the running checksum.
    // Assigning a new Bare therefore resets it all at once.
    z_stream z{};
    FILE *out = nullptr;
    int header = 0;
    uLong crc = 0;
    qint64 written = 0;
    bool failed = false;
    std::vector<unsigned char> buffer = std::vector<unsigned char>(256 * 1024);
};

// Receives the container in pieces of any size, skips its header, then inflates, checksums and
// writes the rest. It returns the full size to continue, or 0 to make libcurl abort the transfer.
size_t bareWrite(char *data, size_t size, size_t count, void *user)
{
    auto *b = static_cast<Bare *>(user);
    size_t n = size * count;
    const size_t all = n;
    // The 12 header bytes may be spread over several calls, so the count is kept in Bare. If 5
    // bytes arrive and then 100, the first call skips 5 and the second skips 7 and inflates 93.
    while (n > 0 && b->header < 12) {
        ++b->header;
        ++data;
        --n;
    }
    b->z.next_in = reinterpret_cast<Bytef *>(data);
    b->z.avail_in = uInt(n);
    // One piece of input can unpack to far more than the buffer holds, so each pass yields at most
    // 256 KiB and the loop goes on while input remains.
    while (b->z.avail_in > 0) {
        b->z.next_out = b->buffer.data();
        b->z.avail_out = uInt(b->buffer.size());
        const int rc = inflate(&b->z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            b->failed = true;
            return 0;
        }
        const size_t produced = b->buffer.size() - b->z.avail_out;
        b->crc = crc32(b->crc, b->buffer.data(), uInt(produced));
        if (std::fwrite(b->buffer.data(), 1, produced, b->out) != produced) {
            b->failed = true;
            return 0;
        }
        b->written += qint64(produced);
        if (rc == Z_STREAM_END)
            break;
    }
    // Reports the original size, header bytes included, since n has been reduced by then and a
    // smaller value would count as an error.
    return all;
}

void plugin_update_64m_curl_zlib(benchmark::State &state)
{
    // The path is sent as Base64, whose "+", "/" and "=" have meanings of their own in a query,
    // hence the percent encoding: "=" becomes "%3D".
    const QByteArray url =
        (server().baseUrl() + QStringLiteral("common/soap/scripts/getplugin.php?path=") +
         QString::fromLatin1(packageSource().toUtf8().toBase64().toPercentEncoding()))
            .toUtf8();
    QTemporaryDir data;
    const QByteArray target = QFile::encodeName(data.path() + QStringLiteral("/BENCH.bpl"));
    CURL *h = curl_easy_init();
    if (!h) {
        state.SkipWithError("curl_easy_init failed");
        return;
    }
    Bare bare;
    if (curl_easy_setopt(h, CURLOPT_URL, url.constData()) != CURLE_OK ||
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, bareWrite) != CURLE_OK ||
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &bare) != CURLE_OK) {
        state.SkipWithError("curl_easy_setopt failed");
        curl_easy_cleanup(h);
        return;
    }
    // Warm the server's container cache outside the timing.
    {
        // The callback needs an open file and a ready inflate state even for this untimed
        // transfer. What it leaves in bare is discarded by the reset in the loop.
        bare.out = std::fopen(target.constData(), "wb");
        if (!bare.out || inflateInit(&bare.z) != Z_OK) {
            state.SkipWithError("cannot prepare the output");
            curl_easy_cleanup(h);
            return;
        }
        curl_easy_perform(h);
        inflateEnd(&bare.z);
        std::fclose(bare.out);
    }
    PeakMemory peak;
    for (auto _ : state) {
        // Must come before the file is opened and inflate is set up, as it overwrites both. The
        // object keeps its address, so the pointer given to libcurl stays valid.
        bare = Bare();
        bare.out = std::fopen(target.constData(), "wb");
        if (!bare.out || inflateInit(&bare.z) != Z_OK) {
            state.SkipWithError("cannot prepare the output");
            break;
        }
        const CURLcode rc = curl_easy_perform(h);
        inflateEnd(&bare.z);
        // Buffered data may reach the disk only on closing, so a failure there counts as a failed
        // download too.
        const bool closed = std::fclose(bare.out) == 0;
        if (rc != CURLE_OK || bare.failed || !closed || bare.written != kContent) {
            state.SkipWithError("bare download failed");
            break;
        }
        // Keeps the checksum in use, so the compiler cannot drop its computation. Success is
        // judged by the size above.
        benchmark::DoNotOptimize(bare.crc);
    }
    state.counters["peak_rss_growth_MiB"] = peak.growthMiB();
    state.SetBytesProcessed(state.iterations() * kContent);
    curl_easy_cleanup(h);
}

} // namespace

// Four iterations in both cases, 256 MiB of unpacked content each. Real time includes the waits
// for server and disk.
BENCHMARK(plugin_update_64m_ours)
    ->Name("plugin_update_64m/ours")
    ->Iterations(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(plugin_update_64m_curl_zlib)
    ->Name("plugin_update_64m/curl_zlib")
    ->Iterations(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Qt chooses its platform plug-in when the application object is created, so this must be set
    // earlier; no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application object, so it is destroyed after it and the folder lasts as
    // long as the application may use it.
    QTemporaryDir registry;
    qputenv("QLN_REGISTRY_DIR", registry.path().toLocal8Bit());
    TApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
