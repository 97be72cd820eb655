#pragma once

// Fetching files the server keeps by name (getfile.php): SimpleDownload without a window,
// TffDownload with progress for one file (optionally asking whether to open or save it) or for
// a series, and TDownloadProgressStream, the target stream that reports each piece. A download
// goes to a temporary file beside its destination and replaces it only once it is complete.

#include "qlnlib/modForm.h"
#include "qlnlib/qlnlib_export.h"

#include "qlnplatform/IdHTTP.h"
#include "qlnplatform/Streams.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>

class QTemporaryFile;
class TLabel;
class TLustrelAnimation;
class TLustrelButton;
class TLustrelProgressBar;
class TLustrelSaveDialog;

// Position: the bytes received before the piece being written.
using TDownloadProgressEvent = std::function<void(qint64 Position)>;

// Reports the position before each piece, then appends it: so the last report is the size
// before the final piece. The bytes stay in memory, or go on to a target stream as they
// arrive (then Bytes() stays empty).
class QLNLIB_EXPORT TDownloadProgressStream : public TStream
{
public:
    TDownloadProgressStream();
    explicit TDownloadProgressStream(TStream *target); // not owned
    ~TDownloadProgressStream() override;

    TDownloadProgressEvent OnProgress;

    qint64 Read(void *buffer, qint64 count) override;
    qint64 Write(const void *buffer, qint64 count) override;
    qint64 Seek(qint64 offset, TSeekOrigin origin) override;
    qint64 Size() override;
    void SetSize(qint64 size) override;

    // The bytes of an in-memory stream.
    const QByteArray &Bytes() const;

private:
    std::unique_ptr<TMemoryStream> m_memory;
    TStream *m_target;
};

namespace qln {

// A download's destination: the body goes to a temporary file beside the file, its last two
// bytes (the server's CR LF, not part of the file) held back; Commit renames it over the file.
// Without Commit the temporary file is removed and an existing file stays as it was.
class QLNLIB_EXPORT DownloadTarget : public TStream
{
public:
    // Raises EFCreateError when the folder cannot take the file.
    explicit DownloadTarget(const QString &fileName);
    ~DownloadTarget() override;

    qint64 Read(void *buffer, qint64 count) override;
    qint64 Write(const void *buffer, qint64 count) override;
    qint64 Seek(qint64 offset, TSeekOrigin origin) override;
    qint64 Size() override { return m_received; }

    // Bytes of the body so far, the two held back included.
    qint64 Received() const { return m_received; }
    // Replaces the file with the body less its last two bytes (empty when shorter).
    void Commit();
    // Removes the temporary file now.
    void Discard();
    const QString &FileName() const { return m_fileName; }

private:
    QString m_fileName;
    std::unique_ptr<QTemporaryFile> m_file;
    char m_held[2] = {0, 0};
    int m_heldCount = 0;
    qint64 m_received = 0;
};

// The getfile.php address for a server file name (percent-encoded) under QLN_Path.
QLNLIB_EXPORT QString downloadUrl(const QString &serverFileName);

// Opens a downloaded file with the desktop's application for it; false when there is none.
// Replaceable so that tests see what would be opened; an empty function restores the desktop.
using FileOpenFunc = std::function<bool(const QString &fileName)>;
QLNLIB_EXPORT FileOpenFunc setFileOpener(FileOpenFunc f);

} // namespace qln

// Fetches one server file to LocalFileName without a window; an empty or short body gives an
// empty file. Failures raise, after the connection and the temporary file are gone.
QLNLIB_EXPORT void SimpleDownload(const QString &ServerFileName, const QString &LocalFileName,
                                  TDownloadProgressEvent OnProgress = nullptr);

class QLNLIB_EXPORT TffDownload : public TModForm2
{
    Q_OBJECT
    QLN_CLASS(TffDownload, TModForm2)

    explicit TffDownload(TComponent *AOwner);
    ~TffDownload() override;

    TLustrelAnimation *Animate1 = nullptr;
    TLabel *lbInfo = nullptr;
    TLustrelProgressBar *slProgress = nullptr;
    TLabel *lbTotalInfo = nullptr;
    TLustrelProgressBar *slTotal = nullptr;
    TLustrelButton *btnCancel = nullptr;
    TLustrelSaveDialog *SaveDialog1 = nullptr;
    TIdSSLIOHandlerSocket SSLIOHandler;
    std::unique_ptr<TIdHTTP> IdHTTP1;

    // Single file: with AskOpen the user first chooses between opening and saving (a cancel
    // there raises EAbort and nothing is fetched).
    void InitInterface(bool AskOpen, const QString &FileName, qint64 Size);
    // Series of files: SeriesTotal is the size of all of them.
    void InitInterface(qint64 SeriesTotal);
    // Single file: shows the window, fetches, saves, maybe opens, and closes (frees) the window.
    void LoadFile(const QString &ServerFileName, const QString &LocalFileName, bool UseTempFolder);
    // One file of a series; the window stays open. False after a transfer failure (shown).
    bool LoadFile(const QString &ServerFileName, const QString &LocalFileName,
                  const QString &DisplayName, qint64 DoneBefore, qint64 Size);

    void UpdateProgress(qint64 Position);
    QString CutInfoLabel(const QString &Name);
    void CalcSize();
    void btnCancelClick(TObject *Sender);
    void FormClose(TObject *Sender, TCloseAction &Action);

    bool SeriesMode() const { return m_seriesMode; }
    bool SaveChosen() const { return m_saveChosen; }
    qint64 FileSize() const { return m_fileSize; }
    qint64 SeriesTotal() const { return m_seriesTotal; }
    // The series bar's position in bytes (its Position is scaled for totals beyond int).
    qint64 TotalPosition() const { return m_totalPosition; }
    bool Transferring() const { return m_transferring; }

private:
    bool fetch(const QString &serverFileName, const QString &localFileName, bool openAfter);
    void askCancel();

    QString m_shortName;
    QString m_progressFormat;
    QString m_cancelQuestion;
    qint64 m_fileSize = 0;
    qint64 m_seriesTotal = 0;
    qint64 m_doneBefore = 0;
    qint64 m_totalPosition = 0;
    int m_progressShift = 0;
    int m_totalShift = 0;
    bool m_cancelRequested = false;
    bool m_askOpen = false;
    bool m_saveChosen = false;
    bool m_seriesMode = false;
    bool m_transferring = false;
    bool m_asking = false;
    QElapsedTimer m_pumped;
};
