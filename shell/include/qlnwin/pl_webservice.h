#pragma once

// The plug-in service contract: the port type PluginsServerPort of the server's
// pl_webservice.php, the file descriptions it returns and the proxy function.

#include <qlnplatform/soap/InvokeRegistry.h>
#include <qlnplatform/soap/SOAPHTTPClient.h>

#include <QList>
#include <QString>

#include <memory>

// One file the user should have: Base64 server path and local path, CRC-32 halves, size.
struct PluginInfo
{
    QString source;
    QString dest;
    qint32 m_crcHigh = 0;
    qint32 m_crcLow = 0;
    qint32 m_size = 0;

    static const platform::soap::TRemotableClass &Remotable();
};

using PluginsList = QList<PluginInfo>;

struct CDownloadInfo
{
    qint32 m_crcHigh = 0;
    qint32 m_crcLow = 0;
    qint32 m_size = 0;

    static const platform::soap::TRemotableClass &Remotable();
};

// A build date; day 0 means none. Travels under a type name derived from the class name.
struct CExDownloadInfo
{
    qint32 year = 0;
    qint32 month = 0;
    qint32 day = 0;

    static const platform::soap::TRemotableClass &Remotable();
};

class PluginsServerPort
{
public:
    virtual ~PluginsServerPort();

    virtual CDownloadInfo plf_getClientFileInfo(const QString &path, CExDownloadInfo &builddate,
                                                QString &setup_filename) = 0;
    virtual CDownloadInfo plf_getFileInfo(const QString &path, const QString &realfile) = 0;
    virtual PluginsList plf_getPlugins(const QString &lang) = 0;
};

void RegisterPluginsServerTypes();

std::shared_ptr<PluginsServerPort> GetPluginsServerPort(const QString &url,
                                                        std::shared_ptr<THTTPRIO> rio = nullptr);
std::shared_ptr<PluginsServerPort> GetPluginsServerPort(std::shared_ptr<THTTPRIO> rio);
// A proxy over a client owned elsewhere (an application module's); it must not outlive it.
std::shared_ptr<PluginsServerPort> GetPluginsServerPort(THTTPRIO *rio);
