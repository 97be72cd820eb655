#pragma once

// Sending local files to the server (putfile.php, the multipart part "userfile"): one file in
// a modal window (UploadFile) or a series in a window that stays open (UploadFileEx), with a
// byte bar over the whole request body, a file counter and Cancel.

#include "qlnlib/modForm.h"
#include "qlnlib/qlnlib_export.h"

#include "qlnplatform/IdHTTP.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>

class TLabel;
class TLustrelAnimation;
class TLustrelButton;
class TLustrelProgressBar;

// Position: the bytes of the body read before the piece; Size: the whole body.
using TUploadProgressEvent = std::function<void(qint64 Position, qint64 Size)>;

// The request body read in pieces of at most 1024 bytes, each after a progress step.
class QLNLIB_EXPORT TUploadProgressStream : public TIdMultiPartFormDataStream
{
public:
    TUploadProgressEvent OnProgress;

    qint64 Read(void *buffer, qint64 count) override;
    const QList<Field> &GetFields() const { return Fields(); }
};

namespace qln {
// The correction of an outgoing piece: the first closing marker found at position 2 or later
// is moved two bytes forward and followed by CR LF; the piece keeps its length. A marker that
// starts the piece (or lies across two pieces) stays as it is.
QLNLIB_EXPORT void correctClosingMarker(TMemoryStream &buffer, const QByteArray &marker);

// The putfile.php address for a server file name (percent-encoded) under QLN_Path.
QLNLIB_EXPORT QString uploadUrl(const QString &serverFileName);

// Adds the local file as the part "userfile", rewinds the stream and returns the closing
// marker (the closing text less its first two characters) that the correction looks for.
QLNLIB_EXPORT QByteArray prepareUpload(TUploadProgressStream &stream, const QString &localFile);
} // namespace qln

class QLNLIB_EXPORT TffUploader : public TModFrm
{
    Q_OBJECT
    QLN_CLASS(TffUploader, TModFrm)

    explicit TffUploader(TComponent *AOwner);
    ~TffUploader() override;

    TLabel *lbInfo = nullptr;
    TLustrelAnimation *Animate1 = nullptr;
    TLustrelProgressBar *slProgress = nullptr;
    TLabel *lbFiles = nullptr;
    TLustrelProgressBar *slFiles = nullptr;
    TLustrelButton *btnCancel = nullptr;
    TIdSSLIOHandlerSocket SSLIOHandler;
    TIdConnectionIntercept IdConnectionIntercept1;
    std::unique_ptr<TIdHTTP> IdHTTP1;

    void InitInterface(const QString &FileName);
    // Modal; true when the file was sent (false after a cancel or a failure, which was shown).
    bool UploadFile(const QString &LocalFile, const QString &ServerName, qint64 Size);
    void SetFilesCount(int Count);
    void StartUploadFiles();
    // One file of a series: true when the request completed, false after a transfer failure
    // (shown); a cancel raises EAbort.
    bool UploadFileEx(const QString &LocalFile, const QString &ServerName, qint64 Size);

    void StartUpload();
    void UpdateProgress(qint64 Position, qint64 Size);
    QString CutInfoLabel(const QString &Name);
    void btnCancelClick(TObject *Sender);
    void IdLogFile1Send(TIdConnectionIntercept *Sender, TMemoryStream &Buffer);

    // The body size, once the transfer has begun (the bar's Max is scaled beyond int).
    qint64 BodySize() const { return m_size; }
    const QByteArray &ClosingMarker() const { return m_closingMarker; }
    bool Transferring() const { return m_transferring; }

protected:
    void Dispatch(TMessage &message) override;
    void closeEvent(QCloseEvent *e) override;

private:
    bool transfer();
    void showFileCount();
    void showProgress(qint64 position);

    QString m_progressFormat;
    QString m_cancelQuestion;
    qint64 m_size = 0;
    QString m_localFile;
    QString m_serverName;
    QString m_shortName;
    QByteArray m_closingMarker;
    bool m_cancelRequested = false;
    int m_filesCount = 0;
    int m_progressShift = 0;
    bool m_transferring = false;
    bool m_asking = false;
    QElapsedTimer m_pumped;
};
