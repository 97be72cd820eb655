/*
 * A panel that shifts its windowed children as one group against an edge of its client area. The
 * alignment setters, the inherited layout, loading and resizing lead to ArrangeControls, which
 * works out one shift for the whole group and applies it to each child, so the gaps between them
 * stay as they were. It moves nothing unless m_autoAlign is set.
 */
#include "LustrelKit/bContainer.h"

#include <algorithm>

TLustrelContainer::TLustrelContainer(TComponent *AOwner) : TCustomControl(AOwner)
{
    SetControlStyle(ControlStyle() | csAcceptsControls);
    SetBounds(Left(), Top(), 185, 41);
    SetParentColor(true);
    // Inside a constructor the call resolves to this class's version, even for a derived control.
    updateBackground();
}

TLustrelContainer::~TLustrelContainer() = default;

void TLustrelContainer::updateBackground()
{
    // Transparent: the parent's pixels show through, nothing is filled.
    if (m_transparent)
        setAutoFillBackground(false);
    else
        TCustomControl::updateBackground();
}

void TLustrelContainer::SetAutoAlign(bool value)
{
    m_autoAlign = value;
    ArrangeControls();
}

void TLustrelContainer::SetHorizontalAlign(THAlignDirection value)
{
    m_hAlign = value;
    ArrangeControls();
}

void TLustrelContainer::SetVerticalAlign(TVAlignDirection value)
{
    m_vAlign = value;
    ArrangeControls();
}

void TLustrelContainer::SetHorizontalOffset(int value)
{
    m_hOffset = value;
    ArrangeControls();
}

void TLustrelContainer::SetVerticalOffset(int value)
{
    m_vOffset = value;
    ArrangeControls();
}

void TLustrelContainer::SetTransparent(bool value)
{
    if (m_transparent == value)
        return;
    m_transparent = value;
    updateBackground();
    ArrangeControls();
    Invalidate();
}

void TLustrelContainer::ArrangeControls()
{
    // m_arranging stops recursion: SetBounds on a child can come back here through AlignControls.
    if (!m_autoAlign || m_arranging || ControlCount() == 0 ||
        (ComponentState() & (csLoading | csReading)))
        return;
    // Windowed children in tab order; graphic controls (labels) stay where they are.
    std::vector<TWinControl *> list;
    for (int i = 0; i < ControlCount(); ++i)
        if (auto *w = dynamic_cast<TWinControl *>(Controls(i)))
            list.push_back(w);
    if (list.empty())
        return;
    std::stable_sort(list.begin(), list.end(),
                     [](TWinControl *a, TWinControl *b) { return a->TabOrder() < b->TabOrder(); });
    m_arranging = true;
    // Clears the flag on leaving, also when a SetBounds throws.
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_arranging};

    // The anchors are the first and last child in tab order, whatever their positions. For adRight
    // with a client width of 200, an offset of 8 and the last child at 100 and 75 wide, dx is 200
    // - 75 - 8 - 100 = 17, which puts its right edge at 192.
    TWinControl *F = list.front();
    TWinControl *L = list.back();
    int dx = 0, dy = 0;
    if (m_hAlign == adLeft)
        dx = m_hOffset - F->Left();
    else if (m_hAlign == adRight)
        dx = ClientWidth() - L->Width() - m_hOffset - L->Left();
    if (m_vAlign == adTop)
        dy = m_vOffset - F->Top();
    else if (m_vAlign == adBottom)
        dy = ClientHeight() - L->Height() - m_vOffset - L->Top();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        TWinControl *c = *it;
        const int left = m_hAlign != adHNone ? c->Left() + dx : c->Left();
        const int top = m_vAlign != adVNone ? c->Top() + dy : c->Top();
        c->SetBounds(left, top, c->Width(), c->Height());
    }
}

void TLustrelContainer::AlignControls(TControl *AControl, TRect &Rect)
{
    TCustomControl::AlignControls(AControl, Rect);
    ArrangeControls();
}

void TLustrelContainer::Loaded()
{
    TCustomControl::Loaded();
    // Must follow the inherited call: ArrangeControls returns at once while csLoading is set.
    ArrangeControls();
}

void TLustrelContainer::Resize()
{
    ArrangeControls();
    TCustomControl::Resize();
}

void TLustrelContainer::Paint()
{
    if (m_transparent)
        return; // the parent image is already under the control
    TCanvas &c = *Canvas();
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(Color());
    c.FillRect(ClientRect());
}
