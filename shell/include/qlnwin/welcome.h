#pragma once

// The welcome window of a first start without host records: sign up, set up a login, or
// read the general help.

#include "LustrelKit/bButtons.h"
#include "LustrelKit/bForm.h"
#include "LustrelKit/bGroupBox.h"
#include "LustrelKit/bLabel.h"

class TffWelcome : public TLustrelForm
{
    Q_OBJECT
    QLN_CLASS(TffWelcome, TLustrelForm)

    explicit TffWelcome(TComponent *AOwner);
    ~TffWelcome() override;

    TLustrelGroupBox *gbSign;
    TLustrelGroupBox *gbSetup;
    TLustrelGroupBox *gbLearn;
    TLabel *lbSign;
    TLabel *lbSetup;
    TLabel *lbLearn;
    TLustrelButton *btnSign;
    TLustrelButton *btnSetup;
    TLustrelButton *btnLearn;

    void btnSignClick(TObject *Sender);
    void btnLearnClick(TObject *Sender);
};

// Shows the window modally and answers its modal result.
int ShowWelcome();
