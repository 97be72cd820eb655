// The two service contracts as they go on the wire: each operation's element, namespace and
// parameters in declaration order (out parameters not sent, in-out ones sent), captured from
// the client's before-execute event, which then stops the call before anything is posted.
#include <qlnwin/authorize.h>
#include <qlnwin/pl_webservice.h>

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Holds the most recent call only, since each new one overwrites both fields.
struct Captured
{
    QString operation;
    QString request;
};

// The event handler keeps a reference to captured, so that object must outlive the client. The
// tests declare it before the proxy for this reason.
std::shared_ptr<THTTPRIO> capturingClient(Captured &captured)
{
    auto rio = std::make_shared<THTTPRIO>();
    rio->SetURL(QStringLiteral("http://127.0.0.1:9/never"));
    rio->OnBeforeExecute = [&captured](const QString &op, QString &request) {
        captured = {op, request};
        // Throwing from the event is what stops the call, so the address set above is not
        // contacted. The request text has to be stored before the throw.
        throw EAbort(QStringLiteral("captured"));
    };
    return rio;
}

// The element names directly inside the operation element, in order.
QStringList parameters(const QString &request, const QString &operation, const QString &ns)
{
    // The opening tag is matched with its namespace, so an operation sent under a wrong namespace
    // yields the "missing" marker and fails the comparison.
    const QString open = QStringLiteral("<NS1:%1 xmlns:NS1=\"%2\">").arg(operation, ns);
    const int start = request.indexOf(open);
    const int end = request.indexOf(QStringLiteral("</NS1:%1>").arg(operation));
    if (start < 0 || end < 0)
        return {QStringLiteral("<operation element missing>")};
    const QString inner = request.mid(start + open.size(), end - start - open.size());
    QStringList names;
    // Accepts unprefixed names followed by a space, a slash or the closing bracket.
    static const QRegularExpression tag(QStringLiteral("<([A-Za-z_][\\w]*)[ />]"));
    // Depth counts the open elements around the current position. For a builddate that contains
    // year, builddate is met at depth 0 and listed, while year is met at depth 1 and skipped.
    int depth = 0;
    for (int i = 0; i < inner.size(); ++i) {
        if (inner[i] != QLatin1Char('<'))
            continue;
        if (inner.mid(i, 2) == QLatin1String("</")) {
            --depth;
            continue;
        }
        // Anchoring makes the match start at this very bracket. Without it the search could run on
        // and report a later tag here.
        const auto m = tag.match(inner, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (m.hasMatch() && depth == 0)
            names << m.captured(1);
        // A self-closing element has no end tag to lower the depth again, so it must not raise it.
        const int close = inner.indexOf(QLatin1Char('>'), i);
        if (close > 0 && inner[close - 1] != QLatin1Char('/'))
            ++depth;
    }
    return names;
}

} // namespace

TEST(ServiceContracts, LoginServerPortSendsEveryOperationAsDeclared)
{
    Captured c;
    auto port = GetLoginServerPort(capturingClient(c));
    QString s1, s2, s3, s4, s5;
    bool b1 = false, b2 = false;
    const QString ns = QStringLiteral("urn:SOAP_Login_Server");
    // The lists hold what is sent, not what is passed: UserAuthorize takes seven arguments, but
    // its five out strings must not appear. Spelling and case count, so pwd and PASSWORD, or lang
    // and LANG, are not interchangeable between operations.
    const struct
    {
        std::function<void()> call;
        const char *operation;
        QStringList params;
    } cases[] = {
        {[&] { port->CheckScreenRights("a", "s", "u", "p", "eng"); }, "CheckScreenRights",
         {"APP_ID", "SCR_ID", "U_ID", "pwd", "lang"}},
        {[&] { port->UserAuthorize("u", "p", s1, s2, s3, s4, s5); }, "UserAuthorize", {"U_ID", "pwd"}},
        {[&] { port->GetUserInfo("u", s1, s2, s3, s4); }, "GetUserInfo", {"U_ID"}},
        {[&] { port->GetLoginMessage("u", "p", "eng", s1, b1, b2); }, "GetLoginMessage", {"U_ID", "pwd", "lang"}},
        {[&] { port->listScreens("u"); }, "listScreens", {"U_ID"}},
        {[&] { port->InitSession("u", "p", "eng", s1); }, "InitSession", {"U_ID", "PASSWORD", "lang"}},
        {[&] { port->CloseSession("sid", "u", "p", "eng"); }, "CloseSession", {"SID", "U_ID", "PASSWORD", "lang"}},
        {[&] { port->getLocalization("eng"); }, "getLocalization", {"LANG"}},
    };
    for (const auto &k : cases) {
        // The exception from the event must reach the caller as EAbort, neither swallowed nor
        // turned into another type.
        EXPECT_THROW(k.call(), EAbort);
        EXPECT_EQ(c.operation, QLatin1String(k.operation));
        EXPECT_EQ(parameters(c.request, c.operation, ns), k.params) << k.operation;
    }
    // A proxy over a client that a module owns goes through that very client.
    auto owned = capturingClient(c);
    // Clears the record of the last loop call, so the check below cannot pass on old data.
    c = {};
    EXPECT_THROW(GetLoginServerPort(owned.get())->listScreens("u"), EAbort);
    EXPECT_EQ(c.operation, QStringLiteral("listScreens"));
    // The temporary proxy is gone by now, and a count of one shows that it kept no share in the
    // client.
    EXPECT_EQ(owned.use_count(), 1);

    platform::soap::TSOAPCall call(QStringLiteral("LoginServerPort"), QStringLiteral("listScreens"));
    EXPECT_EQ(call.SoapAction(), QStringLiteral("urn:SOAP_Login_Server#soap_login_server#listScreens"));
    EXPECT_EQ(call.PortType().guid, QStringLiteral("{A6BA32F8-5B00-A8A4-4511-5DD2AAD235AE}"));
    // Types are registered under urn:LoginServer, which differs from the urn:SOAP_Login_Server
    // used for the operations.
    const auto loc = platform::soap::RemClassRegistry().Lookup(typeid(LocStrings));
    ASSERT_TRUE(loc.has_value());
    EXPECT_EQ(loc->name, QStringLiteral("LocStrings"));
    EXPECT_EQ(loc->nameSpace, QStringLiteral("urn:LoginServer"));
}

TEST(ServiceContracts, PluginsServerPortSendsTheInOutDateAndDecodesItsTypes)
{
    Captured c;
    auto port = GetPluginsServerPort(capturingClient(c));
    const QString ns = QStringLiteral("urn:SOAP_Plugins_Server");
    CExDownloadInfo date;
    QString setup;
    EXPECT_THROW(port->plf_getClientFileInfo("cGF0aA==", date, setup), EAbort);
    // The date is sent although the reply will overwrite it, whereas the out name is left out. A
    // default date travels with year 0 instead of being omitted.
    EXPECT_EQ(parameters(c.request, c.operation, ns), QStringList({"path", "builddate"}));
    EXPECT_TRUE(c.request.contains(QStringLiteral("<year xsi:type=\"xsd:int\">0</year>")));
    EXPECT_THROW(port->plf_getFileInfo("cA==", "r"), EAbort);
    EXPECT_EQ(parameters(c.request, c.operation, ns), QStringList({"path", "realfile"}));
    EXPECT_THROW(port->plf_getPlugins("eng"), EAbort);
    EXPECT_EQ(parameters(c.request, c.operation, ns), QStringList({"lang"}));

    // A reply in the server's shape fills the result, the in-out date and the out name.
    const QByteArray reply =
        "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:ns1=\"urn:SOAP_Plugins_Server\" xmlns:ns2=\"urn:PluginsServer\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body><ns1:plf_getClientFileInfoResponse>"
        "<return xsi:type=\"ns2:CDownloadInfo\"><m_crcHigh>4660</m_crcHigh><m_crcLow>22136</m_crcLow>"
        "<m_size>1000</m_size></return><builddate xsi:type=\"ns2:CExDownloadInfo\"><year>2026</year><month>12</month>"
        "<day>1</day></builddate><setup_filename>c2V0dXA=</setup_filename></ns1:plf_getClientFileInfoResponse>"
        "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    platform::soap::TSOAPCall call(QStringLiteral("PluginsServerPort"), QStringLiteral("plf_getClientFileInfo"));
    CDownloadInfo info;
    // The targets are bound before decoding, under the element names used in the reply.
    // DecodeResponse then writes into these variables, so they have to stay alive until it
    // returns.
    call.InOut(QStringLiteral("builddate"), date);
    call.Out(QStringLiteral("setup_filename"), setup);
    call.Result(info);
    call.DecodeResponse(reply, {});
    // The checksum arrives in two 16-bit halves: 4660 is 0x1234 and 22136 is 0x5678. The unsigned
    // casts matter because a high half of 0x8000 or more would overflow a signed 32-bit product.
    EXPECT_EQ(quint32(info.m_crcHigh) * 65536u + quint32(info.m_crcLow), 0x12345678u);
    EXPECT_EQ(info.m_size, 1000);
    EXPECT_EQ(date.year, 2026);
    EXPECT_EQ(date.day, 1);
    // The file name stays in its encoded form, so decoding it is left to the caller.
    EXPECT_EQ(setup, QStringLiteral("c2V0dXA="));
    EXPECT_EQ(call.SoapAction(), QStringLiteral("urn:SOAP_Plugins_Server#soap_plugins_server#plf_getClientFileInfo"));
    const auto list = platform::soap::RemClassRegistry().Lookup(typeid(PluginsList));
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->name, QStringLiteral("PluginsList"));
    EXPECT_EQ(list->nameSpace, QStringLiteral("urn:PluginsServer"));
    // The date type has no registry entry, yet the reply above still decodes into it.
    EXPECT_FALSE(platform::soap::RemClassRegistry().Lookup(typeid(CExDownloadInfo)).has_value());
}
