#include "qlnlib/qlnintf.h"

IMainForm *MainForm = nullptr;
ILocalization *MainLocalization = nullptr;
ICurrencyList *CurrencyList = nullptr;
IFileUploader *FileUploader = nullptr;

QString QLN_Path;
QString ServiceParams;
QString SessionId;
QString _CurrentUser;
QString CurrentUser;
QString CurrentPass;
QString CurrentLang;
QString CurrentDB;
QString UserName;
QString UserCompany;
QString LogoPath;

namespace qln {

void resetGlobals()
{
    MainForm = nullptr;
    MainLocalization = nullptr;
    CurrencyList = nullptr;
    FileUploader = nullptr;
    for (QString *s : {&QLN_Path, &ServiceParams, &SessionId, &_CurrentUser, &CurrentUser,
                       &CurrentPass, &CurrentLang, &CurrentDB, &UserName, &UserCompany, &LogoPath})
        s->clear();
}

namespace {
// Runs when the library is unloaded: nobody may keep calling a shell that is gone.
struct GlobalsReleaser
{
    ~GlobalsReleaser() { resetGlobals(); }
} globalsReleaser;
} // namespace

} // namespace qln
