#pragma once

// The About window: program version and date, the description from the string table, the
// vendor's site and support address.

#include "LustrelKit/bButtons.h"
#include "LustrelKit/bForm.h"
#include "LustrelKit/bLabel.h"
#include "LustrelKit/bWebLink.h"

#include <QDateTime>

class TffAboutBox : public TLustrelForm
{
    Q_OBJECT
    QLN_CLASS(TffAboutBox, TLustrelForm)

    explicit TffAboutBox(TComponent *AOwner);
    ~TffAboutBox() override;

    TLabel *lbProduct;
    TLabel *lbClient;
    TLabel *lbVersion;
    TLabel *lbBuild;
    TLabel *lbBuildDate;
    TLabel *Label1;
    TLustrelWebLink *lnkSite;
    TLustrelWebLink *lnkSupport;
    TLustrelButton *btnClose;

    void FormShow(TObject *Sender);

    // The date shown; the main window's program date unless set.
    QDateTime ProgramDate;
};
