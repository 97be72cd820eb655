#include "qlnwin/version.h"

#include "LustrelKit/bButtons.h"
#include "LustrelKit/bForm.h"
#include "LustrelKit/bLabel.h"
#include "qlnplatform/Forms.h"

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    QApplication::setApplicationVersion(QString::fromLatin1(shell::programVersion()));
    app.SetTitle(QStringLiteral("Quillon"));

    // Until the shell's main window exists: one skinned form; closing it ends the program.
    TLustrelForm *form = app.CreateForm<TLustrelForm>();
    form->SetName(QStringLiteral("MainForm"));
    form->SetCaption(QStringLiteral("Quillon"));
    form->SetPosition(poScreenCenter);
    form->SetClientWidth(320);
    form->SetClientHeight(120);

    auto *label = new TEllipsedLabel(form);
    label->SetParent(form);
    label->SetAutoSize(false);
    label->SetBounds(16, 24, 288, 20);
    label->SetCaption(QStringLiteral("Quillon client %1").arg(QApplication::applicationVersion()));

    auto *btnClose = new TLustrelButton(form);
    btnClose->SetParent(form);
    btnClose->SetKind(bkClose);
    btnClose->SetBounds(229, 83, 75, 25);

    app.Run();
    return 0;
}
