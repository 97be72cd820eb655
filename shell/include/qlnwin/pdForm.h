#pragma once

// TPluginDownload: the window of the two update checks after login. CheckClient compares the
// running program with the server's client, CheckPlugins the user's files with the server's
// list (PluginsServerPort); RunClientUpdate and RunPluginUpdate download what differs, with
// the progress of the current file and of all files, and Cancel.
//
// A download never damages an installed file: it is written beside its destination, its
// length and CRC-32 checked, and only then renamed over the old one. Destinations from the
// server are confined below the user's data folder.

#include "qlnwin/pl_webservice.h"

#include "LustrelKit/bForm.h"

#include "qlnplatform/Messages.h"

#include <QList>
#include <QString>

#include <memory>

class TIdHTTP;
class TLabel;
class TLustrelAnimation;
class TLustrelButton;
class TLustrelProgressBar;
class TPluginApp;

class TPluginDownload : public TLustrelForm
{
    Q_OBJECT
    QLN_CLASS(TPluginDownload, TLustrelForm)

    explicit TPluginDownload(TComponent *AOwner);
    ~TPluginDownload() override;

    TLustrelAnimation *Animate1 = nullptr;
    TLabel *lbFileInfo = nullptr;
    TLustrelProgressBar *progressBar = nullptr;
    TLabel *totalLabel = nullptr;
    TLabel *lbTotalInfo = nullptr;
    TLustrelProgressBar *totalProgressBar = nullptr;
    TLustrelButton *cancelBtn = nullptr;
    TIdHTTP *IdHTTP1() const { return m_http.get(); }

    TPluginApp *PluginApp = nullptr;
    QString ScriptsUrl;
    PluginsList PluginsInfo;
    QList<bool> NeedsDownload;
    QList<qint64> DownloadSizes;
    int CurrentIndex = 0;
    qint64 TotalSize = 0;
    qint64 DoneSize = 0;
    qint64 FileSize = 0;
    QString FileName;
    QString ShortName;
    QString SetupFile;
    bool Cancelled = false;

    // The server's build date of the client (day 0: none) from the last CheckClient.
    CExDownloadInfo BuildDate;
    // The file the client check compares; the running program unless set.
    QString ProgramFile;
    // Where destinations are resolved; the user's data folder unless set.
    QString DataFolder;
    // The message of the error that ended the last update run, empty when none did; a
    // cancel is not an error.
    QString LastError;
    // Where the last client update put the setup program, empty when it was not started.
    QString StartedSetup;

    bool CheckClient();
    // Shows the window modally and ends with EAbort, whatever happened.
    [[noreturn]] void RunClientUpdate();
    bool CheckPlugins();
    void RunPluginUpdate();
    bool IsUpToDate(int crcHigh, int crcLow, const QString &path, qint64 size);
    // Downloads a server path to a destination relative to DataFolder.
    void DownloadFile(const QString &source, const QString &dest);
    static quint32 FileChecksum(const QString &path);
    // The CRC-32 the server means by its two halves.
    static quint32 ExpectedChecksum(int crcHigh, int crcLow);
    void ShowProgress(qint64 received);
    void cancelBtnClick(TObject *Sender);

    static constexpr unsigned WM_DOWNLOAD_PLUGINS = WM_USER + 1;
    static constexpr unsigned WM_DOWNLOAD_CLIENT = WM_USER + 2;

protected:
    void Dispatch(TMessage &message) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void downloadPlugins();
    void downloadClient();
    // Downloads into an absolute path; expectedCrc 0 checks no checksum.
    void downloadTo(const QString &source, const QString &target, quint32 expectedCrc);
    QString shortName(const QString &name) const;
    void setFileInfo(qint64 received);

    std::unique_ptr<TIdHTTP> m_http;
    quint32 m_expectedCrc = 0;
    qint64 m_lastPump = 0;
};
