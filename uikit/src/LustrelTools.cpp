// The parent image copy that lets a control look transparent: the parent paints the part
// under the control into the control's canvas.

#include "LustrelKit/LustrelTools.h"

#include <qlnplatform/Controls.h>

#include <QPainter>
#include <QWidget>

namespace {

class PaintCopyMark
{
public:
    explicit PaintCopyMark(TControl *control) : m_control(control), m_saved(control->ControlState())
    {
        control->SetControlState(m_saved | csPaintCopy);
    }
    ~PaintCopyMark() { m_control->SetControlState(m_saved); }
    PaintCopyMark(const PaintCopyMark &) = delete;
    PaintCopyMark &operator=(const PaintCopyMark &) = delete;

private:
    TControl *m_control;
    TControlState m_saved;
};

class SavedDC
{
public:
    explicit SavedDC(TCanvas *dc) : m_dc(dc), m_level(dc->SaveDC()) {}
    ~SavedDC() { m_dc->RestoreDC(m_level); }
    SavedDC(const SavedDC &) = delete;
    SavedDC &operator=(const SavedDC &) = delete;

private:
    TCanvas *m_dc;
    int m_level;
};

// Shifts dc so the parent's client origin lies at origin, clips to the parent's client
// area and paints the part under the control.
void paintParent(TControl *control, TWinControl *parent, TCanvas *dc, const TPoint &origin,
                 const TPoint &controlPos, bool withBackground)
{
    PaintCopyMark mark(parent);
    SavedDC saved(dc);
    dc->SetViewportOrg(origin);
    const TRect client(0, 0, parent->ClientWidth(), parent->ClientHeight());
    dc->IntersectClipRect(client);
    TRect area;
    if (!IntersectRect(area, client, Bounds(controlPos.X, controlPos.Y, control->Width(), control->Height())))
        return;
    const QImage img = kit::renderParentArea(parent, area, withBackground);
    if (!img.isNull())
        dc->drawImage(area, img, TRect(0, 0, img.width(), img.height()));
}

} // namespace

void CopyParentImage(TControl *control, TCanvas *dc)
{
    if (!control || !dc || !control->Parent())
        return;
    TControl *anchor = control;
    TWinControl *parent = control->Parent();
    int extraX = 0, extraY = 0;
    if (qstrcmp(parent->ClassName(), "TLustrelContainer") == 0) {
        // the container is see-through: show what lies under it
        extraX = control->Left();
        extraY = control->Top();
        anchor = parent;
        parent = parent->Parent();
        if (!parent)
            return;
    }
    const TPoint pos(anchor->Left() + extraX, anchor->Top() + extraY);
    paintParent(control, parent, dc, TPoint(-pos.X, -pos.Y), pos, true);
}

void CopyParentImageX(TControl *control, TCanvas *dc)
{
    if (!control || !dc || !control->Parent())
        return;
    TWinControl *parent = control->Parent();
    TPoint origin(-control->Left(), -control->Top());
    const TPoint current = dc->ViewportOrg();
    if (current.X < 0 || current.Y < 0)
        origin = origin + current;
    paintParent(control, parent, dc, origin, TPoint(control->Left(), control->Top()), false);
}

namespace kit {

QImage renderParentArea(TControl *parent, const TRect &clientRect, bool withBackground)
{
    if (!parent || clientRect.IsEmpty())
        return QImage();
    const QRect contents = parent->contentsRect();
    const QRect src = QRect(contents.x() + clientRect.Left, contents.y() + clientRect.Top, clientRect.Width(),
                            clientRect.Height())
                          .intersected(contents);
    if (src.isEmpty())
        return QImage();
    QImage img(src.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // the parent alone: its children paint themselves over this afterwards
    parent->render(&img, QPoint(0, 0), QRegion(src),
                   withBackground ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
    return img;
}

} // namespace kit
