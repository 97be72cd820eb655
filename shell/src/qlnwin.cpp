#include "qlnwin/version.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    QApplication::setApplicationVersion(QString::fromLatin1(shell::programVersion()));

    QWidget form;
    form.setWindowTitle(QStringLiteral("Quillon"));
    auto *layout = new QVBoxLayout(&form);
    layout->addWidget(new QLabel(QStringLiteral("Quillon client %1").arg(QApplication::applicationVersion())));
    form.resize(320, 120);
    form.show();
    return app.exec();
}
