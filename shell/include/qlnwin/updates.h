#pragma once

// The two update checks the workspace start runs after login, each with a download window of
// its own, owned by the main window and freed afterwards. The main window supplies what only
// it can do through the hooks.

#include <QDate>

#include <functional>

class TComponent;

namespace shell {

struct UpdateCheckHooks
{
    // Before an update runs: hide the login screen, disable the main window, process messages.
    std::function<void()> beforeUpdate;
    // After the check, also when it failed: enable the main window again.
    std::function<void()> afterCheck;
    // The client build date the server reports, which becomes the program date.
    std::function<void(const QDate &)> setProgramDate;
};

// Always asks the server. When the client differs and updates are not disabled, asks "514"
// under "515"; Yes downloads and starts the setup program. Either answer raises EAbort, which
// ends the workspace start. SOAP errors propagate.
void runClientUpdateCheck(TComponent *owner, bool disableUpdates, const UpdateCheckHooks &hooks);

// Skipped when updates are disabled. Otherwise downloads every file the server lists that the
// user lacks, at once and without a question. SOAP errors of the check propagate; errors of
// the download are shown and end the download only.
void runPluginUpdateCheck(TComponent *owner, bool disableUpdates, const UpdateCheckHooks &hooks);

} // namespace shell
