/*
 * Modal question whether a downloaded file should be opened or saved. The constructor builds the
 * controls, and InitInfo must run before the window is shown, because it supplies the translated
 * texts and the file name. Open and Save both end with mrOk and differ only in m_saveChosen, while
 * Cancel ends with mrCancel. A caller therefore checks the modal result first and the choice
 * second.
 */
#include "qlnlib/confirmdownload.h"

#include "transfer_common.h"

#include "LustrelKit/bButtons.h"
#include "LustrelKit/bDialogs.h"
#include "LustrelKit/bDivider.h"
#include "LustrelKit/bLabel.h"

#include "qlnplatform/Forms.h"

using namespace qln::transfer;

TffConfirmDownload::TffConfirmDownload(TComponent *AOwner) : TModForm2(AOwner)
{
    SetName(QStringLiteral("ffConfirmDownload"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(342);
    SetClientHeight(114);

    Image1 = new kit::MessagePicture(this);
    Image1->SetName(QStringLiteral("Image1"));
    Image1->SetParent(this);
    Image1->SetBounds(16, 16, 32, 32);

    lbInfo = new TLabel(this);
    lbInfo->SetName(QStringLiteral("lbInfo"));
    lbInfo->SetParent(this);
    lbInfo->SetAutoSize(false);
    lbInfo->SetBounds(56, 16, 265, 41);
    lbInfo->SetWordWrap(true);
    // Stands only until InitInfo replaces the whole caption.
    lbInfo->SetCaption(QStringLiteral("Открыть файл %s или сохранить его на компутере?"));

    DottedDivider1 = new TDottedDivider(this);
    DottedDivider1->SetName(QStringLiteral("DottedDivider1"));
    DottedDivider1->SetParent(this);
    DottedDivider1->SetBounds(16, 66, 305, DottedDivider1->Height());

    // Gives the three buttons one size and row. At 75 wide, left edges of 88, 168 and 248 leave
    // gaps of 5. Their captions come from InitInfo.
    auto button = [this](const QString &name, int left) {
        auto *b = new TLustrelButton(this);
        b->SetName(name);
        b->SetParent(this);
        b->SetBounds(left, 78, 75, 25);
        b->SetCursor(crHandPoint);
        return b;
    };
    btnSave = button(QStringLiteral("btnSave"), 168);
    btnOpen = button(QStringLiteral("btnOpen"), 88);
    btnCancel = button(QStringLiteral("btnCancel"), 248);
    // Save comes first, so it has the focus when the window opens.
    btnSave->SetTabOrder(0);
    btnOpen->SetTabOrder(1);
    btnCancel->SetTabOrder(2);
    // Escape presses this button, and its modal result closes the window without a click handler.
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(mrCancel);
    btnOpen->OnClick = [this](TObject *Sender) { btnOpenClick(Sender); };
    btnSave->OnClick = [this](TObject *Sender) { btnSaveClick(Sender); };
    SetActiveControl(btnSave);

    OnCreate = [this](TObject *Sender) { FormCreate(Sender); };
}

TffConfirmDownload::~TffConfirmDownload() = default;

void TffConfirmDownload::FormCreate(TObject *)
{
    Image1->SetPicture(kit::msgDlgTypeIcon(mtConfirmation));
}

void TffConfirmDownload::InitInfo(const QString &FileName)
{
    // Texts 600 and 609 take the file name as their argument; the button texts take none.
    SetCaption(formatText(loc(QStringLiteral("600")), {FileName}));
    btnOpen->SetCaption(loc(QStringLiteral("608")));
    btnSave->SetCaption(loc(QStringLiteral("19")));
    btnCancel->SetCaption(loc(QStringLiteral("20")));
    lbInfo->SetCaption(formatText(loc(QStringLiteral("609")), {FileName}));
}

void TffConfirmDownload::btnOpenClick(TObject *)
{
    // Written on both paths, so no earlier choice is left over.
    m_saveChosen = false;
    SetModalResult(mrOk);
}

void TffConfirmDownload::btnSaveClick(TObject *)
{
    m_saveChosen = true;
    SetModalResult(mrOk);
}
