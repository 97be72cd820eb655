#pragma once

// The notice shown when the main window is closed into the notification area, until the
// user ticks "do not show again" ("ShowMinimizeToTray" in the user's DSA key).

#include "LustrelKit/bButtons.h"
#include "LustrelKit/bForm.h"
#include "LustrelKit/bLabel.h"
#include "LustrelKit/bSpecialButtons.h"

namespace shell {
class TIconImage;
}

class TMinDlg : public TLustrelForm
{
    Q_OBJECT
    QLN_CLASS(TMinDlg, TLustrelForm)

    explicit TMinDlg(TComponent *AOwner);
    ~TMinDlg() override;

    shell::TIconImage *qIcon;
    TLabel *lblText;
    TLustrelCheckBox *cbDSA;
    TLustrelButton *OKBtn;
};

void ShowMinimizeNotice();
