/*
 * Supplies the font, the icon control and the standard icons that the windows built in code share.
 */
#include "form_parts.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace shell {

void useDialogFont(TControl *form)
{
    form->Font()->SetName(QStringLiteral("MS Shell Dlg 2"));
    form->Font()->SetSize(8);
}

TIconImage::~TIconImage() = default;

// Without an icon nothing is drawn; an icon smaller than the control sits in its middle.
void TIconImage::Paint()
{
    if (m_icon.isNull())
        return;
    QPainter *p = Canvas()->Handle();
    const QRect r(0, 0, Width(), Height());
    m_icon.paint(p, r, Qt::AlignCenter);
}

// Needs the QApplication to exist, as hostIcon does.
QIcon informationIcon()
{
    return QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
}

QIcon hostIcon()
{
    return QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon);
}

} // namespace shell
