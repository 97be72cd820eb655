/*
 * Downloads server files, either without a window through SimpleDownload or with progress and
 * cancelling through TffDownload. In both cases the HTTP component writes the body into a
 * TDownloadProgressStream, which reports the position and passes the bytes to a DownloadTarget.
 * The target fills a temporary file beside the destination, holds back the last two bytes, and
 * Commit renames it into place. Leaving before Commit drops the temporary file. TffDownload needs
 * the InitInterface overload for a single file or for a series before the LoadFile that belongs to
 * it.
 */
#include "qlnlib/downloader.h"

#include "qlnlib/confirmdownload.h"
#include "qlnlib/qlndlg.h"

#include "transfer_common.h"

#include "LustrelKit/bAnimation.h"
#include "LustrelKit/bButtons.h"
#include "LustrelKit/bLabel.h"
#include "LustrelKit/bProgressBar.h"
#include "LustrelKit/bSystemDialogs.h"

#include "qlnplatform/Forms.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryFile>
#include <QScopeGuard>
#include <QUrl>

#include <cstring>
#include <filesystem>
#include <system_error>

using namespace qln::transfer;

// ---- TDownloadProgressStream

TDownloadProgressStream::TDownloadProgressStream()
    : m_memory(std::make_unique<TMemoryStream>()), m_target(m_memory.get())
{
}

// The target is borrowed and must outlive this stream. m_memory stays null, so Bytes() is empty
// for such a stream.
TDownloadProgressStream::TDownloadProgressStream(TStream *target) : m_target(target) {}

TDownloadProgressStream::~TDownloadProgressStream() = default;

qint64 TDownloadProgressStream::Read(void *buffer, qint64 count)
{
    return m_target->Read(buffer, count);
}

qint64 TDownloadProgressStream::Write(const void *buffer, qint64 count)
{
    // Reports what was there before this piece: pieces of 1000 and 500 bytes report 0 and 1000,
    // but not 1500. An exception from the handler leaves the piece unwritten, which is how a
    // transfer gets cancelled.
    if (OnProgress)
        OnProgress(m_target->Position());
    return m_target->Write(buffer, count);
}

qint64 TDownloadProgressStream::Seek(qint64 offset, TSeekOrigin origin)
{
    return m_target->Seek(offset, origin);
}

qint64 TDownloadProgressStream::Size()
{
    return m_target->Size();
}

void TDownloadProgressStream::SetSize(qint64 size)
{
    m_target->SetSize(size);
}

const QByteArray &TDownloadProgressStream::Bytes() const
{
    // Static, because the function returns a reference that must stay valid after the call.
    static const QByteArray none;
    return m_memory ? m_memory->Bytes() : none;
}

// ---- DownloadTarget

namespace qln {

DownloadTarget::DownloadTarget(const QString &fileName) : m_fileName(fileName)
{
    const QFileInfo info(fileName);
    const QString shown = QDir::toNativeSeparators(info.absoluteFilePath());
    // Refused before the transfer starts. The temporary file could be created beside a folder
    // without trouble, and only the rename at the end would fail.
    if (info.isDir())
        throw EFCreateError(
            QStringLiteral("Cannot create the file \"%1\": it is a folder").arg(shown));
    // Beside the destination, so the rename at the end stays on one file system.
    m_file = std::make_unique<QTemporaryFile>(info.absolutePath() + QLatin1Char('/') +
                                              info.fileName() + QStringLiteral(".XXXXXX.part"));
    if (!m_file->open()) {
        // The error text belongs to the file object, so it is read before the object goes.
        const QString why = m_file->errorString();
        m_file.reset();
        throw EFCreateError(QStringLiteral("Cannot create the file \"%1\": %2").arg(shown, why));
    }
}

DownloadTarget::~DownloadTarget()
{
    // Does nothing after Commit, which has already let go of the file.
    Discard();
}

qint64 DownloadTarget::Read(void *, qint64)
{
    throw EReadError(QStringLiteral("A download target is only written"));
}

qint64 DownloadTarget::Seek(qint64 offset, TSeekOrigin origin)
{
    // Accepts only requests that leave the position where it is: offset 0 from the current
    // position or the end, or the exact count received from the beginning. After 100 bytes,
    // Seek(0, soCurrent) gives 100, although only 98 have gone to the file.
    if (!(offset == 0 && origin != soBeginning) && !(origin == soBeginning && offset == m_received))
        throw EStreamError(QStringLiteral("A download target is written from start to end"));
    return m_received;
}

qint64 DownloadTarget::Write(const void *buffer, qint64 count)
{
    // The file is gone after Commit as well as after Discard, so neither can be followed by more
    // data.
    if (!m_file)
        throw EWriteError(
            QStringLiteral("The download of \"%1\" is already finished").arg(m_fileName));
    if (count <= 0)
        return 0;
    const char *bytes = static_cast<const char *>(buffer);
    auto put = [this](const char *data, qint64 n) {
        // A short write counts as a failure too. Writes are buffered, so a full disk may show only
        // at the flush in Commit.
        if (n > 0 && m_file->write(data, n) != n)
            throw EWriteError(
                QStringLiteral("Cannot write the file \"%1\": %2")
                    .arg(QDir::toNativeSeparators(m_fileName), m_file->errorString()));
    };
    // The last two bytes of the body so far wait in m_held: the end of the body is not part
    // of the file.
    if (m_heldCount + count <= 2) {
        // Two bytes or fewer so far: all of them could be the end of the body, so nothing is
        // written yet.
        std::memcpy(m_held + m_heldCount, bytes, size_t(count));
        m_heldCount += int(count);
    } else if (count >= 2) {
        // The held bytes turn out not to be the last ones and go out first, to keep the order.
        // With ab held and cdef arriving, ab and cd are written and ef is held.
        put(m_held, m_heldCount);
        put(bytes, count - 2);
        m_held[0] = bytes[count - 2];
        m_held[1] = bytes[count - 1];
        m_heldCount = 2;
    } else { // one byte after two held
        // With ab held and c arriving, a is written and bc is held.
        put(m_held, 1);
        m_held[0] = m_held[1];
        m_held[1] = bytes[0];
    }
    // Includes the held bytes, so the count matches the body and not the file.
    m_received += count;
    return count;
}

// Ends the download and can succeed only once. The two held bytes are dropped here simply by never
// being written. On failure the temporary file is removed and an existing destination stays as it
// was.
void DownloadTarget::Commit()
{
    if (!m_file)
        throw EWriteError(
            QStringLiteral("The download of \"%1\" is already finished").arg(m_fileName));
    const QFileInfo info(m_fileName);
    const QString shown = QDir::toNativeSeparators(info.absoluteFilePath());
    // Flushed and closed, not synced to disk: a download is replaced whole or not at all, as
    // browsers do it; waiting for the disk would cost about as much as the transfer.
    if (!m_file->flush()) {
        // Read before Discard destroys the object that knows the reason.
        const QString why = m_file->errorString();
        Discard();
        throw EWriteError(QStringLiteral("Cannot write the file \"%1\": %2").arg(shown, why));
    }
    // QTemporaryFile creates its file for the owner alone. The result takes over the permissions
    // of the file it replaces, or gets ordinary ones if it is new.
    const QFileDevice::Permissions permissions =
        info.exists() ? QFile::permissions(m_fileName)
                      : QFileDevice::Permissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                 QFileDevice::ReadGroup | QFileDevice::ReadOther);
    m_file->setPermissions(permissions);
    const QString temporary = m_file->fileName();
    // Closed before the rename, since Windows does not normally rename an open file. The name is
    // fetched beforehand.
    m_file->close();
    std::error_code error;
    // Replaces an existing destination, which QFile::rename would refuse to do.
    std::filesystem::rename(std::filesystem::path(temporary.toStdU16String()),
                            std::filesystem::path(info.absoluteFilePath().toStdU16String()), error);
    if (error) {
        Discard();
        throw EFCreateError(QStringLiteral("Cannot save the file \"%1\": %2")
                                .arg(shown, QString::fromLocal8Bit(error.message().c_str())));
    }
    m_file->setAutoRemove(false); // it is the destination now
    m_file.reset();
}

void DownloadTarget::Discard()
{
    // The temporary file goes with its object.
    m_file.reset();
}

QString downloadUrl(const QString &serverFileName)
{
    return scriptUrl(QStringLiteral("getfile.php"), serverFileName);
}

// Holds the replaceable opener. While it is empty, openDownloadedFile uses the desktop's default
// application.
static FileOpenFunc &fileOpener()
{
    static FileOpenFunc f;
    return f;
}

// Returns the opener that was set before, so a caller can put it back.
FileOpenFunc setFileOpener(FileOpenFunc f)
{
    FileOpenFunc previous = std::move(fileOpener());
    fileOpener() = std::move(f);
    return previous;
}

static void openDownloadedFile(const QString &fileName)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    const bool opened =
        fileOpener() ? fileOpener()(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    // Only a message and no exception, because the download itself has succeeded.
    if (!opened)
        showError(QStringLiteral("The file \"%1\" was saved, but no application could open it.")
                      .arg(QDir::toNativeSeparators(path)));
}

} // namespace qln

// The component settings of the transfer windows.
static void setUpDownloadHttp(TIdHTTP &http, TIdSSLIOHandlerSocket *ssl)
{
    http.SetHTTPOptions(hoForceEncodeParams);
    http.SetAllowCookies(true);
    http.SetReadTimeout(0);
    // The handler is not owned here and must live as long as the HTTP component uses it.
    http.SetIOHandler(ssl);
}

static void closeConnection(TIdHTTP &http)
{
    if (http.Connected())
        http.Disconnect();
}

// Errors, including those thrown by OnProgress, go to the caller. Commit is then never reached,
// and the target's destructor removes the temporary file.
void SimpleDownload(const QString &ServerFileName, const QString &LocalFileName,
                    TDownloadProgressEvent OnProgress)
{
    qln::DownloadTarget target(LocalFileName);
    TDownloadProgressStream stream(&target);
    stream.OnProgress = std::move(OnProgress);
    // Declared before http, so it is destroyed after the component that points to it.
    TIdSSLIOHandlerSocket ssl;
    TIdHTTP http;
    setUpDownloadHttp(http, &ssl);
    try {
        http.Get(qln::downloadUrl(ServerFileName), stream);
    } catch (...) {
        closeConnection(http);
        throw;
    }
    closeConnection(http);
    // Unlike TffDownload::fetch, this has no check for a minimum length: an empty body gives an
    // empty file.
    target.Commit();
}

// ---- TffDownload

TffDownload::TffDownload(TComponent *AOwner)
    : TModForm2(AOwner), IdHTTP1(std::make_unique<TIdHTTP>())
{
    SetName(QStringLiteral("ffDownload"));
    SetBorderStyle(bsSingle);
    SetBorderIcons(TBorderIcons(biSystemMenu | biMinimize));
    SetPosition(poScreenCenter);
    SetClientWidth(351);
    SetClientHeight(210);

    Animate1 = new TLustrelAnimation(this);
    Animate1->SetName(QStringLiteral("Animate1"));
    Animate1->SetParent(this);
    Animate1->SetBounds(40, 8, 272, 60);
    loadTransferAnimation(Animate1);
    Animate1->SetActive(true);

    lbInfo = new TLabel(this);
    lbInfo->SetName(QStringLiteral("lbInfo"));
    lbInfo->SetParent(this);
    lbInfo->SetAutoSize(false);
    lbInfo->SetBounds(8, 75, 329, 26);
    lbInfo->SetWordWrap(true);
    lbInfo->SetLayout(tlBottom);
    lbInfo->SetCaption(QString());

    slProgress = new TLustrelProgressBar(this);
    slProgress->SetName(QStringLiteral("slProgress"));
    slProgress->SetParent(this);
    slProgress->SetBounds(8, 104, 329, 17);

    lbTotalInfo = new TLabel(this);
    lbTotalInfo->SetName(QStringLiteral("lbTotalInfo"));
    lbTotalInfo->SetParent(this);
    lbTotalInfo->SetBounds(8, 128, 329, 13);
    lbTotalInfo->SetCaption(QString());

    slTotal = new TLustrelProgressBar(this);
    slTotal->SetName(QStringLiteral("slTotal"));
    slTotal->SetParent(this);
    slTotal->SetBounds(8, 144, 329, 17);

    btnCancel = new TLustrelButton(this);
    btnCancel->SetName(QStringLiteral("btnCancel"));
    btnCancel->SetParent(this);
    btnCancel->SetBounds(264, 176, 75, 25);
    btnCancel->SetCursor(crHandPoint);
    btnCancel->SetCancel(true);
    btnCancel->SetCaption(QStringLiteral("Cancel"));
    btnCancel->OnClick = [this](TObject *Sender) { btnCancelClick(Sender); };

    SaveDialog1 = new TLustrelSaveDialog(this);
    SaveDialog1->SetName(QStringLiteral("SaveDialog1"));
    SaveDialog1->SetOptions(
        TOpenOptions(ofOverwritePrompt | ofHideReadOnly | ofPathMustExist | ofEnableSizing));

    setUpDownloadHttp(*IdHTTP1, &SSLIOHandler);

    OnClose = [this](TObject *Sender, TCloseAction &Action) { FormClose(Sender, Action); };
    // The window holds the transfer on its stack: closing it then means cancelling.
    OnCloseQuery = [this](TObject *, bool &CanClose) {
        if (m_transferring) {
            CanClose = false;
            askCancel();
        }
    };
}

TffDownload::~TffDownload() = default;

void TffDownload::FormClose(TObject *, TCloseAction &Action)
{
    // The window frees itself after closing, so code that runs on after Close must not touch it
    // unchecked.
    Action = caFree;
}

// Shrinks the window for a single file, which has no total. From the positions set in the
// constructor, the button moves from 176 to 136 and the client height becomes 136 + 25 + 9 = 170
// instead of 210. Both follow from the label's place, so a second call changes nothing.
void TffDownload::CalcSize()
{
    lbTotalInfo->SetVisible(false);
    slTotal->SetVisible(false);
    btnCancel->SetTop(lbTotalInfo->Top() + 8);
    SetClientHeight(btnCancel->Top() + btnCancel->Height() + 9);
}

void TffDownload::InitInterface(bool AskOpen, const QString &FileName, qint64 Size)
{
    m_seriesMode = false;
    CalcSize();
    m_askOpen = AskOpen;
    m_saveChosen = false;
    if (AskOpen) {
        std::unique_ptr<TffConfirmDownload> confirm(new TffConfirmDownload(this));
        confirm->InitInfo(FileName);
        // Abort throws, so after a refusal the rest of the set-up is skipped and the caller must
        // not go on to LoadFile.
        if (confirm->ShowModal() != mrOk)
            Abort();
        m_saveChosen = confirm->SaveChosen();
    }
    SetCaption(formatText(loc(QStringLiteral("600")), {FileName}));
    btnCancel->SetCaption(loc(QStringLiteral("20")));
    m_progressFormat = loc(QStringLiteral("602"));
    m_cancelQuestion = loc(QStringLiteral("603"));
    m_cancelRequested = false;
    lbInfo->SetCaption(QString());
    slProgress->SetPosition(0);
    // The shift returned here has to be passed to setBarPosition for the same bar, so the two must
    // stay together.
    m_progressShift = setBarMax(slProgress, Size);
    m_fileSize = Size;
    // Comes last, because CutInfoLabel measures the name together with m_progressFormat and
    // m_fileSize.
    m_shortName = CutInfoLabel(FileName);
}

// Prepares a series, with both bars in use. It is called once; the LoadFile that takes DoneBefore
// then sets up the bar and the name for each file.
void TffDownload::InitInterface(qint64 SeriesTotal)
{
    m_seriesMode = true;
    m_askOpen = false;
    m_saveChosen = false;
    m_cancelQuestion = loc(QStringLiteral("603"));
    SetCaption(loc(QStringLiteral("518")));
    btnCancel->SetCaption(loc(QStringLiteral("20")));
    m_cancelRequested = false;
    m_progressFormat = loc(QStringLiteral("602"));
    lbInfo->SetCaption(QString());
    lbTotalInfo->SetCaption(QString());
    m_seriesTotal = SeriesTotal;
    m_totalShift = setBarMax(slTotal, SeriesTotal);
    slTotal->SetPosition(0);
    m_totalPosition = 0;
}

void TffDownload::LoadFile(const QString &ServerFileName, const QString &LocalFileName,
                           bool UseTempFolder)
{
    // Messages are processed during the transfer and Close leads to caFree, so the guard below
    // must be able to notice that the window no longer exists.
    QPointer<TffDownload> self(this);
    // In every case the window closes (and frees itself).
    auto closeWindow = qScopeGuard([self] {
        if (self) {
            // Cleared before Close, or OnCloseQuery would refuse to close and ask about cancelling
            // instead.
            self->m_transferring = false;
            self->Close();
        }
    });
    Show();
    QString localName = LocalFileName;
    if (m_saveChosen) {
        SaveDialog1->SetFileName(LocalFileName);
        // Leaving the save dialog without a name downloads nothing, and the guard still closes the
        // window.
        if (!SaveDialog1->Execute())
            return;
        localName = SaveDialog1->FileName();
    } else if (UseTempFolder) {
        localName = QDir::tempPath() + QLatin1Char('/') + serverFileName(LocalFileName);
    }
    // The file is opened afterwards only if the question was asked and answered with Open.
    fetch(ServerFileName, localName, m_askOpen && !m_saveChosen);
}

// Leaves the window open for the next file, unlike the other overload. DoneBefore is the number of
// bytes in the files before this one and is added to the position for the total.
bool TffDownload::LoadFile(const QString &ServerFileName, const QString &LocalFileName,
                           const QString &DisplayName, qint64 DoneBefore, qint64 Size)
{
    m_shortName = CutInfoLabel(DisplayName);
    m_doneBefore = DoneBefore;
    m_fileSize = Size;
    slProgress->SetPosition(0);
    m_progressShift = setBarMax(slProgress, Size);
    Show();
    return fetch(ServerFileName, LocalFileName, false);
}

// Returns false only for an EIdException, which it has already shown to the user. A body of fewer
// than two bytes gives true but no file. Cancelling and file errors leave as exceptions.
bool TffDownload::fetch(const QString &serverFileName, const QString &localFileName, bool openAfter)
{
    // Declared before the stream, which keeps a pointer to it.
    qln::DownloadTarget target(localFileName);
    TDownloadProgressStream stream(&target);
    stream.OnProgress = [this](qint64 Position) { UpdateProgress(Position); };
    m_transferring = true;
    // Clears the flag when an exception leaves the function too; otherwise the window could not be
    // closed any more.
    auto done = qScopeGuard([this] { m_transferring = false; });
    bool ok = true;
    try {
        IdHTTP1->Get(qln::downloadUrl(serverFileName), stream);
    } catch (const EIdException &e) {
        ok = false;
        // Cleared before the message appears, so closing the window during it is not taken for a
        // cancel request.
        m_transferring = false;
        closeConnection(*IdHTTP1);
        target.Discard();
        showError(e.Message());
    } catch (...) {
        // The Abort of a cancelled transfer comes through here. The connection is closed, and the
        // target's destructor drops the partial file.
        closeConnection(*IdHTTP1);
        throw;
    }
    closeConnection(*IdHTTP1);
    m_transferring = false;
    // A body too short to hold the two trailing bytes gives no file.
    if (!ok || target.Received() < 2)
        return ok;
    target.Commit();
    if (openAfter)
        qln::openDownloadedFile(localFileName);
    return true;
}

void TffDownload::UpdateProgress(qint64 Position)
{
    if (m_seriesMode) {
        // With 5000 bytes done before and 200 of this file, the total stands at 5200.
        m_totalPosition = Position + m_doneBefore;
        lbTotalInfo->SetCaption(formatText(loc(QStringLiteral("521")),
                                           {IntToStr(m_totalPosition), IntToStr(m_seriesTotal)}));
        setBarPosition(slTotal, m_totalPosition, m_totalShift);
    }
    setBarPosition(slProgress, Position, m_progressShift);
    lbInfo->SetCaption(
        formatText(m_progressFormat, {m_shortName, IntToStr(Position), IntToStr(m_fileSize)}));
    // Repainting after every piece would cost more than the transfer itself.
    if (!m_pumped.isValid() || m_pumped.hasExpired(kPumpIntervalMs)) {
        // Also lets clicks on Cancel come in. The first call always gets here, since the timer has
        // not been started yet.
        Application->ProcessMessages();
        m_pumped.start();
    }
    // Checked after the messages, so a Yes given just now takes effect in this call. Abort throws
    // through the stream and the HTTP component back to fetch.
    if (m_cancelRequested)
        Abort();
}

QString TffDownload::CutInfoLabel(const QString &Name)
{
    return cutInfoLabel(Name, m_progressFormat, m_fileSize, Font()->ToQFont(), lbInfo->Width());
}

// Only sets a flag; the transfer ends at the next check in UpdateProgress. When the click came in
// through ProcessMessages there, the transfer waits until the question is answered, and No lets it
// continue.
void TffDownload::askCancel()
{
    // A second click while the question is open asks nothing more.
    if (m_asking)
        return;
    m_asking = true;
    auto asked = qScopeGuard([this] { m_asking = false; });
    if (qlnMessageBox(0, m_cancelQuestion, mtConfirmation, MB_YESNO) == IDYES)
        m_cancelRequested = true;
}

void TffDownload::btnCancelClick(TObject *)
{
    askCancel();
}
