// The framework's file transfers against a bare libcurl transfer of the same file, over loopback
// to the reference server: SimpleDownload of 256 MiB to a file (with the two-byte cut) and the
// upload window's request (1024-byte pieces, the outgoing correction) of a 256 MiB file. Each
// pair runs in this one process; the cases also report the growth of peak resident memory, and
// download_file_2g/ours checks that a 2 GiB download keeps it flat.
#include "ReferenceServer.h"

#include <qlnlib/downloader.h>
#include <qlnlib/qlnintf.h>
#include <qlnlib/uploader.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Both sizes must stay whole multiples of 1 MiB, the block serverFile writes. The ll suffix
// matters for the second: 2048 * 1024 * 1024 is 2147483648, one more than a 32-bit int holds.
constexpr qint64 kBig = 256ll * 1024 * 1024;
constexpr qint64 kHuge = 2048ll * 1024 * 1024;

// Starts the server on the first call and hands out the same one afterwards. A failed start ends
// the program, since no case can run without it.
qln::testing::ReferenceServer &server()
{
    static std::unique_ptr<qln::testing::ReferenceServer> s = [] {
        auto srv = std::make_unique<qln::testing::ReferenceServer>();
        QString error;
        if (!srv->start(&error)) {
            std::fprintf(stderr, "reference server: %s\n", qPrintable(error));
            std::exit(1);
        }
        // downloadUrl builds its addresses under QLN_Path, so a case must reach server() before it
        // asks for a URL; the calls to serverFile see to that.
        QLN_Path = srv->baseUrl();
        return srv;
    }();
    return *s;
}

// Holds the downloaded files; the folder is removed with its contents when the static is destroyed
// at program exit.
QTemporaryDir &localDir()
{
    static QTemporaryDir dir;
    return dir;
}

// A file of varied bytes in the server's files folder, made once per size.
QString serverFile(const QString &name, qint64 size)
{
    QDir().mkpath(server().filesDir());
    const QString p = server().filesDir() + QLatin1Char('/') + name;
    // A missing file has size 0 and is written below. Only the size is compared, so after a change
    // to the byte pattern the old files must be deleted.
    if (QFileInfo(p).size() == size)
        return p;
    QFile f(p);
    if (!f.open(QIODevice::WriteOnly))
        std::exit(1);
    QByteArray block(1 << 20, Qt::Uninitialized);
    // Writes whole blocks: 256 of them for 256 MiB. A size that is no multiple of the block would
    // give a longer file, which would then never match the check above.
    for (qint64 done = 0; done < size; done += block.size()) {
        // The pattern runs on across blocks because done is part of it; the first bytes are 0, 187
        // and 119. The product is computed in 64 bits and still fits at the 2 GiB end.
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((done + i) * 2654435761u >> 13);
        f.write(block);
    }
    return p;
}

// field includes the colon. For "VmRSS:   1234 kB" the part after it is trimmed and split at the
// blank, which gives 1234. Answers 0 when the file cannot be opened or has no such line.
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

// Peak resident memory growth since construction (Linux: clear_refs "5" resets the peak).
struct PeakMemory
{
    // Construct it after the test file and the handles are set up, right before the loop, so that
    // their memory counts as the starting level and not as growth.
    PeakMemory()
    {
        QFile f(QStringLiteral("/proc/self/clear_refs"));
        if (f.open(QIODevice::WriteOnly))
            f.write("5");
        before = residentKb("VmRSS:");
    }
    // Peak minus starting level, from kB to MiB: 32768 kB more is 32.0.
    double growthMiB() const { return double(residentKb("VmHWM:") - before) / 1024.0; }
    qint64 before;
};

// The bare side's libcurl calls, each checked; the handles freed by their owners.
[[noreturn]] void curlFailed(const char *what)
{
    std::fprintf(stderr, "libcurl: %s failed\n", what);
    std::exit(1);
}
// curl_easy_setopt is variadic and converts nothing, so T must be exactly the type the option
// expects. That is why callers write long(...), a typed null pointer, and a + before a lambda to
// make it a plain function pointer.
template <typename T> void setopt(CURL *h, CURLoption option, T value)
{
    if (curl_easy_setopt(h, option, value) != CURLE_OK)
        curlFailed("curl_easy_setopt");
}
// Owns one easy handle for a whole case, so it is reused across the iterations.
struct Easy
{
    Easy() : h(curl_easy_init())
    {
        if (!h)
            curlFailed("curl_easy_init");
    }
    ~Easy() { curl_easy_cleanup(h); }
    CURL *h;
};

// ---- download_file_256m

void downloadOurs(benchmark::State &state, const QString &name, qint64 size, double maxGrowthMiB)
{
    // Creates the server's file before the loop, so that writing it is not timed.
    serverFile(name, size);
    const QString local = localDir().filePath(QStringLiteral("ours.bin"));
    PeakMemory peak;
    for (auto _ : state) {
        SimpleDownload(name, local);
        // The server sends size + 2 bytes and SimpleDownload drops the last two, so the local file
        // must have exactly size bytes.
        if (QFileInfo(local).size() != size)
            state.SkipWithError("the downloaded file has the wrong size");
    }
    // Read before any clean-up, so it covers the transfers alone.
    const double growth = peak.growthMiB();
    state.counters["peak_rss_growth_MiB"] = growth;
    // A limit of 0 means report only; the 2 GiB case passes 32.
    if (maxGrowthMiB > 0 && growth > maxGrowthMiB)
        state.SkipWithError("resident memory grew with the download");
    // Counts the two cut bytes as well, since they were transferred; the curl case counts the same
    // way.
    state.SetBytesProcessed(state.iterations() * (size + 2));
    QFile::remove(local);
}

void download_file_256m_ours(benchmark::State &state)
{
    downloadOurs(state, QStringLiteral("big256.bin"), kBig, 0);
}

void download_file_256m_curl(benchmark::State &state)
{
    serverFile(QStringLiteral("big256.bin"), kBig);
    const QByteArray url = qln::downloadUrl(QStringLiteral("big256.bin")).toUtf8();
    const QByteArray local = QFile::encodeName(localDir().filePath(QStringLiteral("curl.bin")));
    Easy easy;
    CURL *h = easy.h;
    setopt(h, CURLOPT_URL, url.constData());
    setopt(
        h, CURLOPT_WRITEFUNCTION, +[](char *d, size_t s, size_t n, void *u) {
            // libcurl expects the number of bytes taken and aborts the transfer on any other
            // value. fwrite answers items, hence the multiplication by s.
            return std::fwrite(d, s, n, static_cast<FILE *>(u)) * s;
        });
    PeakMemory peak;
    for (auto _ : state) {
        FILE *out = std::fopen(local.constData(), "wb");
        if (!out)
            curlFailed("fopen of the target");
        // Set again in each iteration, because every pass opens a new FILE.
        setopt(h, CURLOPT_WRITEDATA, out);
        const CURLcode rc = curl_easy_perform(h);
        const bool closed = std::fclose(out) == 0;
        // The bare side keeps the trailing two bytes, so 268435458 is the right size here. fclose
        // is checked too, as buffered data may fail to be written only then.
        if (rc != CURLE_OK || !closed || QFileInfo(QFile::decodeName(local)).size() != kBig + 2)
            state.SkipWithError("bare download failed");
    }
    state.counters["peak_rss_growth_MiB"] = peak.growthMiB();
    state.SetBytesProcessed(state.iterations() * (kBig + 2));
    QFile::remove(QFile::decodeName(local));
}

void download_file_2g_ours(benchmark::State &state)
{
    downloadOurs(state, QStringLiteral("big2g.bin"), kHuge, 32.0);
    // Frees the 2 GiB at once; big256.bin stays, because the other cases share it.
    QFile::remove(server().filesDir() + QStringLiteral("/big2g.bin"));
}

// ---- upload_file_256m

void upload_file_256m_ours(benchmark::State &state)
{
    const QString file = serverFile(QStringLiteral("big256.bin"), kBig);
    const QString url = qln::uploadUrl(QStringLiteral("up256.bin"));
    // The handler and the intercept are declared before http, which is given their addresses, so
    // they are destroyed after it.
    TIdSSLIOHandlerSocket ssl;
    TIdConnectionIntercept intercept;
    TIdHTTP http;
    http.SetProtocolVersion(pv1_0);
    http.SetHTTPOptions(hoInProcessAuth);
    http.SetIOHandler(&ssl);
    http.SetIntercept(&intercept);
    PeakMemory peak;
    for (auto _ : state) {
        TUploadProgressStream body;
        const QByteArray marker = qln::prepareUpload(body, file);
        // The marker is captured by value: intercept outlives the iteration, and a reference to
        // the local marker would dangle.
        intercept.OnSend = [marker](TIdConnectionIntercept *, TMemoryStream &buffer) {
            qln::correctClosingMarker(buffer, marker);
        };
        TMemoryStream answer;
        http.Post(url, body, answer);
        if (!answer.Bytes().startsWith("OK"))
            state.SkipWithError("upload refused");
        // Closes a connection that is still open, so the next Post does not start on it.
        if (http.Connected())
            http.Disconnect();
    }
    state.counters["peak_rss_growth_MiB"] = peak.growthMiB();
    state.SetBytesProcessed(state.iterations() * kBig);
}

void upload_file_256m_curl(benchmark::State &state)
{
    const QByteArray file = QFile::encodeName(serverFile(QStringLiteral("big256.bin"), kBig));
    const QByteArray url = qln::uploadUrl(QStringLiteral("up256curl.bin")).toUtf8();
    Easy easy;
    CURL *h = easy.h;
    // An empty value after the colon makes libcurl leave the Expect header out, so it never waits
    // for a 100-continue answer. The list must outlive the transfers, as the handle only keeps the
    // pointer.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
        curl_slist_append(nullptr, "Expect:"), curl_slist_free_all);
    if (!headers)
        curlFailed("curl_slist_append");
    std::string answer;
    setopt(h, CURLOPT_URL, url.constData());
    setopt(h, CURLOPT_HTTPHEADER, headers.get());
    setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    setopt(
        h, CURLOPT_WRITEFUNCTION, +[](char *d, size_t s, size_t n, void *u) {
            static_cast<std::string *>(u)->append(d, s * n);
            return s * n;
        });
    setopt(h, CURLOPT_WRITEDATA, &answer);
    PeakMemory peak;
    for (auto _ : state) {
        // The body is built anew for each transfer, inside the timed loop, as on the other side.
        std::unique_ptr<curl_mime, decltype(&curl_mime_free)> mime(curl_mime_init(h),
                                                                   curl_mime_free);
        curl_mimepart *part = mime ? curl_mime_addpart(mime.get()) : nullptr;
        if (!part || curl_mime_name(part, "userfile") != CURLE_OK ||
            curl_mime_filedata(part, file.constData()) != CURLE_OK)
            curlFailed("building the multipart body");
        setopt(h, CURLOPT_MIMEPOST, mime.get());
        answer.clear();
        // rfind with position 0 only tests whether the answer begins with OK; it was cleared above
        // because the callback appends.
        if (curl_easy_perform(h) != CURLE_OK || answer.rfind("OK", 0) != 0)
            state.SkipWithError("bare upload failed");
        // Detaches the body before mime frees it at the end of the pass, so the handle keeps no
        // dangling pointer.
        setopt(h, CURLOPT_MIMEPOST, static_cast<curl_mime *>(nullptr));
    }
    state.counters["peak_rss_growth_MiB"] = peak.growthMiB();
    state.SetBytesProcessed(state.iterations() * kBig);
}

} // namespace

// The iteration counts are fixed to bound the running time, and wall time is used because CPU time
// would leave out waiting on the sockets.
BENCHMARK(download_file_256m_ours)
    ->Name("download_file_256m/ours")
    ->Iterations(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(download_file_256m_curl)
    ->Name("download_file_256m/curl")
    ->Iterations(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(upload_file_256m_ours)
    ->Name("upload_file_256m/ours")
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(upload_file_256m_curl)
    ->Name("upload_file_256m/curl")
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(download_file_2g_ours)
    ->Name("download_file_2g/ours")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Must precede the first easy handle, which the cases create later.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    server();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Stops the server while app still exists; the static that owns it is destroyed only after
    // main returns.
    server().stop();
    return 0;
}
