#pragma once

// TffHostSettings: the name and address of one host record, empty for a new one. OK refuses
// empty fields with red labels.

#include "qlnlib/modForm.h"

#include "LustrelKit/bButtons.h"
#include "LustrelKit/bContainer.h"
#include "LustrelKit/bEdit.h"
#include "LustrelKit/bLabel.h"

class TffHostSettings : public TModFrm
{
    Q_OBJECT
    QLN_CLASS(TffHostSettings, TModFrm)

    explicit TffHostSettings(TComponent *AOwner);
    ~TffHostSettings() override;

    TLabel *lbHeader;
    TLabel *lbName;
    TLustrelEdit *edName;
    TLabel *lbURL;
    TLustrelEdit *edURL;
    TLustrelContainer *pnlAdvanced; // address example and hosting note; not shown
    TLabel *lbExample;
    TLabel *lbNote;
    TLustrelButton *btnBasic;
    TLustrelButton *btnAdvanced;
    TLustrelButton *btnOK;
    TLustrelButton *btnCancel;
    TLustrelButton *btnHelp;

    void btnOKClick(TObject *Sender);
    void btnCancelClick(TObject *Sender);
    void btnHelpClick(TObject *Sender);
    void btnAdvancedClick(TObject *Sender);

    // Shows the window modally; true when it closed with OK.
    bool RunModal();
};
