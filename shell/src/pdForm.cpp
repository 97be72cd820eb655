/*
 * Compares the client program and its plug-in files with the checksums the server lists and
 * downloads what differs, in a modal window with Cancel. CheckPlugins or CheckClient must run
 * first, as they fill the lists, sizes and setup name the Run methods rely on. A Run method posts
 * a message, and Dispatch does the download inside the modal loop. Each file passes through
 * downloadTo, where the HTTP component writes into a DownloadSink that reports, unpacks and
 * checksums on the way to a QSaveFile. ShowProgress handles messages during the transfer, so
 * Cancelled can change at any report and then ends it by an exception.
 */
#include "qlnwin/pdForm.h"

#include "plugin_strings.h"
#include "qlnwin/CRC32.h"
#include "qlnwin/ResumeFrm.h"
#include "qlnwin/plApp.h"

#include "qlnlib/qlndlg.h"
#include "qlnlib/qlnintf.h"

#include "LustrelKit/LustrelMedia.h"
#include "LustrelKit/bAnimation.h"
#include "LustrelKit/bButtons.h"
#include "LustrelKit/bLabel.h"
#include "LustrelKit/bProgressBar.h"

#include "qlnplatform/Forms.h"
#include "qlnplatform/IdHTTP.h"
#include "qlnplatform/Logging.h"
#include "qlnplatform/Paths.h"
#include "qlnplatform/Streams.h"
#include "qlnplatform/SysUtils.h"
#include "qlnplatform/Wire.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHash>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

// This and the ratio below together bound what a container may unpack to; the smaller result
// counts (outputBound).
constexpr qint64 kInflateLimit = qint64(1) << 30; // 1 GiB
constexpr qint64 kInflateRatio = 200;
constexpr int kContainerHeader = 12;
// The least pause between two rounds of message handling in ShowProgress.
constexpr qint64 kPumpIntervalMs = 25;

// Both kinds of slash separate, so "a\b/c.dll" gives "c.dll". Without a slash lastIndexOf gives -1
// and the whole text is kept; a slash at the end gives an empty name, which downloadClient
// refuses.
QString fileNamePart(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

// The fallback must be complete as it stands, since no argument is filled into it.
QString formatOr(const QString &format, const QString &fallback, const QVariantList &args)
{
    if (format.isEmpty())
        return fallback;
    try {
        return FormatList(format, args);
    } catch (const EConvertError &) {
        // A string table whose text does not fit its arguments must not stop a download.
        return fallback;
    }
}

void setStatus(const char *id)
{
    // Without a main form the status text is left out and the work goes on.
    if (MainForm)
        MainForm->SetStatus(shell::locString(id));
}

// The bytes of one download on their way into a file: reported to the window before each
// piece is taken (so the last report stays one piece short of the size), then either written
// as they are or, for a ".zip" container, inflated after its 12-byte header. Nothing is held
// beyond one piece, and the output is counted, bounded and checksummed as it goes.
class DownloadSink final : public TStream
{
public:
    // The file is held by reference and must outlive the sink, which is why downloadTo declares it
    // first.
    DownloadSink(TPluginDownload *window, QSaveFile &out, bool container, qint64 announcedSize)
        : m_window(window), m_out(out), m_container(container), m_announcedSize(announcedSize)
    {
        if (m_container) {
            m_zstream.zalloc = Z_NULL;
            m_zstream.zfree = Z_NULL;
            m_zstream.opaque = Z_NULL;
            m_zstream.next_in = Z_NULL;
            m_zstream.avail_in = 0;
            const int rc = inflateInit(&m_zstream);
            if (rc != Z_OK)
                throw Exception(
                    QStringLiteral("The decompressor could not be prepared (zlib error %1).")
                        .arg(rc));
            m_zInit = true;
            m_buffer.resize(256 * 1024);
        }
    }
    ~DownloadSink() override
    {
        // m_zInit stays false for a plain file, which keeps inflateEnd off a stream that was never
        // set up.
        if (m_zInit)
            inflateEnd(&m_zstream);
    }

    // The sink can only be written to: reading gives nothing, and a seek moves nothing but answers
    // with the bytes received.
    qint64 Read(void *, qint64) override { return 0; }
    qint64 Seek(qint64, TSeekOrigin) override { return m_received; }
    qint64 Size() override { return m_received; }

    // Takes the next piece of the transfer. ShowProgress raises when the user has cancelled; the
    // piece is then not written and the exception leaves through the HTTP call.
    qint64 Write(const void *buffer, qint64 count) override
    {
        m_window->ShowProgress(m_received);
        m_received += count;
        if (count <= 0)
            return count;
        if (m_container)
            inflatePiece(static_cast<const char *>(buffer), count);
        else
            put(static_cast<const char *>(buffer), count);
        return count;
    }

    // After the transfer: the content is whole or this raises.
    void finish(const QString &name)
    {
        // A plain file carries no length of its own to check here; downloadTo compares its CRC-32,
        // and downloadClient also the size of a setup program.
        if (!m_container)
            return;
        if (m_headerFill < kContainerHeader)
            throw Exception(
                QStringLiteral("The download of %1 ended inside the container header (%2 bytes); "
                               "the installed file was kept.")
                    .arg(name)
                    .arg(m_received));
        // Both conditions count: the zlib stream must have reached its end and must have given the
        // announced number of bytes. 900 bytes of 1000 fail even when the stream ended properly.
        if (!m_streamEnd || m_written != m_contentLength)
            throw Exception(
                QStringLiteral("The download of %1 ended early: %2 of %3 bytes unpacked; the "
                               "installed file was kept.")
                    .arg(name)
                    .arg(m_written)
                    .arg(m_contentLength));
    }

    // Taken over the bytes put into the file, so for a container it is the checksum of the
    // unpacked content, comparable with FileChecksum of the installed file.
    quint32 crc() const { return m_crc; }
    qint64 written() const { return m_written; }

private:
    // The one way into the file, so the checksum and the byte count cover the same bytes. A short
    // write raises and ends the download.
    void put(const char *data, qint64 count)
    {
        m_crc = Crc32(m_crc, data, count);
        if (m_out.write(data, count) != count)
            throw EWriteError(
                QStringLiteral("Cannot write %1: %2")
                    .arg(QDir::toNativeSeparators(m_out.fileName()), m_out.errorString()));
        m_written += count;
    }

    qint64 outputBound() const
    {
        // The announced size may be zero or too small, so the bytes already received count when
        // they are more. 1 MiB allows 200 MiB unpacked; 10 MiB would allow 2000 MiB and is held to
        // 1 GiB.
        const qint64 compressed = std::max(m_announcedSize, m_received);
        return std::min(kInflateLimit, kInflateRatio * compressed);
    }

    void inflatePiece(const char *data, qint64 count)
    {
        // The header may arrive split: 5 bytes in one Write leave m_headerFill at 5 and the next
        // supplies the other 7. The zlib data can follow in the same piece, so data and count move
        // along.
        while (count > 0 && m_headerFill < kContainerHeader) {
            m_header[m_headerFill++] = quint8(*data++);
            --count;
            if (m_headerFill == kContainerHeader) {
                // The length is little-endian in bytes 8 to 11: 00 10 00 00 is 4096. Each byte is
                // widened to 64 bits before its shift, so a high last byte cannot make the result
                // negative.
                m_contentLength = qint64(m_header[8]) | qint64(m_header[9]) << 8 |
                                  qint64(m_header[10]) << 16 | qint64(m_header[11]) << 24;
                // Refused before anything is unpacked or written.
                if (m_contentLength > outputBound())
                    throw Exception(
                        QStringLiteral(
                            "The container announces %1 bytes, more than a plug-in file may "
                            "unpack to (%2); the installed file was kept.")
                            .arg(m_contentLength)
                            .arg(outputBound()));
            }
        }
        // Bytes after the end of the zlib stream are not part of the content.
        if (m_streamEnd || count == 0)
            return;
        while (count > 0) {
            // avail_in is an unsigned int and narrower than count, so a very large piece is handed
            // over in parts.
            const uInt piece = uInt(std::min<qint64>(count, 1 << 30));
            m_zstream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
            m_zstream.avail_in = piece;
            data += piece;
            count -= piece;
            // A small input can unpack to more than the buffer holds: 600 KiB come out in rounds
            // of 256, 256 and 88 KiB. The loop repeats while the buffer was filled or input is
            // left.
            do {
                m_zstream.next_out = reinterpret_cast<Bytef *>(m_buffer.data());
                m_zstream.avail_out = uInt(m_buffer.size());
                const int rc = inflate(&m_zstream, Z_NO_FLUSH);
                // Z_BUF_ERROR only says that no progress was possible; zlib can go on once it has
                // more input or room, so it is not taken for damage.
                if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                    throw Exception(
                        QStringLiteral(
                            "The downloaded container is damaged (%1); the installed file was "
                            "kept.")
                            .arg(QString::fromLatin1(m_zstream.msg ? m_zstream.msg : zError(rc))));
                const qint64 produced = qint64(m_buffer.size()) - qint64(m_zstream.avail_out);
                // Tested before put, so no byte beyond the announced length reaches the file.
                if (m_written + produced > m_contentLength || m_written + produced > outputBound())
                    throw Exception(
                        QStringLiteral(
                            "The downloaded container unpacks to more than the %1 bytes it "
                            "announces; the installed file was kept.")
                            .arg(m_contentLength));
                put(m_buffer.data(), produced);
                if (rc == Z_STREAM_END) {
                    m_streamEnd = true;
                    return;
                }
                if (rc == Z_BUF_ERROR && produced == 0)
                    break; // needs more input
            } while (m_zstream.avail_out == 0 || m_zstream.avail_in > 0);
        }
    }

    TPluginDownload *m_window;
    QSaveFile &m_out;
    const bool m_container;
    const qint64 m_announcedSize;
    // m_received counts bytes from the server, a container's header included, while m_written
    // counts bytes put into the file. For a plain file the two agree after each piece.
    qint64 m_received = 0;
    qint64 m_written = 0;
    quint32 m_crc = 0;

    quint8 m_header[kContainerHeader] = {};
    int m_headerFill = 0;
    qint64 m_contentLength = 0;
    // Keeps zlib's state between calls of Write, so the stream may be cut at any byte.
    z_stream m_zstream{};
    bool m_zInit = false;
    bool m_streamEnd = false;
    std::vector<char> m_buffer;
};

} // namespace

// Builds the window in code and sets up the service module that the Check methods and the
// downloads talk to.
TPluginDownload::TPluginDownload(TComponent *AOwner)
    : TLustrelForm(AOwner), m_http(std::make_unique<TIdHTTP>())
{
    SetName(QStringLiteral("PluginDownload"));
    SetPosition(poScreenCenter);
    SetBorderStyle(bsDialog);
    Font()->SetName(QStringLiteral("MS Sans Serif"));
    Font()->SetSize(8);
    SetClientWidth(400);
    SetClientHeight(196);

    Animate1 = new TLustrelAnimation(this);
    Animate1->SetName(QStringLiteral("Animate1"));
    Animate1->SetParent(this);
    {
        TBitmap strip;
        // Without the skin's picture the animation stays without frames and the rest of the window
        // works as usual.
        if (LoadSkinBitmap(&strip, QStringLiteral("bBusyAnimation"))) {
            Animate1->SetBitmap(&strip);
            Animate1->SetFrameCount(24);
        }
    }
    Animate1->SetBounds((400 - 272) / 2, 6, 272, 60);

    lbFileInfo = new TLabel(this);
    lbFileInfo->SetName(QStringLiteral("lbFileInfo"));
    lbFileInfo->SetParent(this);
    lbFileInfo->SetAutoSize(false);
    lbFileInfo->SetWordWrap(true);
    lbFileInfo->SetBounds(12, 72, 376, 28);

    progressBar = new TLustrelProgressBar(this);
    progressBar->SetName(QStringLiteral("progressBar"));
    progressBar->SetParent(this);
    progressBar->SetBounds(12, 102, 376, 16);

    totalLabel = new TLabel(this);
    totalLabel->SetName(QStringLiteral("totalLabel"));
    totalLabel->SetParent(this);
    totalLabel->SetAutoSize(false);
    totalLabel->SetBounds(12, 124, 0, 14);

    lbTotalInfo = new TLabel(this);
    lbTotalInfo->SetName(QStringLiteral("lbTotalInfo"));
    lbTotalInfo->SetParent(this);
    lbTotalInfo->SetAutoSize(false);
    lbTotalInfo->SetBounds(12, 124, 376, 14);

    totalProgressBar = new TLustrelProgressBar(this);
    totalProgressBar->SetName(QStringLiteral("totalProgressBar"));
    totalProgressBar->SetParent(this);
    totalProgressBar->SetBounds(12, 140, 376, 16);

    cancelBtn = new TLustrelButton(this);
    cancelBtn->SetName(QStringLiteral("cancelBtn"));
    cancelBtn->SetParent(this);
    cancelBtn->SetBounds(400 - 12 - 80, 164, 80, 25);
    cancelBtn->SetCursor(crHandPoint);
    cancelBtn->SetTabOrder(0);
    cancelBtn->OnClick = [this](TObject *Sender) { cancelBtnClick(Sender); };

    m_http->SetHTTPOptions(m_http->HTTPOptions() | hoForceEncodeParams);
    ProgramFile = QCoreApplication::applicationFilePath();
    DataFolder = platform::userDataDir();

    // The service module; its address without the script name is where downloads come from.
    PluginApp = new TPluginApp(this);
    const QString service = PluginApp->GetQLN_URL();
    // Cuts as many characters as the script name has, which requires that the address ends with
    // that name. downloadTo adds a slash where none is left at the end.
    ScriptsUrl = service.left(service.size() - PluginApp->WebScript().size());
    PluginApp->SoapClient()->SetWSDLLocation(service);
    PluginApp->InitSoapClient();

    // The Close item is disabled: no close button in the frame, and closing from outside is
    // refused (closeEvent).
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    SetCaption(shell::locString("518"));
    cancelBtn->SetCaption(shell::locString("20"));
    Animate1->SetActive(true);
}

TPluginDownload::~TPluginDownload()
{
    if (Animate1)
        Animate1->SetActive(false);
}

// The transfer runs inside one of this window's own message handlers, so a close request from the
// window system is refused; Cancel is the user's way to stop it.
void TPluginDownload::closeEvent(QCloseEvent *e)
{
    e->ignore();
}

// Joins the two halves as hexadecimal text: 0x12 and 0xABCD give "0012ABCD", that is 0x0012ABCD.
// The low half needs its four digits, or its leading zeros would be lost and the high half would
// move down. A result of 0 is treated by the callers as no checksum announced.
quint32 TPluginDownload::ExpectedChecksum(int crcHigh, int crcLow)
{
    const QString hex = IntToHex(quint32(crcHigh), 4) + IntToHex(quint32(crcLow), 4);
    bool ok = false;
    // At most 16 digits: the halves are 32-bit values.
    const quint64 value = hex.toULongLong(&ok, 16);
    return ok ? quint32(value) : 0;
}

// Gives 0 for an empty path, a file that cannot be opened and a read error. IsUpToDate never takes
// 0 for a match, so all of these lead to a download.
quint32 TPluginDownload::FileChecksum(const QString &path)
{
    if (path.isEmpty())
        return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    quint32 crc = 0;
    // Read in pieces of 1 MiB, so a large file does not have to fit into memory.
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const qint64 n = file.read(buffer.data(), qint64(buffer.size()));
        if (n < 0)
            return 0;
        if (n == 0)
            break;
        crc = Crc32(crc, buffer.data(), n);
    }
    return crc;
}

// Compares one file, records the result under CurrentIndex and moves the index on. It has to be
// called once for each entry, in list order, after the lists have been sized and CurrentIndex and
// TotalSize set to 0. With an index outside the lists it compares but records nothing.
bool TPluginDownload::IsUpToDate(int crcHigh, int crcLow, const QString &path, qint64 size)
{
    const quint32 expected = ExpectedChecksum(crcHigh, crcLow);
    const quint32 actual = FileChecksum(path);
    // Without an announced checksum nothing can be shown to match, so the file counts as out of
    // date.
    const bool upToDate = expected != 0 && expected == actual;
    if (CurrentIndex >= 0 && CurrentIndex < NeedsDownload.size()) {
        NeedsDownload[CurrentIndex] = !upToDate;
        if (!upToDate) {
            DownloadSizes[CurrentIndex] = size;
            TotalSize += size;
        } else {
            DownloadSizes[CurrentIndex] = 0;
        }
    }
    ++CurrentIndex;
    return upToDate;
}

// Tells whether the running program differs from the server's. It uses the same lists as
// CheckPlugins, with a single entry, and leaves SetupFile behind for downloadClient.
bool TPluginDownload::CheckClient()
{
    NeedsDownload = QList<bool>(1, false);
    DownloadSizes = QList<qint64>(1, 0);
    CurrentIndex = 0;
    TotalSize = 0;
    setStatus("525");
    bool result = false;
    try {
        // A single file needs no total, so the lower bar and its labels go. The button moves up to
        // 102 + 16 + 6 = 124 and the window shrinks to 124 + 25 + 6 = 155.
        totalProgressBar->Hide();
        lbTotalInfo->Hide();
        totalLabel->Hide();
        cancelBtn->SetTop(progressBar->Top() + progressBar->Height() + 6);
        SetClientHeight(cancelBtn->Top() + cancelBtn->Height() + 6);

        const QString program = QFileInfo(ProgramFile).fileName().toLower();
        CExDownloadInfo buildDate;
        QString setup;
        auto port = GetPluginsServerPort(PluginApp->SoapClient());
        const CDownloadInfo info = port->plf_getClientFileInfo(
            Base64Encode(QStringLiteral("../../win/") + program + QStringLiteral(".zip")),
            buildDate, setup);
        SetupFile = Base64Decode(setup);
        BuildDate = buildDate;
        result = !IsUpToDate(info.m_crcHigh, info.m_crcLow, ProgramFile, info.m_size);
        // downloadClient falls back on this size when the server gives none for the setup program
        // itself.
        FileSize = info.m_size;
        qCInfo(lcQlnPlugins).noquote()
            << "the client program" << ProgramFile
            << (result ? "differs from the server's: an update is offered" : "is up to date");
    } catch (...) {
        setStatus("303");
        throw;
    }
    setStatus("303");
    return result;
}

// Marks the plug-in files to download and adds up their sizes. downloadPlugins later matches
// PluginsInfo and NeedsDownload by index, so the two must stay as they are left here.
bool TPluginDownload::CheckPlugins()
{
    setStatus("525");
    bool result = false;
    try {
        auto port = GetPluginsServerPort(PluginApp->SoapClient());
        PluginsInfo = port->plf_getPlugins(CurrentLang);
        const int n = int(PluginsInfo.size());
        NeedsDownload = QList<bool>(n, false);
        DownloadSizes = QList<qint64>(n, 0);
        CurrentIndex = 0;
        TotalSize = 0;
        // What an earlier entry of this list already brings, by resolved destination.
        QHash<QString, int> earlier;
        for (int i = 0; i < n; ++i) {
            const PluginInfo &entry = PluginsInfo.at(i);
            // Empty when the destination leads out of the data folder. The file's checksum is then
            // 0, so an entry with a size stays marked and DownloadFile refuses it with the reason.
            const QString path = platform::confinedPath(DataFolder, Base64Decode(entry.dest));
            IsUpToDate(entry.m_crcHigh, entry.m_crcLow, path, entry.m_size);
            bool skip = NeedsDownload[i] && entry.m_size <= 0;
            if (NeedsDownload[i] && !skip && !path.isEmpty()) {
                const auto it = earlier.constFind(path);
                if (it != earlier.constEnd()) {
                    // The same file offered twice is written once: the same checksum, from
                    // the same source unless the checksum itself names the content.
                    const PluginInfo &first = PluginsInfo.at(it.value());
                    const quint32 crc = ExpectedChecksum(entry.m_crcHigh, entry.m_crcLow);
                    // The earlier entry must itself be due for download, since otherwise nothing
                    // would bring the file.
                    skip = NeedsDownload[it.value()] &&
                           ExpectedChecksum(first.m_crcHigh, first.m_crcLow) == crc &&
                           (crc != 0 || first.source == entry.source);
                }
            }
            // IsUpToDate has already added the size, so a skipped entry is taken out of the total
            // again; otherwise the total bar could not fill up.
            if (skip) {
                NeedsDownload[i] = false;
                TotalSize -= DownloadSizes[i];
                DownloadSizes[i] = 0;
            }
            if (!path.isEmpty())
                earlier.insert(path, i);
            result = result || NeedsDownload[i];
            qCDebug(lcQlnPlugins).noquote()
                << "plug-in file" << (path.isEmpty() ? Base64Decode(entry.dest) : path)
                << (NeedsDownload[i] ? "to download" : "up to date or skipped");
        }
        qCInfo(lcQlnPlugins).noquote()
            << "the server lists" << n << "plug-in files;" << TotalSize << "bytes to download";
    } catch (...) {
        setStatus("303");
        throw;
    }
    setStatus("303");
    return result;
}

// The message is posted first and waits in the queue until the loop of ShowModal delivers it, so
// the download runs with the window open. Posted afterwards it would come too late, as ShowModal
// returns only when the window has closed.
void TPluginDownload::RunPluginUpdate()
{
    PostMessage(this, WM_DOWNLOAD_PLUGINS);
    Cancelled = false;
    ShowModal();
}

// The caller never gets a normal return: the call ends in Abort() whether or not the setup was
// started. LastError and StartedSetup tell which it was; a cancelled update leaves both empty.
void TPluginDownload::RunClientUpdate()
{
    PostMessage(this, WM_DOWNLOAD_CLIENT);
    Cancelled = false;
    try {
        ShowModal();
    } catch (...) {
    }
    Abort();
}

void TPluginDownload::Dispatch(TMessage &message)
{
    switch (message.Msg) {
    case WM_DOWNLOAD_PLUGINS:
        downloadPlugins();
        break;
    case WM_DOWNLOAD_CLIENT:
        downloadClient();
        break;
    default:
        TLustrelForm::Dispatch(message);
        break;
    }
}

// Downloads the entries CheckPlugins marked, one after the other. The first failure ends the run;
// files installed before it stay.
void TPluginDownload::downloadPlugins()
{
    LastError.clear();
    try {
        CurrentIndex = 0;
        DoneSize = 0;
        // The bar counts in int, so a total past 2 GiB is held to INT_MAX; the labels still show
        // the true numbers.
        totalProgressBar->SetMax(int(std::clamp<qint64>(TotalSize, 0, INT_MAX)));
        totalProgressBar->SetPosition(0);
        for (int i = 0; i < PluginsInfo.size(); ++i) {
            CurrentIndex = i;
            if (i < NeedsDownload.size() && NeedsDownload.at(i)) {
                const PluginInfo &entry = PluginsInfo.at(i);
                // FileSize, ShortName and m_expectedCrc reach the bars, the labels and the
                // checksum test as fields, so they must be set before DownloadFile.
                FileSize = entry.m_size;
                const QString dest = Base64Decode(entry.dest);
                FileName = fileNamePart(dest);
                ShortName = shortName(FileName);
                m_expectedCrc = ExpectedChecksum(entry.m_crcHigh, entry.m_crcLow);
                DownloadFile(Base64Decode(entry.source), dest);
                // Added only when the file is installed, because ShowProgress adds the bytes of
                // the running file itself.
                DoneSize += FileSize;
            }
        }
        CurrentIndex = int(PluginsInfo.size());
        Close();
    } catch (const EAbort &) {
        // A cancellation is no error: LastError stays empty here, unlike in the branch below.
        Close();
        throw;
    } catch (const std::exception &e) {
        LastError = QString::fromUtf8(e.what());
        Close();
        throw;
    }
}

// Fetches the setup program named in SetupFile, which CheckClient filled in, and starts it. All
// checks come before the start; when one raises, the temporary folder goes with its content.
void TPluginDownload::downloadClient()
{
    LastError.clear();
    StartedSetup.clear();
    // A folder of this run only, so nothing else can put a program where this one is started.
    auto folder =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qlnwin-update-XXXXXX"));
    try {
        if (!folder->isValid())
            throw Exception(QStringLiteral("No temporary folder for the client setup: %1")
                                .arg(folder->errorString()));
        FileName = fileNamePart(SetupFile);
        // "." and ".." pass through fileNamePart unchanged but name folders.
        if (FileName.isEmpty() || FileName == QLatin1String(".") || FileName == QLatin1String(".."))
            throw Exception(
                QStringLiteral(
                    "The server named no setup program (\"%1\"); the client was not updated.")
                    .arg(SetupFile));
        ShortName = shortName(FileName);
        progressBar->SetPosition(0);
        // A maximum of 0 also tells cancelBtnClick to ask its plain yes or no question.
        totalProgressBar->SetMax(0);

        // What the server announces for the setup program itself; it is started only when the
        // download matches.
        const QString source = QStringLiteral("../../win/") + FileName;
        auto port = GetPluginsServerPort(PluginApp->SoapClient());
        const CDownloadInfo info = port->plf_getFileInfo(Base64Encode(source), QString());
        const quint32 expected = ExpectedChecksum(info.m_crcHigh, info.m_crcLow);
        // downloadTo makes no comparison when the expected value is 0, so a setup program without
        // a checksum has to be turned away here.
        if (expected == 0)
            throw Exception(
                QStringLiteral(
                    "The server announces no checksum for the setup program %1, so it was "
                    "not started.")
                    .arg(FileName));
        if (info.m_size > 0)
            FileSize = info.m_size;
        const QString target = folder->path() + QLatin1Char('/') + FileName;
        downloadTo(source, target, expected);
        // A container is stored unpacked, so only a plain file's size on disk is compared with the
        // announced one.
        if (!source.endsWith(QLatin1String(".zip")) && info.m_size > 0 &&
            QFileInfo(target).size() != info.m_size)
            throw Exception(
                QStringLiteral(
                    "The setup program %1 arrived with %2 bytes instead of %3, so it was not "
                    "started.")
                    .arg(FileName)
                    .arg(QFileInfo(target).size())
                    .arg(info.m_size));
        // A Unix system would not start the file without the execute right; the group and others
        // get no rights at all.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        const QString argument = folder->path() + QLatin1Char('/');
        if (!QProcess::startDetached(target, {argument}, QString()))
            throw Exception(QStringLiteral("The setup program %1 could not be started.")
                                .arg(QDir::toNativeSeparators(target)));
        // The setup runs on after the client ends: its folder stays.
        folder->setAutoRemove(false);
        StartedSetup = target;
        Close();
    } catch (const EAbort &) {
        Close();
        throw;
    } catch (const std::exception &e) {
        LastError = QString::fromUtf8(e.what());
        Close();
        throw;
    }
}

// The destination comes from the server, so it is resolved against DataFolder and refused when it
// leads out, before any folder or file is created.
void TPluginDownload::DownloadFile(const QString &source, const QString &dest)
{
    QString why;
    const QString target = platform::confinedPath(DataFolder, dest, &why);
    if (target.isEmpty())
        throw Exception(
            QStringLiteral("The server asked to write a file outside the client's folder %1: %2 "
                           "Nothing was written.")
                .arg(QDir::toNativeSeparators(DataFolder), why));
    downloadTo(source, target, m_expectedCrc);
}

// Fetches one file into target, which keeps its old content until commit(). FileSize must be set
// before, as it gives the bar's range and the sink's bound for unpacking. An expectedCrc of 0
// means there is nothing to compare.
void TPluginDownload::downloadTo(const QString &source, const QString &target, quint32 expectedCrc)
{
    progressBar->SetMax(int(std::clamp<qint64>(FileSize, 0, INT_MAX)));
    progressBar->SetPosition(0);
    // 0 marks the start of a file for ShowProgress.
    m_lastPump = 0;

    QString url = ScriptsUrl;
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    url += QStringLiteral("getplugin.php?path=") + Base64Encode(source);

    const QString name = QDir::toNativeSeparators(target);
    const QFileInfo info(target);
    if (!QDir().mkpath(info.absolutePath()))
        throw Exception(QStringLiteral("Cannot create the folder %1.")
                            .arg(QDir::toNativeSeparators(info.absolutePath())));
    // Written beside the destination and renamed over it only when whole and checked.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("Cannot create %1: %2").arg(name, out.errorString()));
    DownloadSink sink(this, out, source.endsWith(QLatin1String(".zip")), FileSize);
    qCDebug(lcQlnPlugins).noquote()
        << "downloading" << source << "to" << name << "(" << FileSize << "bytes )";
    // A cancellation or a failed write comes out of this call as an exception; the QSaveFile then
    // drops the partial content when it is destroyed.
    m_http->Get(url, sink);
    // Comes before the checksum test, so a container cut short is reported as such and not as
    // damaged.
    sink.finish(name);
    if (expectedCrc != 0 && sink.crc() != expectedCrc) {
        qCInfo(lcQlnPlugins).noquote()
            << source << "arrived with the CRC-32" << IntToHex(sink.crc(), 8) << "instead of"
            << IntToHex(expectedCrc, 8) << "; kept" << name;
        throw Exception(
            QStringLiteral(
                "%1 arrived damaged: its CRC-32 is %2, the server announced %3. The installed "
                "file was kept.")
                .arg(name, IntToHex(sink.crc(), 8), IntToHex(expectedCrc, 8)));
    }
    if (!out.commit())
        throw EWriteError(QStringLiteral("Cannot replace %1: %2").arg(name, out.errorString()));
    qCInfo(lcQlnPlugins).noquote() << "installed" << name;
}

// DoneSize holds the finished files and received the bytes of the running one: with 3000 done and
// 500 received the total line shows 3500.
void TPluginDownload::setFileInfo(qint64 received)
{
    const QString done = IntToStr(received);
    const QString size = IntToStr(FileSize);
    lbFileInfo->SetCaption(
        formatOr(shell::locString("520"),
                 ShortName + QStringLiteral(": ") + done + QStringLiteral(" / ") + size,
                 {ShortName, done, size}));
    const QString all = IntToStr(DoneSize + received);
    const QString total = IntToStr(TotalSize);
    lbTotalInfo->SetCaption(
        formatOr(shell::locString("521"), all + QStringLiteral(" / ") + total, {all, total}));
}

void TPluginDownload::ShowProgress(qint64 received)
{
    setFileInfo(received);
    progressBar->SetPosition(int(std::clamp<qint64>(received, 0, INT_MAX)));
    totalProgressBar->SetPosition(int(std::clamp<qint64>(DoneSize + received, 0, INT_MAX)));
    // Pending messages are processed at the first report of a file and then every few
    // milliseconds: often enough for the window and Cancel, rarely enough not to slow the
    // transfer.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    // The added 1 keeps m_lastPump from becoming 0 again within a file, which would look like its
    // start.
    const qint64 now = clock.elapsed() + 1;
    if (m_lastPump == 0 || now - m_lastPump >= kPumpIntervalMs) {
        m_lastPump = now;
        // A click on Cancel is handled here, in the middle of a transfer. Its question runs a loop
        // of its own inside this call, so no further piece is taken until it is answered.
        if (Application)
            Application->ProcessMessages();
        else
            QCoreApplication::processEvents();
    }
    // Tested after the messages, so a cancellation just confirmed takes effect at once. The
    // exception from Abort() passes through the sink and the HTTP call up to downloadPlugins or
    // downloadClient.
    if (Cancelled) {
        Close();
        Abort();
    }
}

// Cuts from the front, so the end of the name with its extension stays readable. The width
// measured is that of the whole line with "0" for both sizes, not of the name alone. When not even
// one character fits, only the dots remain.
QString TPluginDownload::shortName(const QString &name) const
{
    const QString format = shell::locString("520");
    const QFontMetrics metrics(font());
    auto width = [&](const QString &n) {
        return metrics.horizontalAdvance(
            formatOr(format, n, {n, QStringLiteral("0"), QStringLiteral("0")}));
    };
    if (width(name) <= lbFileInfo->Width())
        return name;
    QString rest = name;
    while (!rest.isEmpty() && width(QStringLiteral("...") + rest) > lbFileInfo->Width())
        rest.remove(0, 1);
    return QStringLiteral("...") + rest;
}

void TPluginDownload::cancelBtnClick(TObject *)
{
    // The maximum is above 0 while plug-ins with a known total are being downloaded, and
    // downloadClient sets it to 0. In both branches any other answer leaves Cancelled false and
    // the transfer goes on.
    if (totalProgressBar->Max() != 0) {
        TResumeForm resume(this);
        Cancelled = resume.ShowModal() == 1;
    } else {
        Cancelled = qlnMessageBox(0, shell::locString("513"), mtConfirmation, MB_YESNO) == IDYES;
    }
}
