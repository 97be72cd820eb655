#pragma once

// Helpers of the shell tests: bounded waits, answering the modal windows the shell opens
// (found as they come up, acted on by a handler), recording the message boxes, and the
// shell's state made fresh for every case.

#include "qlntest/scopes.h"
#include "qlntest/wait.h"

#include "qlnlib/qlndlg.h"
#include "qlnlib/qlnintf.h"

#include "qlnplatform/Forms.h"
#include "qlnplatform/Registry.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <ostream>

namespace shelltest {

using qlntest::waitFor;

// Every qlnMessageBox call, answered with `answer` (IDYES, IDNO, IDOK ...).
struct MessageBoxes
{
    QList<qln::MessageDlgRequest> requests;
    int answer = IDOK;
    qln::MessageDlgFunc previous;
    MessageBoxes()
    {
        previous = qln::setMessageDlgFunc([this](const qln::MessageDlgRequest &r) {
            requests << r;
            return answer == IDYES ? mrYes : answer == IDNO ? mrNo : answer == IDCANCEL ? mrCancel : mrOk;
        });
    }
    ~MessageBoxes() { qln::setMessageDlgFunc(previous); }
    QStringList messages() const
    {
        QStringList m;
        for (const auto &r : requests)
            m << r.message;
        return m;
    }
};

// The text of a form's labels, joined: what a message dialog says.
QString formText(TCustomForm *form);

// Acts on every modal form as it comes up, in the order they come: the handler gets the form
// and its running number; it sets a modal result (or clicks) to answer it. Forms the handler
// leaves alone are answered with OK after a bounded wait, so that no test hangs.
class ModalDriver : public QObject
{
public:
    using Handler = std::function<void(TCustomForm *form, int index)>;
    explicit ModalDriver(Handler handler);
    ~ModalDriver() override;

    QStringList seen;      // class names, in order
    QStringList texts;     // formText of each
    int count() const { return int(seen.size()); }

private:
    void poll();
    Handler m_handler;
    QTimer m_timer;
    QSet<TCustomForm *> m_handled;
    QPointer<TCustomForm> m_pending;
    int m_pendingTicks = 0;
};

// The main window's services for tests of the login module alone: records the status texts
// and forms the password as the main window does.
class FakeMain : public IMainForm, public ILocalization
{
public:
    QStringList statuses;
    int startedWorkspaces = 0;
    FakeMain();
    virtual ~FakeMain();
    void StartWorkspace() override { ++startedWorkspaces; }
    void OpenSession() override {}
    void ShowHelp(const QString &, const QString &) override {}
    TQLNApp *GetPluginApp(const QString &) override { return nullptr; }
    void LoadScreens() override {}
    void SetStatus(const QString &Text) override { statuses << Text; }
    void SetProgress(int, int) override {}
    int OpenScreen(const QString &, const QString &, const QString &) override { return 0; }
    void CheckScreenAccess(const QString &, const QString &) override {}
    void BeginWait() override {}
    void EndWait() override {}
    void SetPassword(const QString &Password) override;
    void ReloadInterface() override {}
    void LoadLogo() override {}
    QString GetLocString(const QString &) override { return QString(); }
};

// Fresh shell state: an empty settings folder (HKCU and HKLM), the globals reset, the
// terminated flag cleared. Restores the environment afterwards.
class ShellState
{
public:
    ShellState();
    ~ShellState();
    QString registryDir() const { return m_dir; }

private:
    QString m_dir;
    QByteArray m_oldDir;
};

// Writes typed values into a key of a hive.
void writeString(HKEY root, const QString &key, const QString &name, const QString &value);
void writeInteger(HKEY root, const QString &key, const QString &name, int value);
QString readString(HKEY root, const QString &key, const QString &name, bool *exists = nullptr);

} // namespace shelltest
