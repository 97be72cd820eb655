/*
 * Gives an application module its service addresses, SOAP client, screen registry and translated
 * texts, and keeps the shell's wait display in step with SOAP calls. Screens and texts are held as
 * "name=value" lines, looked up without regard to case through an index that must follow each
 * change of the lines. Addresses are composed on request from the current path, application id and
 * session. A SOAP call opens the wait before it executes and closes it afterwards; a zero-delay
 * timer closes it when the call fails. Showing reports and plain messages goes through
 * process-wide hooks that can be replaced.
 */
#include "qlnlib/qln_app.h"

#include "qlnlib/qlndlg.h"

#include "qlnplatform/Forms.h"
#include "qlnplatform/Paths.h"
#include "qlnplatform/SysUtils.h"
#include "qlnplatform/Wire.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>

namespace qln {

namespace {

QString nameOf(const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.left(eq);
}

// The static local is built on first use, so a viewer can be installed even while other static
// objects are still being set up.
ReportViewerFunc &reportViewer()
{
    static ReportViewerFunc f;
    return f;
}

PlainMessageFunc &plainMessage()
{
    static PlainMessageFunc f;
    return f;
}

} // namespace

QString NameValueList::Names(int i) const
{
    return nameOf(m_lines.at(i));
}

// Splits at the first "=", so "a=b=c" gives "b=c". A line without "=" gives an empty value; i must
// be a valid index.
QString NameValueList::ValueFromIndex(int i) const
{
    const QString &line = m_lines.at(i);
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1);
}

// Needed after a removal, because every later line moves up by one. With the lines "a=1" and "A=2"
// the index holds "a" at 0; once the first is removed, the rebuild makes "A=2" the line found for
// "a".
void NameValueList::reindex()
{
    m_first.clear();
    for (int i = int(m_lines.size()) - 1; i >= 0; --i) {
        const QString &line = m_lines.at(i);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0)
            m_first.insert(line.left(eq).toCaseFolded(), i); // the earliest wins
    }
}

// Appends even when the name is already there; the index keeps pointing at the first line of that
// name, so a later duplicate is stored but not found. A line without "=" is stored and never
// indexed.
void NameValueList::Add(const QString &line)
{
    m_lines << line;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq >= 0) {
        const QString key = line.left(eq).toCaseFolded();
        if (!m_first.contains(key))
            m_first.insert(key, int(m_lines.size()) - 1);
    }
}

void NameValueList::Clear()
{
    m_lines.clear();
    m_first.clear();
}

int NameValueList::IndexOfName(const QString &name) const
{
    // Equal without regard to case is equal once case-folded.
    return m_first.value(name.toCaseFolded(), -1);
}

// A missing name and an empty value look the same to the caller: both give an empty string.
QString NameValueList::Values(const QString &name) const
{
    const int i = IndexOfName(name);
    return i < 0 ? QString() : ValueFromIndex(i);
}

// An empty value deletes the first line of that name. Otherwise that line is replaced in place,
// which keeps its position and leaves the index valid, since the case-folded name is the same; the
// line takes on the new spelling of the name.
void NameValueList::SetValues(const QString &name, const QString &value)
{
    const int i = IndexOfName(name);
    if (value.isEmpty()) {
        if (i >= 0) {
            m_lines.removeAt(i);
            reindex();
        }
        return;
    }
    if (i >= 0)
        m_lines[i] = name + QLatin1Char('=') + value;
    else
        Add(name + QLatin1Char('=') + value);
}

// The result uses forward slashes and ends in one, so callers append path parts directly:
// "srv\qln" becomes "srv/qln/".
QString normalizedBase(const QString &qlnPath)
{
    QString base = qlnPath;
    base.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (!base.endsWith(QLatin1Char('\\')))
        base += QLatin1Char('\\');
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return base;
}

// Turns a line of a language file into the "name=value" form of the text list. A tab-separated
// "12", "Save\nas" becomes "12=Save", CR LF, "as"; only the first tab is replaced, so later tabs
// stay in the text.
QString languageLine(const QString &line)
{
    QString s = line;
    s.replace(QStringLiteral("\\n"), QStringLiteral("\r\n"));
    const qsizetype tab = s.indexOf(QLatin1Char('\t'));
    if (tab >= 0)
        s[tab] = QLatin1Char('=');
    return s;
}

// The code becomes the end of a file name, so dots, slashes and other separators are refused,
// along with letters outside ASCII.
bool validLanguageCode(const QString &lang)
{
    if (lang.isEmpty() || lang.size() > 16)
        return false;
    for (const QChar ch : lang) {
        const char16_t c = ch.unicode();
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                        (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
        if (!ok)
            return false;
    }
    return true;
}

QString invalidLanguageMessage(const QString &lang)
{
    QString shown = lang;
    if (shown.size() > 40)
        shown = shown.left(40) + QStringLiteral("...");
    return QStringLiteral("The server sent the language \"%1\", which is not a language code "
                          "(1 to 16 letters, digits, \"-\" or \"_\"); no texts were loaded.")
        .arg(shown);
}

// Returns an empty name for an invalid code. With the code "en", the shell gets "localization.en",
// while the application id "crm" gives "Plugins/crm/crm.en" under the user's data folder.
QString languageFileName(const QString &appId, const QString &lang)
{
    if (!validLanguageCode(lang))
        return QString();
    // The shell's tables are shipped with the program.
    if (appId.isEmpty())
        return platform::installDataDir() + QStringLiteral("/localization.") + lang;
    // A plug-in's table arrives with its package, in the user's data folder.
    return platform::userDataDir() + QStringLiteral("/Plugins/") + appId + QLatin1Char('/') +
           appId + QLatin1Char('.') + lang;
}

// Hands back the previous viewer so that a caller can put it back later.
ReportViewerFunc setReportViewer(ReportViewerFunc f)
{
    ReportViewerFunc previous = std::move(reportViewer());
    reportViewer() = std::move(f);
    return previous;
}

PlainMessageFunc setPlainMessageFunc(PlainMessageFunc f)
{
    PlainMessageFunc previous = std::move(plainMessage());
    plainMessage() = std::move(f);
    return previous;
}

void showPlainMessage(const QString &text)
{
    if (plainMessage()) {
        plainMessage()(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok);
    box.exec();
}

} // namespace qln

TQLNApp::TQLNApp(TComponent *AOwner) : TComponent(AOwner), m_soapClient(std::make_unique<THTTPRIO>())
{
    // The design settings of the module's client; an HTTPS server's certificate is always
    // verified by the client.
    THTTPRIO *rio = m_soapClient.get();
    rio->SetAgent(QStringLiteral("Borland SOAP 1.2"));
    rio->SetUseUTF8InHeader(false);
    rio->SetInvokeOptions(soAutoCheckAccessPointViaUDDI);
    rio->SetConverterOptions(soSendMultiRefObj | soTryAllSchema | soRootRefNodesToBody |
                             soCacheMimeResponse | soUTF8EncodeXML);
    // The handlers capture this object, which owns the client. They forward only the arguments
    // that the methods take.
    rio->OnBeforeExecute = [this](const QString &method, QString &request) {
        SoapClientBeforeExecute(method, request);
    };
    rio->OnAfterExecute = [this](const QString &method, TStream &) { SoapClientAfterExecute(method); };
    rio->OnReceivingData = [this](int read, int total) {
        SoapClientHTTPWebNode1ReceivingData(read, total);
    };
    rio->OnMemberDataNotReceived = [this](const QString &cls, const QString &member) {
        SoapClientConverter1MemberDataNotReceived(cls, member);
    };
    rio->OnUnhandledNode = [this](const QString &name, const QString &xml) {
        SoapClientConverter1UnhandledNode(name, xml);
    };
}

// OnCreate fires at most once. The flag is set before the call, so a nested call cannot fire it
// again; while no handler is assigned the flag stays clear and a later call can still fire it.
void TQLNApp::AfterConstruction()
{
    inherited::AfterConstruction();
    if (OnCreate && !m_created) {
        m_created = true;
        OnCreate(this);
    }
}

TQLNApp::~TQLNApp()
{
    if (OnDestroy)
        OnDestroy(this);
}

// With the path "srv\qln", the id "crm" and the script "main" this gives "srv/qln/crm/soap/main";
// without an id it gives "srv/qln/common/soap/scripts/main".
QString TQLNApp::GetQLN_URL() const
{
    QString url = qln::normalizedBase(QLN_Path);
    if (!m_appId.isEmpty())
        url += m_appId + QStringLiteral("/soap/");
    else
        url += QStringLiteral("common/soap/scripts/");
    return url + m_webScript;
}

// ServiceParams is kept without its leading "?", because ReportURL joins the same text with "&".
// OnInit runs after the URL is set, so a handler can still change it.
bool TQLNApp::InitSoapClient()
{
    QString params = ServiceParams;
    if (!params.isEmpty())
        params.prepend(QLatin1Char('?'));
    m_soapClient->SetURL(GetQLN_URL() + params);
    if (OnInit)
        OnInit(this);
    return true;
}

// An empty class name removes the entry, as SetValues does with an empty value.
void TQLNApp::RegisterScreen(const QString &ScreenId, const QString &ClassName, bool Visible)
{
    m_screens.SetValues(ScreenId, ClassName);
    if (Visible)
        m_visibleScreens.SetValues(ScreenId, ClassName);
}

bool TQLNApp::ScreenExists(const QString &ScreenId) const
{
    return !m_screens.Values(ScreenId).isEmpty();
}

bool TQLNApp::ScreenVisible(const QString &ScreenId) const
{
    return !m_visibleScreens.Values(ScreenId).isEmpty();
}

QString TQLNApp::ScreenClass(const QString &ScreenId) const
{
    return m_screens.Values(ScreenId);
}

// Any failure to load the resource is reported as a null pointer, which callers must expect.
std::unique_ptr<TBitmap> TQLNApp::GetScreenIcon(const QString &Name) const
{
    auto bitmap = std::make_unique<TBitmap>();
    try {
        bitmap->LoadFromResourceName(m_resourceModule, Name);
    } catch (...) {
        return nullptr;
    }
    return bitmap;
}

void TQLNApp::AddLocString(const QString &Id, const QString &Text)
{
    m_strings.SetValues(Id, Text);
}

QString TQLNApp::GetLocString(const QString &Id)
{
    return m_strings.Values(Id);
}

// One document object serves all calls: it is closed first, then loaded again, so its previous
// content is gone after each call.
TXMLNode TQLNApp::GetXMLNode(const QString &XML)
{
    if (m_xmlDoc.Active())
        m_xmlDoc.SetActive(false);
    m_xmlDoc.LoadFromXML(XML);
    return m_xmlDoc.DocumentElement();
}

// Texts go in through SetValues, so a repeated ID replaces the earlier text and an empty text
// removes it. Localize differs: there the first line of a name is the one found.
void TQLNApp::XmlToLocStrings(const QString &XML, bool Clear)
{
    if (Clear)
        m_strings.Clear();
    const TXMLNodeList nodes = GetXMLNode(XML).ChildNodes();
    for (int i = 0; i < nodes.Count(); ++i) {
        const TXMLNode node = nodes[i];
        AddLocString(node.Attributes(QStringLiteral("ID")).toString(), node.Text());
    }
}

QString TQLNApp::GetRegistryPath() const
{
    return QStringLiteral("Software\\Quillon\\QLN Windows Client\\") + m_appId +
           QLatin1Char('\\');
}

void TQLNApp::ClearLocStrings()
{
    m_strings.Clear();
}

// An invalid code empties the texts, while a missing or unreadable file leaves the current ones in
// place. The list is cleared only after the file's content has been read and converted.
void TQLNApp::Localize()
{
    if (!qln::validLanguageCode(CurrentLang)) {
        m_strings.Clear();
        qlnMessageBox(0, qln::invalidLanguageMessage(CurrentLang), mtWarning, MB_OK);
        return;
    }
    const QString fileName = qln::languageFileName(m_appId, CurrentLang);
    QFile file(fileName);
    if (!file.exists()) {
        qlnMessageBox(0, QDir::toNativeSeparators(fileName) + QStringLiteral(" not found"),
                      mtWarning, MB_OK);
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot read the language file %1: %2")
                            .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    const QString text = FromWire(file.readAll());
    m_strings.Clear();
    TStringList lines;
    lines.SetText(text); // lines end at CR, LF or CR LF
    for (const QString &line : lines.toQStringList())
        m_strings.Add(qln::languageLine(line));
}

// Every part ends in "&", the last one too. With the id "crm", the report "list", the session "S1"
// and the service parameters "a=1", the URL ends in "crm/reports/list?SID=S1&a=1&".
QString TQLNApp::ReportURL(const QString &ReportName, const QString &Params) const
{
    QString url = qln::normalizedBase(QLN_Path);
    url += m_appId.isEmpty() ? QStringLiteral("common/soap/reports/")
                             : m_appId + QStringLiteral("/reports/");
    url += ReportName + QStringLiteral("?SID=") + SessionId + QLatin1Char('&');
    if (!ServiceParams.isEmpty())
        url += ServiceParams + QLatin1Char('&');
    if (!Params.isEmpty())
        url += Params + QLatin1Char('&');
    return url;
}

// The session is opened before the URL is built, since the URL carries SessionId.
void TQLNApp::OpenReport(const QString &ReportName, const QString &Params)
{
    MainForm->OpenSession();
    const QString url = ReportURL(ReportName, Params);
    const qln::ReportViewerFunc &viewer = qln::reportViewer();
    if (!viewer)
        throw Exception(QStringLiteral("Cannot show the report %1: no report viewer is installed")
                            .arg(ReportName));
    viewer(this, url);
}

// Brackets a call into the shell made while a SOAP call runs: the shell may process
// pending events there (to paint its status line) while the call is still under way.
struct TQLNApp::ShellCall
{
    TQLNApp *app;
    explicit ShellCall(TQLNApp *a) : app(a) { ++app->m_shellCallDepth; }
    ~ShellCall()
    {
        // Only the outermost bracket acts. A check that came due inside the call was put off by
        // checkWait, and is armed again here so that a failed call still gets its wait closed.
        if (--app->m_shellCallDepth == 0 && app->m_recheckWait) {
            app->m_recheckWait = false;
            app->armWaitCheck();
        }
    }
};

// A zero delay runs the check as soon as events are processed again. Object() is the timer's
// context, so the check is dropped if that object is destroyed first.
void TQLNApp::armWaitCheck()
{
    QTimer::singleShot(0, Object(), [this] { checkWait(); });
}

// After a successful call m_waitOpen is already false and nothing happens. If SetProgress
// processes events in mid-call, the depth is 1, so the check only leaves a note for ShellCall's
// destructor.
void TQLNApp::checkWait()
{
    if (!m_waitOpen)
        return;
    if (m_shellCallDepth > 0) {
        // Events processed from inside the call: it is still running.
        m_recheckWait = true;
        return;
    }
    // Back in the event loop without an after-execute event: the call failed.
    m_waitOpen = false;
    if (MainForm)
        MainForm->EndWait();
}

void TQLNApp::SoapClientBeforeExecute(const QString &MethodName, QString &Request)
{
    {
        ShellCall inShell(this);
        MainForm->BeginWait();
    }
    // Set only once BeginWait has returned: if it throws, no wait is taken to be open.
    m_waitOpen = true;
    armWaitCheck();
}

void TQLNApp::SoapClientAfterExecute(const QString &MethodName)
{
    // Cleared before EndWait, so a check that fires while the shell processes events does not end
    // the wait a second time.
    m_waitOpen = false;
    ShellCall inShell(this);
    MainForm->EndWait();
}

void TQLNApp::SoapClientHTTPWebNode1ReceivingData(int Read, int Total)
{
    ShellCall inShell(this);
    MainForm->SetProgress(Read, Total);
}

void TQLNApp::SoapClientConverter1MemberDataNotReceived(const QString &ClassName,
                                                        const QString &Member)
{
    // The pointer goes back to normal before the box waits for the user.
    if (Screen)
        Screen->SetCursor(crDefault);
    qlnMessageBox(0, QStringLiteral("Class: ") + ClassName + QStringLiteral("\r\nMember: ") + Member,
                  mtWarning, MB_OK);
}

void TQLNApp::SoapClientConverter1UnhandledNode(const QString &NodeName, const QString &NodeXML)
{
    qln::showPlainMessage(NodeXML);
}
