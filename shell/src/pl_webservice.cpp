#include "qlnwin/pl_webservice.h"

#include <mutex>

using platform::soap::Member;
using platform::soap::TRemotableClass;
using platform::soap::TSOAPCall;

namespace {

const QString kPort = QStringLiteral("PluginsServerPort");

class PluginsServerPortProxy final : public PluginsServerPort
{
public:
    explicit PluginsServerPortProxy(std::shared_ptr<THTTPRIO> rio) : m_rio(std::move(rio)) {}

    CDownloadInfo plf_getClientFileInfo(const QString &path, CExDownloadInfo &builddate,
                                        QString &setup_filename) override
    {
        TSOAPCall call(kPort, QStringLiteral("plf_getClientFileInfo"));
        call.In(QStringLiteral("path"), path);
        call.InOut(QStringLiteral("builddate"), builddate);
        call.Out(QStringLiteral("setup_filename"), setup_filename);
        CDownloadInfo result;
        call.Result(result);
        m_rio->Invoke(call);
        return result;
    }

    CDownloadInfo plf_getFileInfo(const QString &path, const QString &realfile) override
    {
        TSOAPCall call(kPort, QStringLiteral("plf_getFileInfo"));
        call.In(QStringLiteral("path"), path);
        call.In(QStringLiteral("realfile"), realfile);
        CDownloadInfo result;
        call.Result(result);
        m_rio->Invoke(call);
        return result;
    }

    PluginsList plf_getPlugins(const QString &lang) override
    {
        TSOAPCall call(kPort, QStringLiteral("plf_getPlugins"));
        call.In(QStringLiteral("lang"), lang);
        PluginsList result;
        call.Result(result);
        m_rio->Invoke(call);
        return result;
    }

private:
    std::shared_ptr<THTTPRIO> m_rio;
};


} // namespace

PluginsServerPort::~PluginsServerPort() = default;

const TRemotableClass &PluginInfo::Remotable()
{
    static const TRemotableClass info = TRemotableClass::Of<PluginInfo>(
        "PluginInfo", {Member("source", &PluginInfo::source), Member("dest", &PluginInfo::dest),
                       Member("m_crcHigh", &PluginInfo::m_crcHigh), Member("m_crcLow", &PluginInfo::m_crcLow),
                       Member("m_size", &PluginInfo::m_size)});
    return info;
}

const TRemotableClass &CDownloadInfo::Remotable()
{
    static const TRemotableClass info = TRemotableClass::Of<CDownloadInfo>(
        "CDownloadInfo", {Member("m_crcHigh", &CDownloadInfo::m_crcHigh), Member("m_crcLow", &CDownloadInfo::m_crcLow),
                          Member("m_size", &CDownloadInfo::m_size)});
    return info;
}

const TRemotableClass &CExDownloadInfo::Remotable()
{
    static const TRemotableClass info = TRemotableClass::Of<CExDownloadInfo>(
        "CExDownloadInfo", {Member("year", &CExDownloadInfo::year), Member("month", &CExDownloadInfo::month),
                            Member("day", &CExDownloadInfo::day)});
    return info;
}

void RegisterPluginsServerTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto &inv = platform::soap::InvRegistry();
        inv.RegisterInterface(kPort, QStringLiteral("urn:SOAP_Plugins_Server"),
                              QStringLiteral("{6BEA1D15-75DB-4CA0-8BA3-241B22DFC721}"));
        inv.RegisterDefaultSOAPAction(kPort, QStringLiteral("urn:SOAP_Plugins_Server#soap_plugins_server#%operationName%"));
        auto &rem = platform::soap::RemClassRegistry();
        rem.RegisterXSClass<PluginInfo>(QStringLiteral("PluginInfo"), QStringLiteral("urn:PluginsServer"));
        rem.RegisterXSArray<PluginsList>(QStringLiteral("PluginsList"), QStringLiteral("urn:PluginsServer"));
        rem.RegisterXSClass<CDownloadInfo>(QStringLiteral("CDownloadInfo"), QStringLiteral("urn:PluginsServer"));
    });
}

std::shared_ptr<PluginsServerPort> GetPluginsServerPort(std::shared_ptr<THTTPRIO> rio)
{
    RegisterPluginsServerTypes();
    if (!rio)
        rio = std::make_shared<THTTPRIO>();
    return std::make_shared<PluginsServerPortProxy>(std::move(rio));
}

std::shared_ptr<PluginsServerPort> GetPluginsServerPort(const QString &url, std::shared_ptr<THTTPRIO> rio)
{
    if (!rio)
        rio = std::make_shared<THTTPRIO>();
    if (!url.isEmpty())
        rio->SetURL(url);
    return GetPluginsServerPort(std::move(rio));
}

std::shared_ptr<PluginsServerPort> GetPluginsServerPort(THTTPRIO *rio)
{
    if (!rio)
        return GetPluginsServerPort(std::shared_ptr<THTTPRIO>());
    // Shares no ownership: the module that owns the client keeps it alive.
    return GetPluginsServerPort(std::shared_ptr<THTTPRIO>(std::shared_ptr<THTTPRIO>(), rio));
}
