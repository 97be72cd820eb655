/*
 * Scripts the fake shell's session opening and access check, each logged before it acts.
 */
#include "fake_mainform.h"

#include "qlnplatform/SysUtils.h"

void FakeMainForm::OpenSession()
{
    calls << "OpenSession";
    // Set before the callback runs, which sees S1, then S2.
    SessionId = QStringLiteral("S%1").arg(++sessionCounter);
    if (onOpenSession)
        onOpenSession();
}

void FakeMainForm::CheckScreenAccess(const QString &AppId, const QString &ScrId)
{
    calls << "CheckScreenAccess:" + AppId + ":" + ScrId;
    if (!refuseAccessText.isEmpty())
        throw Exception(refuseAccessText);
}
