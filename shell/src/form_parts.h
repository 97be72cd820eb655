#pragma once

// Building designed windows in code: every part named as on the design, owned by the form
// and placed on its parent at design coordinates.

#include "qlnplatform/Controls.h"
#include "qlnplatform/Graphics.h"

#include <QIcon>
#include <QString>

namespace shell {

template <class T>
T *place(TComponent *owner, TWinControl *parent, const char *name, int left, int top, int width,
         int height, const QString &caption = QString())
{
    T *control = new T(owner);
    control->SetName(QString::fromLatin1(name));
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    if (!caption.isNull())
        control->SetCaption(caption);
    return control;
}

// The dialog font of the design.
void useDialogFont(TControl *form);

// A picture of a fixed icon (the system's information icon, the host icon).
class TIconImage : public TGraphicControl
{
    Q_OBJECT
    QLN_CLASS(TIconImage, TGraphicControl)

    explicit TIconImage(TComponent *AOwner) : TGraphicControl(AOwner) {}
    ~TIconImage() override;

    void SetIcon(const QIcon &icon)
    {
        m_icon = icon;
        Invalidate();
    }
    const QIcon &Icon() const { return m_icon; }

protected:
    void Paint() override;

private:
    QIcon m_icon;
};

// The information icon of the desktop (IDI_ASTERISK).
QIcon informationIcon();
// The small picture of a host record.
QIcon hostIcon();

} // namespace shell
