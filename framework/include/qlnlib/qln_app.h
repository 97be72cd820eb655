#pragma once

// TQLNApp: the application module, one per server application. It bundles the SOAP client
// bound to one server script, the table of screens the application offers, its localized
// strings (and ILocalization over them), its registry key and its report location.

#include "qlnlib/qlnintf.h"
#include "qlnlib/qlnlib_export.h"

#include "qlnplatform/Classes.h"
#include "qlnplatform/Graphics.h"
#include "qlnplatform/XMLDoc.h"
#include "qlnplatform/soap/SOAPHTTPClient.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TQLNApp;

namespace qln {

// A list of name=value entries with the string-list rules the tables rely on: lookups find
// the first entry whose name matches without regard to case; an absent name gives the empty
// string; setting a name to the empty value removes its entry. Lookups go through an index
// of the case-folded names, so filling a table of n entries is not n searches of it.
class QLNLIB_EXPORT NameValueList
{
public:
    int Count() const { return int(m_lines.size()); }
    QString Names(int i) const;
    QString ValueFromIndex(int i) const;
    int IndexOfName(const QString &name) const;
    QString Values(const QString &name) const;
    void SetValues(const QString &name, const QString &value);
    // One raw line: the name is what comes before the first "=".
    void Add(const QString &line);
    void Clear();
    const QStringList &Strings() const { return m_lines; }

private:
    void reindex();

    QStringList m_lines;
    QHash<QString, int> m_first; // case-folded name -> first line with it
};

// The server installation's base URL ending with exactly one "/".
QLNLIB_EXPORT QString normalizedBase(const QString &qlnPath);
// A language file line as the table stores it: "\n" pairs become CR LF, then the first TAB
// becomes "=".
QLNLIB_EXPORT QString languageLine(const QString &line);
// Whether a language code (it arrives from the server) may become part of a file name: 1 to
// 16 ASCII letters, digits, "-" or "_". Every module checks it before reading its table.
QLNLIB_EXPORT bool validLanguageCode(const QString &lang);
// What the user is told about a code validLanguageCode refuses.
QLNLIB_EXPORT QString invalidLanguageMessage(const QString &lang);
// The language file of an application (empty id: the shell's own) for a language code;
// empty for a code validLanguageCode refuses, so that no caller can leave the folder.
QLNLIB_EXPORT QString languageFileName(const QString &appId, const QString &lang);

// Shows the report viewer for a URL, modally, owned by the module. The viewer registers
// itself here; without one OpenReport fails with a readable error.
using ReportViewerFunc = std::function<void(TQLNApp *app, const QString &url)>;
QLNLIB_EXPORT ReportViewerFunc setReportViewer(ReportViewerFunc f);

// Shows an XML text as the platform's plain message; replaceable for headless runs.
using PlainMessageFunc = std::function<void(const QString &text)>;
QLNLIB_EXPORT PlainMessageFunc setPlainMessageFunc(PlainMessageFunc f);
QLNLIB_EXPORT void showPlainMessage(const QString &text);

} // namespace qln

class QLNLIB_EXPORT TQLNApp : public TComponent, public ILocalization
{
    QLN_CLASS(TQLNApp, TComponent)

    explicit TQLNApp(TComponent *AOwner);
    ~TQLNApp() override;

    // published
    THTTPRIO *SoapClient() const { return m_soapClient.get(); }
    TXMLDocument &XMLDoc() { return m_xmlDoc; }
    QString WebScript() const { return m_webScript; }
    void SetWebScript(const QString &v) { m_webScript = v; }
    TNotifyEvent OnInit;
    QString App_id() const { return m_appId; }
    void SetApp_id(const QString &v) { m_appId = v; }
    // The data module's creation event: fired once the module is fully constructed (the class
    // registry and the plug-in loader create modules that way); the tables already exist.
    TNotifyEvent OnCreate;
    // Fired first in the destructor, while the tables still exist.
    TNotifyEvent OnDestroy;
    void AfterConstruction() override;

    // Where screen icons come from: the plug-in package's handle; 0 for the shell's modules.
    quintptr ResourceModule() const { return m_resourceModule; }
    void SetResourceModule(quintptr h) { m_resourceModule = h; }

    QString GetQLN_URL() const;
    bool InitSoapClient();

    void RegisterScreen(const QString &ScreenId, const QString &ClassName, bool Visible);
    bool ScreenExists(const QString &ScreenId) const;
    bool ScreenVisible(const QString &ScreenId) const;
    QString ScreenClass(const QString &ScreenId) const;
    const qln::NameValueList &Screens() const { return m_screens; }
    const qln::NameValueList &VisibleScreens() const { return m_visibleScreens; }

    // A new bitmap of the image resource Name of the resource module, owned by the caller;
    // null (never an error) when it cannot be loaded.
    std::unique_ptr<TBitmap> GetScreenIcon(const QString &Name) const;

    void AddLocString(const QString &Id, const QString &Text);
    QString GetLocString(const QString &Id) override;
    const qln::NameValueList &LocStrings() const { return m_strings; }
    void XmlToLocStrings(const QString &XML, bool Clear);
    void ClearLocStrings();
    // Raises EDOMParseError for text that is not XML.
    TXMLNode GetXMLNode(const QString &XML);

    QString GetRegistryPath() const;
    // Reloads the table from the language file of CurrentLang; a missing file warns and keeps
    // the table, a code that may not name a file warns and empties it.
    virtual void Localize();

    QString ReportURL(const QString &ReportName, const QString &Params) const;
    void OpenReport(const QString &ReportName, const QString &Params);

    // Handlers of the SOAP client's events.
    void SoapClientBeforeExecute(const QString &MethodName, QString &Request);
    void SoapClientAfterExecute(const QString &MethodName);
    void SoapClientHTTPWebNode1ReceivingData(int Read, int Total);
    void SoapClientConverter1MemberDataNotReceived(const QString &ClassName,
                                                   const QString &Member);
    void SoapClientConverter1UnhandledNode(const QString &NodeName, const QString &NodeXML);

private:
    // The client fires no after-execute event when a call fails; the busy cursor must not
    // stay on then.
    void armWaitCheck();
    void checkWait();
    struct ShellCall;

    // Created before anything a descendant's construction runs, freed after OnDestroy.
    qln::NameValueList m_screens;
    qln::NameValueList m_visibleScreens;
    qln::NameValueList m_strings;
    std::unique_ptr<THTTPRIO> m_soapClient;
    TXMLDocument m_xmlDoc;
    QString m_webScript;
    QString m_appId;
    quintptr m_resourceModule = 0;
    bool m_created = false;
    bool m_waitOpen = false;   // BeginWait called, EndWait not yet
    int m_shellCallDepth = 0;  // inside a MainForm call made from a client event
    bool m_recheckWait = false;
};
