/*
 * Lets tests run code that talks to the shell through its globals. FakeShell points MainForm and
 * MainLocalization at one FakeMainForm, whose calls list a test then reads directly or through
 * count. Tests steer the answers with strings and refuseAccessText, and step in through the two
 * callbacks. One FakeShell at a time: the first to be destroyed clears the globals for the other
 * as well.
 */
#pragma once

// A stand-in for the shell's main window: records every call in order, answers the string
// lookups from a table and can refuse screen access.

#include "qlnlib/qlnintf.h"

#include "qlntest/scopes.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>

class FakeMainForm : public IMainForm, public ILocalization
{
public:
    // An entry is the method name with its arguments after colons, such as "ShowHelp:topic:app".
    // SetPassword leaves the password out, and string lookups add no entry.
    QStringList calls;
    QHash<QString, QString> strings;
    QString refuseAccessText; // non-empty: CheckScreenAccess refuses with it
    int sessionCounter = 0;
    std::function<void()> onOpenSession;
    std::function<void()> onProgress;

    FakeMainForm() = default;
    virtual ~FakeMainForm() = default;

    void StartWorkspace() override { calls << "StartWorkspace"; }
    void OpenSession() override;
    void ShowHelp(const QString &Topic, const QString &AppId) override
    {
        calls << "ShowHelp:" + Topic + ":" + AppId;
    }
    TQLNApp *GetPluginApp(const QString &AppId) override
    {
        calls << "GetPluginApp:" + AppId;
        return nullptr;
    }
    void LoadScreens() override { calls << "LoadScreens"; }
    void SetStatus(const QString &Text) override { calls << "SetStatus:" + Text; }
    void SetProgress(int Done, int Total) override
    {
        calls << QStringLiteral("SetProgress:%1/%2").arg(Done).arg(Total);
        if (onProgress)
            onProgress();
    }
    int OpenScreen(const QString &AppId, const QString &ScrId, const QString &Caption) override
    {
        calls << "OpenScreen:" + AppId + ":" + ScrId + ":" + Caption;
        return 0;
    }
    void CheckScreenAccess(const QString &AppId, const QString &ScrId) override;
    void BeginWait() override { calls << "BeginWait"; }
    void EndWait() override { calls << "EndWait"; }
    void SetPassword(const QString &Password) override { calls << "SetPassword"; }
    void ReloadInterface() override { calls << "ReloadInterface"; }
    void LoadLogo() override { calls << "LoadLogo"; }

    QString GetLocString(const QString &Id) override { return strings.value(Id); }

    // Matches by prefix: "OpenS" would count both OpenSession and OpenScreen entries, so pass
    // enough of the name.
    int count(const QString &prefix) const
    {
        int n = 0;
        for (const QString &c : calls)
            n += c.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

// Installs a fake as MainForm/MainLocalization for one test and empties the globals after.
struct FakeShell
{
    FakeMainForm form;
    FakeShell()
    {
        // Also clears globals the fake does not set, such as a SessionId left by an earlier test.
        qln::resetGlobals();
        MainForm = &form;
        MainLocalization = &form;
    }
    // The body runs before form is destroyed, so the globals do not outlive the fake they point
    // to.
    ~FakeShell() { qln::resetGlobals(); }
};
