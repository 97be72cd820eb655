/*
 * Builds a small fixed dialog in code: one wrapped message and two buttons, each carrying its own
 * modal result. The frame's close button is removed and close events are refused, so a caller can
 * expect an answer from one of the two buttons.
 */
#include "qlnwin/ResumeFrm.h"

#include "plugin_strings.h"

#include "LustrelKit/bButtons.h"
#include "LustrelKit/bLabel.h"

#include <QCloseEvent>

TResumeForm::TResumeForm(TComponent *AOwner) : TLustrelForm(AOwner)
{
    SetName(QStringLiteral("ResumeForm"));
    SetPosition(poOwnerFormCenter);
    SetBorderStyle(bsDialog);
    Font()->SetName(QStringLiteral("MS Sans Serif"));
    Font()->SetSize(8);
    SetClientWidth(330);
    SetClientHeight(92);
    SetCaption(shell::locString("512"));

    Label1 = new TLabel(this);
    Label1->SetName(QStringLiteral("Label1"));
    Label1->SetParent(this);
    Label1->SetAutoSize(false);
    Label1->SetWordWrap(true);
    Label1->SetBounds(12, 12, 306, 40);
    Label1->SetCaption(shell::locString("522"));

    Button1 = new TLustrelButton(this);
    Button1->SetName(QStringLiteral("Button1"));
    Button1->SetParent(this);
    Button1->SetBounds(132, 58, 90, 25);
    Button1->SetCaption(shell::locString("523"));
    // Callers tell the answers apart by number: 2 from this default button, 1 from Button2.
    // Swapping the literals would invert the user's choice.
    Button1->SetModalResult(2);
    Button1->SetDefault(true);
    Button1->SetTabOrder(0);

    Button2 = new TLustrelButton(this);
    Button2->SetName(QStringLiteral("Button2"));
    Button2->SetParent(this);
    Button2->SetBounds(228, 58, 90, 25);
    Button2->SetCaption(shell::locString("524"));
    Button2->SetModalResult(1);
    Button2->SetTabOrder(1);

    // The Close item is disabled: no close button in the frame.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
}

TResumeForm::~TResumeForm() = default;

// Removing the frame button is not enough by itself, because Alt+F4 also reaches Qt as a close
// event.
void TResumeForm::closeEvent(QCloseEvent *e)
{
    // The Close item is disabled: only the two buttons answer.
    e->ignore();
}
