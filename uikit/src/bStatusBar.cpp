/*
 * Draws a bottom-aligned status bar, either as one simple text or as a row of panels, in a plain
 * and a skinned variant. A setter on a panel or on the collection runs up through changed() to the
 * bar's panelsChanged(), which invalidates it; painting then reads the panels back and places them
 * with PanelRect(). The grip rectangle ties painting to the mouse: the area where the grip is
 * drawn is also the one that changes the cursor and starts a window resize. The skinned bar paints
 * from a cached picture of its parent's background, which must be dropped whenever its size or
 * position changes.
 */
#include "LustrelKit/bStatusBar.h"

#include "LustrelKit/LustrelMedia.h"
#include "LustrelKit/LustrelTools.h"
#include "LustrelKit/bAccessible.h"

#include "qlnplatform/Forms.h"

#include <QWindow>

#include <algorithm>

// ---------------------------------------------------------------------------------------
// Panels

TStatusPanel::TStatusPanel(TStatusPanels *collection) : m_collection(collection) {}

TStatusPanel::~TStatusPanel() = default;

// A panel without a collection just keeps its new value. The call can also come from a
// constructor, as with SetStyle() in TLustrelStatusPanel, when the panel is not yet in the list
// and Index() still gives -1.
void TStatusPanel::changed()
{
    if (m_collection)
        m_collection->changed();
}

void TStatusPanel::SetText(const QString &value)
{
    if (value == m_text)
        return;
    m_text = value;
    changed();
}

void TStatusPanel::SetWidth(int value)
{
    if (value == m_width)
        return;
    m_width = value;
    changed();
}

void TStatusPanel::SetStyle(TStatusPanelStyle value)
{
    m_style = value;
    changed();
}

void TStatusPanel::SetAlignment(TAlignment value)
{
    m_alignment = value;
    changed();
}

void TStatusPanel::SetBevel(TStatusPanelBevel value)
{
    m_bevel = value;
    changed();
}

int TStatusPanel::Index() const { return m_collection ? m_collection->IndexOf(this) : -1; }

TLustrelStatusPanel::TLustrelStatusPanel(TStatusPanels *collection) : TStatusPanel(collection)
{
    SetStyle(psOwnerDraw);
}

TStatusPanels::TStatusPanels(TCustomStatusBar *owner) : m_owner(owner) {}

TStatusPanels::~TStatusPanels()
{
    m_updateCount = 1; // nothing to repaint any more
    m_items.clear();
}

TStatusPanel *TStatusPanels::Items(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_items[size_t(index)].get();
}

TStatusPanel *TStatusPanels::Add()
{
    // The bar makes the panel, which lets TLustrelStatusBar supply its own panel type. The
    // collection owns the result, and the returned pointer stays good while other panels are
    // added, because the list holds owning pointers and not the panels themselves.
    m_items.push_back(m_owner->CreatePanel(this));
    changed();
    return m_items.back().get();
}

void TStatusPanels::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    // Erasing destroys the panel, so pointers to it dangle, and the index of each later panel
    // drops by one.
    m_items.erase(m_items.begin() + index);
    changed();
}

void TStatusPanels::Clear()
{
    m_items.clear();
    changed();
}

void TStatusPanels::BeginUpdate() { ++m_updateCount; }

// Calls nest, and only the outermost one repaints: after two BeginUpdate() calls the count goes 2,
// 1, 0 and changed() runs at 0, even if nothing was altered. A surplus EndUpdate() is ignored, so
// the count can't go negative and block later repaints.
void TStatusPanels::EndUpdate()
{
    if (m_updateCount > 0 && --m_updateCount == 0)
        changed();
}

int TStatusPanels::IndexOf(const TStatusPanel *panel) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_items[size_t(i)].get() == panel)
            return i;
    return -1;
}

void TStatusPanels::changed()
{
    if (m_updateCount == 0 && m_owner)
        m_owner->panelsChanged();
}

// ---------------------------------------------------------------------------------------
// TCustomStatusBar

TCustomStatusBar::TCustomStatusBar(TComponent *AOwner)
    : TCustomControl(AOwner), m_panels(std::make_unique<TStatusPanels>(this))
{
    SetControlStyle(ControlStyle() | csAcceptsControls);
    SetBounds(Left(), Top(), 200, 19);
    SetAlign(alBottom);
    SetParentColor(false);
    SetColor(clBtnFace);
}

TCustomStatusBar::~TCustomStatusBar() = default;

std::unique_ptr<TStatusPanel> TCustomStatusBar::CreatePanel(TStatusPanels *collection)
{
    return std::make_unique<TStatusPanel>(collection);
}

void TCustomStatusBar::panelsChanged() { Invalidate(); }

void TCustomStatusBar::SetSimplePanel(bool value)
{
    if (value == m_simplePanel)
        return;
    m_simplePanel = value;
    Invalidate();
}

void TCustomStatusBar::SetSimpleText(const QString &value)
{
    if (value == m_simpleText)
        return;
    m_simpleText = value;
    Invalidate();
    // The accessible name is built from the status text in statusInfo(), so a new text is also a
    // new name.
    kit::notifyAccessibleName(this);
}

void TCustomStatusBar::SetSizeGrip(bool value)
{
    m_sizeGrip = value;
    Invalidate();
}

// Lays panels out from the left by summing the widths before them. With a client width of 200 and
// widths 50, 60 and 40, the panels span 0 to 50, 52 to 110 and 112 to 200: each panel after the
// first gives up 2 pixels as a gap, and the last one stretches to the client edge whatever its own
// width. An index out of range gives an empty rectangle.
TRect TCustomStatusBar::PanelRect(int index) const
{
    const int n = m_panels->Count();
    if (index < 0 || index >= n)
        return TRect();
    const TRect client = ClientRect();
    int left = 0;
    for (int i = 0; i < index; ++i)
        left += m_panels->Items(i)->Width();
    int right = index == n - 1 ? client.Right : left + m_panels->Items(index)->Width();
    if (index > 0)
        left += 2;
    // When earlier panels already overrun the bar, the last one would end before it starts. Widths
    // of 150 and 100 before it put left at 252 against a right of 200, so right becomes 252 and
    // the width zero.
    right = std::max(right, left);
    return TRect(left, 2, right, client.Bottom);
}

bool TCustomStatusBar::ParentSizeable() const
{
    TCustomForm *form = GetParentForm(this);
    return form && (form->BorderStyle() == bsSizeable || form->BorderStyle() == bsSizeToolWin);
}

void TCustomStatusBar::DrawPanel(TStatusPanel *panel, const TRect &rect)
{
    if (OnDrawPanel)
        OnDrawPanel(this, panel, rect);
}

// An empty result means there is no grip: Paint() then skips it and the mouse handlers find no
// point inside it.
TRect TCustomStatusBar::sizeGripRect() const
{
    if (!m_sizeGrip || !ParentSizeable())
        return TRect();
    const TRect c = ClientRect();
    return TRect(c.Right - 12, c.Bottom - 12, c.Right, c.Bottom);
}

void TCustomStatusBar::Paint()
{
    TCanvas &c = *Canvas();
    const TRect client = ClientRect();
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(Color());
    c.FillRect(client);
    c.Font()->Assign(*Font());
    // The rectangle comes by value, so the 2 pixel side margin doesn't leak into the caller's
    // copy. The clear brush keeps the text from painting over the background.
    auto text = [&](const QString &s, TRect r, TAlignment a) {
        c.Brush()->SetStyle(bsClear);
        unsigned flags = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
        if (a == taRightJustify)
            flags |= DT_RIGHT;
        else if (a == taCenter)
            flags |= DT_CENTER;
        if (layoutDirection() == Qt::RightToLeft)
            flags |= DT_RTLREADING;
        InflateRect(r, -2, 0);
        c.DrawText(s, r, flags);
    };
    // With neither simple mode nor panels, the bar shows just its background and perhaps the grip;
    // the simple text stays hidden until simple mode is on.
    if (m_simplePanel || m_panels->Count() == 0) {
        if (m_simplePanel)
            text(m_simpleText, TRect(2, 2, client.Right, client.Bottom), taLeftJustify);
    } else {
        for (int i = 0; i < m_panels->Count(); ++i) {
            TStatusPanel *p = m_panels->Items(i);
            const TRect r = PanelRect(i);
            if (p->Bevel() != pbNone) {
                // A lowered panel has its dark edge at the left and top and its light edge at the
                // right and bottom; a raised one swaps the two colours.
                c.Pen()->SetColor(p->Bevel() == pbLowered ? clBtnShadow : clBtnHighlight);
                c.Polyline({TPoint(r.Left, r.Bottom - 1), TPoint(r.Left, r.Top), TPoint(r.Right, r.Top)});
                c.Pen()->SetColor(p->Bevel() == pbLowered ? clBtnHighlight : clBtnShadow);
                c.Polyline({TPoint(r.Left, r.Bottom - 1), TPoint(r.Right - 1, r.Bottom - 1), TPoint(r.Right - 1, r.Top - 1)});
            }
            TRect inner = r;
            InflateRect(inner, -1, -1);
            if (p->Style() == psOwnerDraw)
                DrawPanel(p, inner);
            else
                text(p->Text(), inner, p->Alignment());
        }
    }
    const TRect grip = sizeGripRect();
    if (!grip.IsEmpty()) {
        // three pairs of diagonal ridges, as the system draws them
        for (int k = 0; k < 3; ++k) {
            // The offsets are 2, 6 and 10. Each step draws one light line and two dark ones beside
            // it; the widest starts at grip.Right - 11, which still fits the 12 pixel grip.
            const int o = 4 * k + 2;
            c.Pen()->SetColor(clBtnHighlight);
            c.MoveTo(grip.Right - o - 1, grip.Bottom - 1);
            c.LineTo(grip.Right, grip.Bottom - o - 2);
            c.Pen()->SetColor(clBtnShadow);
            c.MoveTo(grip.Right - o, grip.Bottom - 1);
            c.LineTo(grip.Right, grip.Bottom - o - 1);
            c.MoveTo(grip.Right - o + 1, grip.Bottom - 1);
            c.LineTo(grip.Right, grip.Bottom - o);
        }
    }
}

void TCustomStatusBar::MouseDown(TMouseButton button, TShiftState shift, int X, int Y)
{
    TCustomControl::MouseDown(button, shift, X, Y);
    // the grip resizes the window as the window's own corner would
    if (button == mbLeft && PtInRect(sizeGripRect(), TPoint(X, Y)))
        if (QWindow *w = window()->windowHandle())
            w->startSystemResize(layoutDirection() == Qt::RightToLeft ? Qt::BottomEdge | Qt::LeftEdge
                                                                      : Qt::BottomEdge | Qt::RightEdge);
}

void TCustomStatusBar::MouseMove(TShiftState shift, int X, int Y)
{
    TCustomControl::MouseMove(shift, X, Y);
    const bool over = PtInRect(sizeGripRect(), TPoint(X, Y));
    // The cursor is set only when the pointer crosses the grip's border, not on each move.
    if (over == m_gripCursor)
        return;
    m_gripCursor = over;
    if (over)
        setCursor(Qt::SizeFDiagCursor);
    else
        setCursor(platform::cursorFor(Cursor()));
}

void TCustomStatusBar::MouseLeave()
{
    TCustomControl::MouseLeave();
    // A pointer that leaves the bar straight from the grip sends no further move here, so the
    // normal cursor has to be restored now.
    if (m_gripCursor) {
        m_gripCursor = false;
        setCursor(platform::cursorFor(Cursor()));
    }
}

// ---------------------------------------------------------------------------------------
// TLustrelStatusBar

TLustrelStatusBar::TLustrelStatusBar(TComponent *AOwner) : TCustomStatusBar(AOwner)
{
    // Turns off the base class's grip flag; the sizeGripRect() of this class doesn't read it and
    // depends on the parent form alone.
    SetSizeGrip(false);
    m_images[sbiBackground] = LoadSkinImage(QStringLiteral("bWallpaper"));
    m_images[sbiSizeGrip] = LoadSkinImage(QStringLiteral("bSizeGrip"));
    updateBackground();
}

TLustrelStatusBar::~TLustrelStatusBar() = default;

void TLustrelStatusBar::updateBackground() { setAutoFillBackground(false); }

std::unique_ptr<TStatusPanel> TLustrelStatusBar::CreatePanel(TStatusPanels *collection)
{
    return std::make_unique<TLustrelStatusPanel>(collection);
}

// Builds the background picture on first use after it was dropped. An empty client area leaves it
// null, so users of m_cache must test for that.
void TLustrelStatusBar::CheckCache()
{
    if (!m_cache.isNull())
        return;
    const TRect client = ClientRect();
    if (client.IsEmpty())
        return;
    m_cache = QImage(client.Width(), client.Height(), QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the bar's colour goes in first and shows wherever the
    // parent's picture doesn't cover.
    m_cache.fill(ColorToQColor(Color()));
    TCanvas c(&m_cache);
    CopyParentImage(this, &c);
    c.Release();
}

void TLustrelStatusBar::DrawSizeGrip(const TRect &rect, bool isLast)
{
    if (!isLast || !ParentSizeable())
        return;
    bDrawImage(Canvas(), rect.Right - 11, rect.Bottom - 11, 10, 10, m_images[sbiSizeGrip]);
}

// Must match where DrawSizeGrip() puts its 10 by 10 image. In panel mode DrawPanel() passes the
// panel rectangle grown by 3 and shrunk by 2, hence the growth by 1 here: a last panel ending at
// 200 becomes 201, and the grip spans 190 to 200.
TRect TLustrelStatusBar::sizeGripRect() const
{
    if (!ParentSizeable())
        return TRect();
    if (SimplePanel() || Panels()->Count() == 0) {
        const TRect c = ClientRect();
        return TRect(c.Right - 11, c.Bottom - 11, c.Right - 1, c.Bottom - 1);
    }
    TRect r = PanelRect(Panels()->Count() - 1);
    InflateRect(r, 1, 1);
    return TRect(r.Right - 11, r.Bottom - 11, r.Right - 1, r.Bottom - 1);
}

void TLustrelStatusBar::DrawPanel(TStatusPanel *panel, const TRect &rect)
{
    TCanvas &c = *Canvas();
    TRect p = rect;
    // The grown area reaches over the neighbour's edge. As panels are painted from left to right,
    // this copy also wipes text that the previous panel let run past its end. The cache uses
    // client coordinates, so source and target are the same rectangle.
    InflateRect(p, 3, 3);
    if (!m_cache.isNull()) {
        TRect src = p;
        c.drawImage(p, m_cache, src);
    }
    const int index = panel->Index();
    c.Font()->Assign(*Font());
    c.Brush()->SetStyle(bsClear);
    TRect t = p;
    // Measured from the grown rectangle, the text starts 3 pixels inside the first panel and 5
    // inside the others, which leaves room for their separator.
    t.Left += index == 0 ? 6 : 8;
    unsigned flags = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
    if (layoutDirection() == Qt::RightToLeft)
        flags |= DT_RTLREADING;
    c.DrawText(panel->Text(), t, flags);
    if (index > 0) {
        c.Pen()->SetColor(TColor(0xE6E6E6));
        DottedVLine(&c, rect.Left, rect.Top, rect.Bottom + 2, 3);
        c.Pen()->SetColor(clBlack);
        DottedVLine(&c, rect.Left - 1, rect.Top - 1, rect.Bottom + 1, 3);
    }
    InflateRect(p, -2, -2);
    DrawSizeGrip(p, index == Panels()->Count() - 1);
    // Runs last so that an OnDrawPanel handler paints on top. It fires for each panel here,
    // whereas the base Paint() asks for the owner-draw style first.
    TCustomStatusBar::DrawPanel(panel, rect);
}

void TLustrelStatusBar::Paint()
{
    CheckCache();
    TCanvas &c = *Canvas();
    const TRect client = ClientRect();
    // the window background under everything; panels copy their part again
    if (!m_cache.isNull())
        c.drawImage(client, m_cache, TRect(0, 0, m_cache.width(), m_cache.height()));
    if (SimplePanel() || Panels()->Count() == 0) {
        DrawSizeGrip(client, true);
        if (SimplePanel() && !SimpleText().trimmed().isEmpty()) {
            c.Font()->Assign(*Font());
            c.Brush()->SetStyle(bsClear);
            TRect t = client;
            t.Left += 4;
            unsigned flags = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
            if (layoutDirection() == Qt::RightToLeft)
                flags |= DT_RTLREADING;
            c.DrawText(SimpleText(), t, flags);
        }
        return;
    }
    for (int i = 0; i < Panels()->Count(); ++i)
        DrawPanel(Panels()->Items(i), PanelRect(i));
}

void TLustrelStatusBar::Resize()
{
    // The cached picture has the old client size, so it goes before the repaint is requested and
    // CheckCache() makes a new one.
    m_cache = QImage();
    Invalidate();
    TCustomStatusBar::Resize();
}

void TLustrelStatusBar::moveEvent(QMoveEvent *e)
{
    // the window background under the bar changes with its place (wallpaper rows)
    m_cache = QImage();
    TCustomStatusBar::moveEvent(e);
}

namespace {
kit::AccessibleInfo statusInfo()
{
    kit::AccessibleInfo info;
    info.role = QAccessible::StatusBar;
    info.captionIsName = false;
    info.value = [](TControl *c) {
        auto *bar = static_cast<TCustomStatusBar *>(c);
        if (bar->SimplePanel() || bar->Panels()->Count() == 0)
            return bar->SimpleText();
        QStringList parts;
        for (int i = 0; i < bar->Panels()->Count(); ++i)
            if (!bar->Panels()->Items(i)->Text().trimmed().isEmpty())
                parts << bar->Panels()->Items(i)->Text();
        return parts.join(QStringLiteral(", "));
    };
    // a reader says the status text when asked for the bar's name
    info.name = info.value;
    return info;
}
} // namespace

KIT_ACCESSIBLE(TCustomStatusBar, statusInfo());
