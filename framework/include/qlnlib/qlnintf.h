#pragma once

// What the shell and the plug-ins meet through without knowing each other's classes: the
// shell's services (IMainForm), string lookup by id (ILocalization) and the process-wide
// connection globals. The globals are owned by qlnlib and emptied when it unloads.

#include "qlnlib/qlnlib_export.h"

#include <QString>

class TQLNApp;

// Interfaces are abstract classes whose virtual table holds the operations in the declared
// order; plug-ins built apart call them by slot, so never reorder, insert or add a virtual
// destructor in front. Nobody deletes through an interface pointer.
class ILocalization
{
public:
    virtual QString GetLocString(const QString &Id) = 0;

protected:
    ~ILocalization() = default;
};

class IMainForm
{
public:
    virtual void StartWorkspace() = 0;
    virtual void OpenSession() = 0;
    virtual void ShowHelp(const QString &Topic, const QString &AppId) = 0;
    virtual TQLNApp *GetPluginApp(const QString &AppId) = 0;
    virtual void LoadScreens() = 0;
    virtual void SetStatus(const QString &Text) = 0;
    virtual void SetProgress(int Done, int Total) = 0;
    virtual int OpenScreen(const QString &AppId, const QString &ScrId, const QString &Caption) = 0;
    virtual void CheckScreenAccess(const QString &AppId, const QString &ScrId) = 0;
    virtual void BeginWait() = 0;
    virtual void EndWait() = 0;
    virtual void SetPassword(const QString &Password) = 0;
    virtual void ReloadInterface() = 0;
    virtual void LoadLogo() = 0;

protected:
    ~IMainForm() = default;
};

// Declared for plug-ins that know them; nothing in the client implements or calls them.
class ICurrencyList
{
protected:
    ~ICurrencyList() = default;
};

class IFileUploader
{
protected:
    ~IFileUploader() = default;
};

// Written on the main thread by the shell, read elsewhere on the main thread only; a worker
// receives copies.
extern QLNLIB_EXPORT IMainForm *MainForm;
extern QLNLIB_EXPORT ILocalization *MainLocalization;
extern QLNLIB_EXPORT ICurrencyList *CurrencyList;
extern QLNLIB_EXPORT IFileUploader *FileUploader;

extern QLNLIB_EXPORT QString QLN_Path;      // base URL of the server installation, ends with "/"
extern QLNLIB_EXPORT QString ServiceParams; // query text of the host address (after "?")
extern QLNLIB_EXPORT QString SessionId;
extern QLNLIB_EXPORT QString _CurrentUser;  // login name in upper case
extern QLNLIB_EXPORT QString CurrentUser;   // Base64 of _CurrentUser
extern QLNLIB_EXPORT QString CurrentPass;   // Base64 of the upper-case hex MD5 of the password
extern QLNLIB_EXPORT QString CurrentLang;   // "eng" until the server sends the user's language
extern QLNLIB_EXPORT QString CurrentDB;
extern QLNLIB_EXPORT QString UserName;
extern QLNLIB_EXPORT QString UserCompany;
extern QLNLIB_EXPORT QString LogoPath;

namespace qln {
// Drops the interface references and empties the strings: what unloading the library does.
QLNLIB_EXPORT void resetGlobals();
} // namespace qln
