#include "qlnwin/version.h"

#include "qlnplatform/Forms.h"

#include <QLabel>
#include <QVBoxLayout>

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    QApplication::setApplicationVersion(QString::fromLatin1(shell::programVersion()));
    app.SetTitle(QStringLiteral("Quillon"));

    // Until the shell's main window exists: one form; closing it ends the program.
    TForm *form = app.CreateForm<TForm>();
    form->SetName(QStringLiteral("MainForm"));
    form->SetCaption(QStringLiteral("Quillon"));
    form->SetPosition(poScreenCenter);
    form->SetClientWidth(320);
    form->SetClientHeight(120);
    auto *layout = new QVBoxLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("Quillon client %1").arg(QApplication::applicationVersion())));

    app.Run();
    return 0;
}
