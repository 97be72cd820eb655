// Our SOAP client and HTTP component against a bare libcurl handle, over loopback to the
// reference server: listScreens calls, a 256 MiB download and a 256 MiB upload. Each pair runs
// in this one process; the transfer cases also report how much the peak resident memory grew.
#include "ReferenceServer.h"

#include <qlnplatform/IdHTTP.h>
#include <qlnwin/authorize.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <memory>

namespace {

// 268,435,456 bytes. The ll suffix makes the product 64-bit from the start.
constexpr qint64 kBig = 256ll * 1024 * 1024;

// Starts the server on first use and returns the same instance afterwards. If it cannot start, the
// process prints the reason and exits with 1, so callers never see a server that failed to start.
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

QString scripts()
{
    return server().baseUrl() + QStringLiteral("common/soap/scripts/");
}

// A 256 MiB file of varied bytes, made once: served by getfile.php and sent by the uploads.
QString bigFile()
{
    // The static initialiser runs once per process, so later callers get the path without writing
    // the file again.
    static const QString path = [] {
        QDir().mkpath(server().filesDir());
        const QString p = server().filesDir() + QStringLiteral("/big256.bin");
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        // Writes 256 blocks of 1 MiB. The block's offset enters each byte, so the blocks are not
        // copies of one another.
        for (qint64 done = 0; done < kBig; done += block.size()) {
            // Each byte comes from the 64-bit product of its file offset, shifted right by 13 and
            // cut to eight bits. Offset 1 gives 324027, whose low byte is 187.
            for (int i = 0; i < block.size(); ++i)
                block[i] = char((done + i) * 2654435761u >> 13);
            f.write(block);
        }
        return p;
    }();
    return path;
}

// Peak resident memory since the last reset, and the reset (Linux: clear_refs "5").
qint64 residentKb(const char *field)
{
    // Finds the line that begins with the field and returns its number in kB, or 0 if the file or
    // field is missing. The field must include its colon: "VmRSS:    60000 kB" leaves "60000 kB"
    // after cutting and trimming, and the first word is converted.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Construct this after the setup and just before the timed loop, so that memory already resident
// counts as the baseline and not as growth.
struct PeakMemory
{
    PeakMemory()
    {
        QFile f(QStringLiteral("/proc/self/clear_refs"));
        if (f.open(QIODevice::WriteOnly))
            f.write("5");
        before = residentKb("VmRSS:");
    }
    // Peak minus baseline, from kB to MiB: a baseline of 60,000 and a peak of 70,240 give 10.
    double growthMiB() const { return double(residentKb("VmHWM:") - before) / 1024.0; }
    qint64 before;
};

// A sink that counts the bytes and drops them, so a download costs neither memory nor disk. Reads
// yield nothing, and a seek moves nothing but reports the count so far.
class NullStream : public TStream
{
public:
    qint64 Read(void *, qint64) override { return 0; }
    qint64 Write(const void *, qint64 count) override
    {
        m_size += count;
        return count;
    }
    qint64 Seek(qint64, TSeekOrigin) override { return m_size; }
    qint64 Size() override { return m_size; }
    qint64 m_size = 0;
};

// The libcurl counterpart of NullStream. The user pointer must refer to the qint64 total.
// Returning the full size tells libcurl to go on; a smaller value would abort the transfer.
size_t discard(char *, size_t size, size_t count, void *user)
{
    *static_cast<qint64 *>(user) += qint64(size * count);
    return size * count;
}

// ---- soap_listscreens

QString listScreensUrl()
{
    return scripts() + QStringLiteral("authorize.php?DB_KEY=demo");
}

// The user name goes over the wire in Base64, here "REVNTw==".
const QString kUser = QString::fromLatin1(QByteArray("DEMO").toBase64());
// Untimed calls first, so that neither side pays for the server's cold caches.
constexpr int kWarmUp = 50;

void soap_listscreens_ours(benchmark::State &state)
{
    // One port serves the warm-up and the timed calls, so creating it is not measured.
    auto port = GetLoginServerPort(listScreensUrl());
    for (int i = 0; i < kWarmUp; ++i)
        port->listScreens(kUser);
    for (auto _ : state) {
        const QString screens = port->listScreens(kUser);
        if (screens.isEmpty())
            state.SkipWithError("empty listScreens answer");
        benchmark::DoNotOptimize(screens);
    }
    state.SetItemsProcessed(state.iterations());
}

void soap_listscreens_curl(benchmark::State &state)
{
    // The very bytes our client sends.
    auto rio = std::make_shared<THTTPRIO>();
    QByteArray request;
    // Captures the envelope while the call below runs, so the bare client can replay it unchanged.
    rio->OnBeforeExecute = [&](const QString &, QString &text) { request = text.toUtf8(); };
    GetLoginServerPort(listScreensUrl(), rio)->listScreens(kUser);
    const QByteArray url = listScreensUrl().toUtf8();

    CURL *h = curl_easy_init();
    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: text/xml");
    headers = curl_slist_append(headers, "SOAPAction: \"urn:SOAP_Login_Server#soap_login_server#listScreens\"");
    // A header name without a value removes that header. Otherwise libcurl might announce a body
    // with "Expect: 100-continue" and wait for the server before sending it.
    headers = curl_slist_append(headers, "Expect:");
    std::string body;
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Borland SOAP 1.2");
    // libcurl keeps only the pointer, so request must stay alive and unchanged until the last
    // transfer. The explicit size below spares it a search for the terminating null.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.constData());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, long(request.size()));
    // The unary plus turns the lambda into a plain function pointer, which a variadic call such as
    // curl_easy_setopt requires.
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, +[](char *d, size_t s, size_t n, void *u) {
        static_cast<std::string *>(u)->append(d, s * n);
        return s * n;
    });
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    for (int i = 0; i < kWarmUp; ++i)
        curl_easy_perform(h);
    for (auto _ : state) {
        // The callback appends, so the answers of the warm-up or the previous iteration must be
        // cleared first.
        body.clear();
        // An HTTP error status still counts as CURLE_OK by default, so the body is searched for
        // the expected response element as well.
        if (curl_easy_perform(h) != CURLE_OK || body.find("listScreensResponse") == std::string::npos)
            state.SkipWithError("bare listScreens call failed");
    }
    state.SetItemsProcessed(state.iterations());
    // The handle refers to this list without copying it, so it is freed only after the last
    // transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
}

// ---- download_256m

QString downloadUrl()
{
    // Called for its effect: the file must exist before the server is asked for it. Both download
    // cases fetch the URL ahead of PeakMemory, which keeps this work out of the figures.
    bigFile();
    return scripts() + QStringLiteral("getfile.php?filename=big256.bin");
}

void download_256m_ours(benchmark::State &state)
{
    const QString url = downloadUrl();
    TIdHTTP http;
    http.SetHTTPOptions(hoForceEncodeParams);
    PeakMemory peak;
    for (auto _ : state) {
        // A new sink per iteration starts counting at 0, so the size check below covers this
        // download alone.
        NullStream sink;
        http.Get(url, sink);
        // The expected answer is two bytes longer than the file, 268,435,458 in all. The bare case
        // checks for the same length.
        if (sink.Size() != kBig + 2)
            state.SkipWithError("short download");
    }
    state.counters["peak_rss_growth_MiB"] = peak.growthMiB();
    state.SetBytesProcessed(state.iterations() * (kBig + 2));
}

void download_256m_curl(benchmark::State &state)
{
    const QByteArray url = downloadUrl().toUtf8();
    CURL *h = curl_easy_init();
    qint64 received = 0;
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &received);
    PeakMemory peak;
    for (auto _ : state) {
        // The callback only adds, so the total must return to 0 before each transfer.
        received = 0;
        if (curl_easy_perform(h) != CURLE_OK || received != kBig + 2)
            state.SkipWithError("bare download failed");
    }
    state.counters["peak_rss_growth_MiB"] = peak.growthMiB();
    state.SetBytesProcessed(state.iterations() * (kBig + 2));
    curl_easy_cleanup(h);
}

// ---- upload_256m

QString uploadUrl()
{
    return scripts() + QStringLiteral("putfile.php?filename=up256.bin");
}

void upload_256m_ours(benchmark::State &state)
{
    const QString file = bigFile();
    const QString url = uploadUrl();
    TIdHTTP http;
    // The bare counterpart is set to HTTP 1.0 too, so both sides send under the same protocol
    // version.
    http.SetProtocolVersion(pv1_0);
    PeakMemory peak;
    qint64 bytes = 0;
    for (auto _ : state) {
        TIdMultiPartFormDataStream body;
        body.AddFile(QStringLiteral("userfile"), file, QString());
        // Posting is to begin at the first byte, so the stream is put back to its start after the
        // file has been added.
        body.SetPosition(0);
        // Counts the size of the whole form body, whereas the bare case counts kBig per iteration.
        bytes += body.Size();
        TMemoryStream answer;
        http.Post(url, body, answer);
        if (!answer.Bytes().startsWith("OK"))
            state.SkipWithError("upload refused");
    }
    state.counters["peak_rss_growth_MiB"] = peak.growthMiB();
    state.SetBytesProcessed(bytes);
}

void upload_256m_curl(benchmark::State &state)
{
    const QByteArray file = bigFile().toLocal8Bit();
    const QByteArray url = uploadUrl().toUtf8();
    CURL *h = curl_easy_init();
    curl_slist *headers = curl_slist_append(nullptr, "Expect:");
    std::string answer;
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, +[](char *d, size_t s, size_t n, void *u) {
        static_cast<std::string *>(u)->append(d, s * n);
        return s * n;
    });
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
    PeakMemory peak;
    for (auto _ : state) {
        // The form is built anew for each iteration, as on our side. curl_mime_filedata only notes
        // the path; the file is read piece by piece during the transfer.
        curl_mime *mime = curl_mime_init(h);
        curl_mimepart *part = curl_mime_addpart(mime);
        curl_mime_name(part, "userfile");
        curl_mime_filedata(part, file.constData());
        curl_easy_setopt(h, CURLOPT_MIMEPOST, mime);
        answer.clear();
        // With a start position of 0, rfind tests only whether the answer begins with "OK".
        if (curl_easy_perform(h) != CURLE_OK || answer.rfind("OK", 0) != 0)
            state.SkipWithError("bare upload failed");
        // Must follow the transfer, which still reads from the form. The next iteration sets a new
        // form before it uses the handle again.
        curl_mime_free(mime);
    }
    state.counters["peak_rss_growth_MiB"] = peak.growthMiB();
    state.SetBytesProcessed(state.iterations() * kBig);
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
}

} // namespace

// Both sides of a pair run the same fixed number of iterations. Real time is used because waiting
// for the server consumes no processor time in the calling thread.
BENCHMARK(soap_listscreens_ours)->Name("soap_listscreens/ours")->Iterations(1000)->UseRealTime();
BENCHMARK(soap_listscreens_curl)->Name("soap_listscreens/curl")->Iterations(1000)->UseRealTime();
// Four iterations move about 1 GiB per case, which is enough for a steady figure without a long
// run.
BENCHMARK(download_256m_ours)->Name("download_256m/ours")->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(download_256m_curl)->Name("download_256m/curl")->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(upload_256m_ours)->Name("upload_256m/ours")->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(upload_256m_curl)->Name("upload_256m/curl")->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Done before any handle exists and while the program is still setting up, as global
    // initialisation should not race with other libcurl use.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Stopped here while the application object still exists; the static pointer itself is
    // destroyed only after main has returned.
    server().stop();
    return 0;
}
