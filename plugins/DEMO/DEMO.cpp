// The DEMO application's package: its module TDEMOApp, talking to DEMO/soap/demo.php, and its
// screens, all registered with the class registry when the shell loads the package.
#include "demo_screens.h"

#include <qlnlib/qln_app.h>

class TDEMOApp : public TQLNApp
{
    QLN_CLASS(TDEMOApp, TQLNApp)

    explicit TDEMOApp(TComponent *AOwner) : TQLNApp(AOwner)
    {
        SetName(QStringLiteral("DEMOApp"));
        SetApp_id(QString::fromLatin1("DEMO"));
        SetWebScript(QString::fromLatin1("demo.php"));
        RegisterScreen(QStringLiteral("1"), QString::fromLatin1("TDemoCustomers"), true);
        RegisterScreen(QStringLiteral("2"), QString::fromLatin1("TDemoOrders"), true);
        RegisterScreen(QStringLiteral("3"), QString::fromLatin1("TDemoReports"), true);
        RegisterScreen(QStringLiteral("4"), QString::fromLatin1("TDemoAudit"), true);
        // The strings arrive with the package (Plugins/DEMO/DEMO.<lang>).
        OnCreate = [this](TObject *) { Localize(); };
    }
};

QLN_REGISTER_CLASS(TDEMOApp)
QLN_REGISTER_CLASS(TDemoCustomers)
QLN_REGISTER_CLASS(TDemoOrders)
QLN_REGISTER_CLASS(TDemoReports)
QLN_REGISTER_CLASS(TDemoAudit)
