#pragma once

// The administrator welcome: shown after an administrator logs in, until its check box
// ("SkipAdminWelcome", machine-wide) is ticked once.

#include "LustrelKit/bButtons.h"
#include "LustrelKit/bForm.h"
#include "LustrelKit/bLabel.h"
#include "LustrelKit/bSpecialButtons.h"

class ILocalization;

class TffAdminWelcome : public TLustrelForm
{
    Q_OBJECT
    QLN_CLASS(TffAdminWelcome, TLustrelForm)

    explicit TffAdminWelcome(TComponent *AOwner);
    ~TffAdminWelcome() override;

    TLabel *lb215;
    TLabel *lb216;
    TLabel *lb217;
    TLabel *lb218;
    TLustrelCheckBox *cb803;
    TLustrelButton *btnClose;
};

// Texts from loc; shows the window unless the user turned it off, then stores the choice.
void ShowAdminWelcome(TffAdminWelcome *window, ILocalization *loc);
