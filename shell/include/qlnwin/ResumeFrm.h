#pragma once

// TResumeForm: asked when the user cancels a plug-in update: go on (modal result 2) or stop
// (modal result 1). Its Close item is disabled, so one of the two buttons must answer.

#include "LustrelKit/bForm.h"

class TLabel;
class TLustrelButton;

class TResumeForm : public TLustrelForm
{
    Q_OBJECT
    QLN_CLASS(TResumeForm, TLustrelForm)

    explicit TResumeForm(TComponent *AOwner);
    ~TResumeForm() override;

    TLabel *Label1 = nullptr;
    TLustrelButton *Button1 = nullptr; // "523", go on
    TLustrelButton *Button2 = nullptr; // "524", stop

protected:
    void closeEvent(QCloseEvent *e) override;
};
