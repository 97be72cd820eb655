#pragma once

// TPluginApp: the shell's module for the plug-in service (pl_webservice.php). Each plug-in
// download window makes one and calls the service through its SOAP client.

#include "qlnlib/qln_app.h"

class TPluginApp : public TQLNApp
{
    QLN_CLASS(TPluginApp, TQLNApp)

    explicit TPluginApp(TComponent *AOwner);
    ~TPluginApp() override;
};
