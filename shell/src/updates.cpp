/*
 * Runs the update checks for the client and for its plug-ins, each on a TPluginDownload window
 * that is made and freed here. Neither check starts once the application is terminating. After
 * that test a scope guard calls the afterCheck hook on each way out, exceptions included. The
 * client check asks the user before it updates, while the plug-in check goes straight on to the
 * update.
 */
#include "qlnwin/updates.h"

#include "plugin_strings.h"
#include "qlnwin/pdForm.h"

#include "qlnlib/qlndlg.h"
#include "qlnlib/qlnintf.h"

#include "qlnplatform/Forms.h"
#include "qlnplatform/SysUtils.h"

#include <memory>

namespace shell {

namespace {

struct FreeForm
{
    void operator()(TPluginDownload *form) const { form->Free(); }
};
using WindowPtr = std::unique_ptr<TPluginDownload, FreeForm>;

bool terminating()
{
    return Application && Application->Terminated();
}

// afterCheck runs however the check ends.
struct AfterCheck
{
    const UpdateCheckHooks &hooks;
    ~AfterCheck()
    {
        if (hooks.afterCheck)
            hooks.afterCheck();
    }
};

} // namespace

void runClientUpdateCheck(TComponent *owner, bool disableUpdates, const UpdateCheckHooks &hooks)
{
    if (terminating())
        return;
    // Declared before the window and so destroyed after it: the form is already freed when
    // afterCheck runs.
    AfterCheck after{hooks};
    WindowPtr window(new TPluginDownload(owner));
    const bool needed = window->CheckClient();
    // The date is reported even when no update is needed or updates are disabled, which is why
    // this stands before the return below.
    if (window->BuildDate.day != 0 && hooks.setProgramDate) {
        const QDate date(window->BuildDate.year, window->BuildDate.month, window->BuildDate.day);
        if (date.isValid())
            hooks.setProgramDate(date);
    }
    if (!needed || disableUpdates)
        return;
    if (hooks.beforeUpdate)
        hooks.beforeUpdate();
    QString question = shell::locString("514");
    try {
        question = Format(question, QLN_Path);
    } catch (const EConvertError &) {
        // A table text without its %s still asks.
    }
    if (qlnMessageBox(0, question, shell::locString("515"), mtConfirmation, MB_YESNO) == IDYES)
        window->RunClientUpdate();
    // Reached after Yes and No alike. As in the VCL, Abort raises a silent exception, so the
    // caller's start-up stops as well.
    Abort();
}

void runPluginUpdateCheck(TComponent *owner, bool disableUpdates, const UpdateCheckHooks &hooks)
{
    // With updates disabled this returns before the guard exists, so afterCheck is not called; the
    // client check does call it in that case.
    if (terminating() || disableUpdates)
        return;
    AfterCheck after{hooks};
    WindowPtr window(new TPluginDownload(owner));
    window->SetCaption(shell::locString("517"));
    if (!window->CheckPlugins())
        return;
    if (hooks.beforeUpdate)
        hooks.beforeUpdate();
    window->RunPluginUpdate();
}

} // namespace shell
