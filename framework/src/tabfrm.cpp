/*
 * A 696 by 480 form whose OnClose handler answers caFree, so closing it also destroys it.
 */
#include "qlnlib/tabfrm.h"

TTabForm::TTabForm(TComponent *AOwner) : TLustrelForm(AOwner)
{
    SetClientWidth(696);
    SetClientHeight(480);
    OnClose = [this](TObject *Sender, TCloseAction &Action) { FormClose(Sender, Action); };
}

TTabForm::~TTabForm() = default;

void TTabForm::FormClose(TObject *Sender, TCloseAction &Action)
{
    Action = caFree;
}
