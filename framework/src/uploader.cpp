#include "qlnlib/uploader.h"

#include "qlnlib/qlndlg.h"

#include "transfer_common.h"

#include "LustrelKit/bAnimation.h"
#include "LustrelKit/bButtons.h"
#include "LustrelKit/bLabel.h"
#include "LustrelKit/bProgressBar.h"

#include "qlnplatform/Forms.h"
#include "qlnplatform/Messages.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <cstring>

using namespace qln::transfer;

// ---- TUploadProgressStream

qint64 TUploadProgressStream::Read(void *buffer, qint64 count)
{
    // Pieces of at most 1024 bytes, each announced by a progress step with the position before
    // it; as many as fit the caller's buffer are announced first and then read in one go, so
    // the connection gets large writes and the file large reads. The closing boundary starts a
    // buffer of its own (the body ends with the closing text and CR LF): the correction leaves
    // it where it is.
    const qint64 size = Size();
    const qint64 boundaryAt = size - PrepareStreamForDispatch().size();
    const qint64 position = Position();
    qint64 want = std::max<qint64>(std::min(count, size - position), 0);
    if (position < boundaryAt)
        want = std::min(want, boundaryAt - position);
    if (OnProgress) {
        qint64 step = position;
        do {
            OnProgress(step, size);
            step += 1024;
        } while (step < position + want);
    }
    return want > 0 ? TIdMultiPartFormDataStream::Read(buffer, want) : 0;
}

namespace qln {

void correctClosingMarker(TMemoryStream &buffer, const QByteArray &marker)
{
    const qint64 length = buffer.Size();
    const qint64 m = marker.size();
    if (m == 0 || length < m)
        return;
    char *bytes = buffer.Memory();
    char *end = bytes + length;
    const char *found = std::search(bytes, end, marker.constBegin(), marker.constEnd());
    if (found == end)
        return;
    const qint64 p = found - bytes;
    if (p < 2)
        return;
    std::memmove(bytes + p - 2, marker.constData(), size_t(m));
    bytes[p - 2 + m] = '\r';
    bytes[p - 1 + m] = '\n';
}

QString uploadUrl(const QString &serverFileName)
{
    return scriptUrl(QStringLiteral("putfile.php"), serverFileName);
}

QByteArray prepareUpload(TUploadProgressStream &stream, const QString &localFile)
{
    stream.AddFile(QStringLiteral("userfile"), localFile, QString());
    // Taken after the file is in: a file that holds the boundary gives the body another one.
    const QByteArray marker = stream.PrepareStreamForDispatch().toLatin1().mid(2);
    stream.SetPosition(0);
    return marker;
}

} // namespace qln

// ---- TffUploader

static constexpr unsigned WM_STARTUPLOAD = WM_USER + 1;

TffUploader::TffUploader(TComponent *AOwner) : TModFrm(AOwner), IdHTTP1(std::make_unique<TIdHTTP>())
{
    SetName(QStringLiteral("ffUploader"));
    SetBorderStyle(bsDialog);
    SetBorderIcons(TBorderIcons(biSystemMenu));
    SetPosition(poScreenCenter);
    SetClientWidth(354);
    SetClientHeight(210);

    lbInfo = new TLabel(this);
    lbInfo->SetName(QStringLiteral("lbInfo"));
    lbInfo->SetParent(this);
    lbInfo->SetAutoSize(false);
    lbInfo->SetBounds(8, 72, 337, 26);
    lbInfo->SetWordWrap(true);
    lbInfo->SetLayout(tlBottom);
    lbInfo->SetCaption(QString());

    Animate1 = new TLustrelAnimation(this);
    Animate1->SetName(QStringLiteral("Animate1"));
    Animate1->SetParent(this);
    Animate1->SetBounds(48, 8, 272, 60);
    loadTransferAnimation(Animate1);
    Animate1->SetActive(true);

    slProgress = new TLustrelProgressBar(this);
    slProgress->SetName(QStringLiteral("slProgress"));
    slProgress->SetParent(this);
    slProgress->SetBounds(8, 104, 337, 17);

    lbFiles = new TLabel(this);
    lbFiles->SetName(QStringLiteral("lbFiles"));
    lbFiles->SetParent(this);
    lbFiles->SetAutoSize(false);
    lbFiles->SetBounds(8, 130, 337, 13);
    lbFiles->SetCaption(QString());

    slFiles = new TLustrelProgressBar(this);
    slFiles->SetName(QStringLiteral("slFiles"));
    slFiles->SetParent(this);
    slFiles->SetBounds(8, 146, 337, 17);
    slFiles->SetMax(1);

    btnCancel = new TLustrelButton(this);
    btnCancel->SetName(QStringLiteral("btnCancel"));
    btnCancel->SetParent(this);
    btnCancel->SetBounds(272, 176, 75, 25);
    btnCancel->SetCursor(crHandPoint);
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(mrCancel);
    btnCancel->SetCaption(QStringLiteral("Cancel"));
    btnCancel->OnClick = [this](TObject *Sender) { btnCancelClick(Sender); };

    IdHTTP1->SetProtocolVersion(pv1_0);
    IdHTTP1->SetHTTPOptions(hoInProcessAuth);
    IdHTTP1->SetAllowCookies(true);
    IdHTTP1->SetReadTimeout(0);
    IdHTTP1->SetIOHandler(&SSLIOHandler);
    IdHTTP1->SetIntercept(&IdConnectionIntercept1);
    IdConnectionIntercept1.OnSend = [this](TIdConnectionIntercept *Sender, TMemoryStream &Buffer) {
        IdLogFile1Send(Sender, Buffer);
    };

    // The window holds the transfer on its stack: closing a series window then means cancelling.
    OnCloseQuery = [this](TObject *, bool &CanClose) {
        if (m_transferring) {
            CanClose = false;
            btnCancel->Click();
        }
    };
}

TffUploader::~TffUploader() = default;

void TffUploader::InitInterface(const QString &FileName)
{
    QString name = FileName;
    const qsizetype cut =
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    SetCaption(formatText(loc(QStringLiteral("605")), {name}));
    btnCancel->SetCaption(loc(QStringLiteral("20")));
    m_progressFormat = loc(QStringLiteral("615"));
    m_cancelQuestion = loc(QStringLiteral("607"));
    lbInfo->SetCaption(QString());
}

void TffUploader::showFileCount()
{
    lbFiles->SetCaption(
        formatText(loc(QStringLiteral("614")), {slFiles->Position(), slFiles->Max()}));
}

bool TffUploader::UploadFile(const QString &LocalFile, const QString &ServerName, qint64 Size)
{
    slFiles->SetPosition(0);
    slFiles->SetMax(1);
    showFileCount();
    PostMessage(this, WM_STARTUPLOAD);
    m_size = Size;
    m_localFile = LocalFile;
    m_shortName = CutInfoLabel(LocalFile);
    m_serverName = ServerName;
    m_cancelRequested = false;
    return ShowModal() == mrOk;
}

void TffUploader::SetFilesCount(int Count)
{
    m_filesCount = Count;
    slFiles->SetPosition(0);
    slFiles->SetMax(Count);
}

void TffUploader::StartUploadFiles()
{
    Show();
}

bool TffUploader::UploadFileEx(const QString &LocalFile, const QString &ServerName, qint64 Size)
{
    m_size = Size;
    m_localFile = LocalFile;
    m_shortName = CutInfoLabel(LocalFile);
    m_serverName = ServerName;
    m_cancelRequested = false;
    return transfer();
}

void TffUploader::Dispatch(TMessage &message)
{
    if (message.Msg == WM_STARTUPLOAD) {
        StartUpload();
        return;
    }
    inherited::Dispatch(message);
}

void TffUploader::StartUpload()
{
    QPointer<TffUploader> self(this);
    TModalResult result = mrCancel;
    try {
        result = transfer() ? mrOk : mrCancel;
    } catch (const EAbort &) {
    } catch (...) {
        if (Application)
            Application->HandleException(this);
    }
    if (self)
        SetModalResult(result);
}

bool TffUploader::transfer()
{
    slFiles->SetPosition(slFiles->Position() + 1);
    showFileCount();
    TUploadProgressStream stream;
    stream.OnProgress = [this](qint64 Position, qint64 Size) { UpdateProgress(Position, Size); };
    m_shortName = CutInfoLabel(m_localFile);
    m_closingMarker = qln::prepareUpload(stream, m_localFile);
    m_size = stream.Size();
    m_progressShift = setBarMax(slProgress, m_size);
    const QString url = qln::uploadUrl(m_serverName);

    m_transferring = true;
    auto done = qScopeGuard([this] { m_transferring = false; });
    auto closeConnection = [this] {
        if (IdHTTP1->Connected())
            IdHTTP1->Disconnect();
    };
    try {
        TMemoryStream answer;
        IdHTTP1->Post(url, stream, answer);
    } catch (const EIdException &e) {
        m_transferring = false;
        closeConnection();
        showError(e.Message());
        return false;
    } catch (...) {
        closeConnection();
        throw;
    }
    closeConnection();
    // The steps end before the last piece; the whole body has gone.
    showProgress(m_size);
    return true;
}

void TffUploader::UpdateProgress(qint64 Position, qint64)
{
    // A step comes every kilobyte: the line and the bar change when they can be seen, that is
    // when pending messages are processed, and for the last kilobyte.
    const bool pump = !m_pumped.isValid() || m_pumped.hasExpired(kPumpIntervalMs);
    if (pump || Position + 1024 >= m_size)
        showProgress(Position);
    if (pump) {
        Application->ProcessMessages();
        m_pumped.start();
    }
    if (m_cancelRequested)
        Abort();
}

void TffUploader::showProgress(qint64 position)
{
    setBarPosition(slProgress, position, m_progressShift);
    lbInfo->SetCaption(
        formatText(m_progressFormat, {m_shortName, IntToStr(position), IntToStr(m_size)}));
}

QString TffUploader::CutInfoLabel(const QString &Name)
{
    return cutInfoLabel(Name, m_progressFormat, m_size, Font()->ToQFont(), lbInfo->Width());
}

void TffUploader::btnCancelClick(TObject *)
{
    // The button has already set the window's result to cancel; the normal end of the
    // transfer sets it back when the user goes on.
    if (m_asking)
        return;
    m_asking = true;
    auto asked = qScopeGuard([this] { m_asking = false; });
    if (qlnMessageBox(0, m_cancelQuestion, mtConfirmation, MB_YESNO) == IDYES)
        m_cancelRequested = true;
}

void TffUploader::IdLogFile1Send(TIdConnectionIntercept *, TMemoryStream &Buffer)
{
    qln::correctClosingMarker(Buffer, m_closingMarker);
}

void TffUploader::closeEvent(QCloseEvent *e)
{
    // Closing the window while a file goes out is the Cancel button, question included.
    if (m_transferring && Modal()) {
        e->ignore();
        btnCancel->Click();
        return;
    }
    inherited::closeEvent(e);
}
