// Where the main window meets the plug-in work: the catalogue it owns and the two update
// checks of StartWorkspace.

#include "qlnwin/login_scr.h"
#include "qlnwin/main.h"
#include "qlnwin/plugins.h"
#include "qlnwin/updates.h"

namespace {

shell::UpdateCheckHooks updateHooks(TffMain *main)
{
    shell::UpdateCheckHooks hooks;
    hooks.beforeUpdate = [main] {
        if (LoginScreen)
            LoginScreen->Hide();
        main->SetEnabled(false);
        Application->ProcessMessages();
    };
    hooks.afterCheck = [main] { main->SetEnabled(true); };
    hooks.setProgramDate = [main](const QDate &date) { main->SetProgramDate(QDateTime(date, QTime())); };
    return hooks;
}

} // namespace

void TffMain::CreatePlugins()
{
    if (!m_plugins)
        m_plugins = new TPluginList();
}

void TffMain::ScanPlugins()
{
    if (m_plugins)
        m_plugins->ScanPlugins();
}

void TffMain::FreePlugins()
{
    // Unloads the packages, last loaded first.
    delete m_plugins;
    m_plugins = nullptr;
}

TQLNApp *TffMain::GetPluginApp(const QString &AppId)
{
    return m_plugins ? m_plugins->FindPluginApp(AppId) : nullptr;
}

void TffMain::CheckClientUpdate()
{
    shell::runClientUpdateCheck(this, m_disableUpdates, updateHooks(this));
}

void TffMain::CheckPluginUpdate()
{
    shell::runPluginUpdateCheck(this, m_disableUpdates, updateHooks(this));
}
