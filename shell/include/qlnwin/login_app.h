#pragma once

// TLoginApp: the shell's own application module. Its SOAP client talks to the login service;
// it keeps the host records, registers the login screen, loads the shell's string table and
// performs the login, which sets the connection globals of the logged-in user.

#include "qlnlib/QLNConnection.h"
#include "qlnlib/qln_app.h"

#include "qlnplatform/Classes.h"

#include <QString>

#include <memory>
#include <vector>

// One server installation the user can log in to.
class THostInfo : public TObject
{
public:
    static const char *StaticClassName() { return "THostInfo"; }
    const char *ClassName() const override { return "THostInfo"; }

    QString HostName;
    QString URL;     // as typed: host, optional path, scheme and "login.php?DB_KEY=" tail
    QString KeyPath; // the record's registry key, which identifies it
};

// The host records in registry order, each under its HostName; the list owns them.
class THostList
{
public:
    int Count() const { return int(m_items.size()); }
    QString Strings(int index) const { return m_items[size_t(index)].first; }
    THostInfo *Objects(int index) const { return m_items[size_t(index)].second.get(); }
    void AddObject(const QString &name, std::unique_ptr<THostInfo> host);
    void Clear() { m_items.clear(); }

private:
    std::vector<std::pair<QString, std::unique_ptr<THostInfo>>> m_items;
};

class TLoginApp : public TQLNApp
{
    QLN_CLASS(TLoginApp, TQLNApp)

    explicit TLoginApp(TComponent *AOwner);
    ~TLoginApp() override;

    TQLNConnection *LocalConnection = nullptr;   // "authorize.php": the authorisation
    TQLNConnection *RemoteConnection2 = nullptr; // "login.php": a login address
    THostList *Hosts() const { return m_hosts.get(); }

    void QLNAppCreate(TObject *Sender);
    void QLNAppDestroy(TObject *Sender);
    // Empties the table, then reads the shell's language file of CurrentLang.
    void Localize() override;
    // Logs in with a full login address; raises with a message on every failure.
    bool Login(const QString &URL, const QString &User, const QString &Password);
    // ServiceParams and QLN_Path from a login address.
    void SetServerAddress(const QString &URL);
    void LocalConnectionConnect(TObject *Sender, const QString &aURL);
    void RemoteConnection2Connect(TObject *Sender, const QString &aURL);

    // Loads every stored record (the default one when none is stored); never answers 0.
    int LoadHosts();
    void ClearHosts();

private:
    std::unique_ptr<THostList> m_hosts;
};

// The login module, created and freed by the main window.
extern TLoginApp *LoginApp;

namespace shell {
// The hosts key under HKEY_LOCAL_MACHINE.
inline constexpr char16_t kHostsKey[] = u"Software\\Quillon\\QLN Windows Client\\Hosts";
inline constexpr char16_t kClientKey[] = u"Software\\Quillon\\QLN Windows Client\\";
// "Can't connect to QLN Server at <url>".
QString cantConnectMessage(const QString &url);
} // namespace shell
