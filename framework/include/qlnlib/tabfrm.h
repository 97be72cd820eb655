#pragma once

// TTabForm: a plain window that frees itself when it is closed.

#include "qlnlib/qlnlib_export.h"

#include "LustrelKit/bForm.h"

#include "qlnplatform/Forms.h"

class QLNLIB_EXPORT TTabForm : public TLustrelForm
{
    Q_OBJECT
    QLN_CLASS(TTabForm, TLustrelForm)

    explicit TTabForm(TComponent *AOwner);
    ~TTabForm() override;

    void FormClose(TObject *Sender, TCloseAction &Action);
};
