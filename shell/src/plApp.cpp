#include "qlnwin/plApp.h"

#include "qlnwin/pl_webservice.h"

TPluginApp::TPluginApp(TComponent *AOwner) : TQLNApp(AOwner)
{
    SetName(QStringLiteral("PluginApp"));
    SetWebScript(QStringLiteral("pl_webservice.php"));
    RegisterPluginsServerTypes();
}

TPluginApp::~TPluginApp() = default;

QLN_REGISTER_CLASS(TPluginApp)
