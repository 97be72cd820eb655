// The push, speed and tool buttons.

#include "LustrelKit/bButtons.h"

#include "qlnplatform/Forms.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPolygon>
#include <QRegion>
#include <QScreen>
#include <QToolTip>
#include <QVariant>

#include <array>
#include <map>

namespace {

// What a predefined button kind sets on a button: caption, default and cancel roles, modal result
// and the resource name of its glyph.
struct KindInfo
{
    const char *caption;
    bool isDefault;
    bool isCancel;
    int modalResult;
    const char *glyph;
};

// Indexed directly by TLustrelButtonKind, so the rows must stay in the order of that enumeration,
// with the custom kind first.
const KindInfo kKinds[] = {
    {"", false, false, 0, ""},
    {"OK", true, false, mrOk, "BBOK"},
    {"Cancel", false, true, mrCancel, "BBCANCEL"},
    {"&Help", false, false, 0, "BBHELP"},
    {"&Yes", true, false, mrYes, "BBYES"},
    {"&No", false, true, mrNo, "BBNO"},
    {"&Close", false, false, 0, "BBCLOSE"},
    {"Abort", false, false, mrAbort, "BBABORT"},
    {"&Retry", false, false, mrRetry, "BBRETRY"},
    {"&Ignore", false, false, mrIgnore, "BBIGNORE"},
    {"&All", false, false, mrAll, "BBALL"},
};

const char *const kFrameNames[8] = {"bBtnTopLeft",  "bBtnTop", "bBtnTopRight", "bBtnRight",
                                    "bBtnBotRight", "bBtnBot", "bBtnBotLeft",  "bBtnLeft"};
// Indexed by the result of FrameSet: 0 normal, 1 under the mouse, 2 pressed, 3 focused.
const char *const kSetSuffix[4] = {"", "H", "P", "D"};

// Collects the eight border images of one state; set 2 starts with "bBtnTopLeftP". The result
// holds addresses, so the images must stay alive in skinImage while it is used.
kit::FrameImages frameSet(int set)
{
    kit::FrameImages f{};
    for (int i = 0; i < 8; ++i)
        f[size_t(i)] = &kit::skinImage(QString::fromLatin1(kFrameNames[i]) +
                                       QString::fromLatin1(kSetSuffix[set]));
    return f;
}

std::function<void(int)> &helpHandler()
{
    static std::function<void(int)> handler;
    return handler;
}

unsigned biDiFlags(const QWidget *w)
{
    return w->layoutDirection() == Qt::RightToLeft ? unsigned(DT_RTLREADING) : 0u;
}

} // namespace

namespace kit {

QString buttonKindCaption(TLustrelButtonKind kind)
{
    return QString::fromLatin1(kKinds[kind].caption);
}

// Each glyph is loaded on first request and then kept. A failed load is kept as an empty bitmap
// and isn't tried again. The cache owns the bitmap, so callers must not delete it.
const TBitmap *buttonKindGlyph(TLustrelButtonKind kind)
{
    static std::map<int, std::unique_ptr<TBitmap>> glyphs;
    auto &slot = glyphs[int(kind)];
    if (!slot) {
        slot = std::make_unique<TBitmap>();
        if (kind != bkCustom) {
            try {
                slot->LoadFromResourceName(QString::fromLatin1(kKinds[kind].glyph));
            } catch (const Exception &) {
                slot->SetSize(0, 0);
            }
        } else {
            slot->SetSize(0, 0);
        }
    }
    return slot.get();
}

void setHelpHandler(std::function<void(int)> handler) { helpHandler() = std::move(handler); }

int helpContextOf(const TControl *control)
{
    if (!control)
        return 0;
    // The context is an optional dynamic property; 0 means the control has none.
    const QVariant v = control->property("HelpContext");
    return v.isValid() ? v.toInt() : 0;
}

} // namespace kit

// ---------------------------------------------------------------------------------------
// TLustrelButton

TLustrelButton::TLustrelButton(TComponent *AOwner) : TButtonControl(AOwner)
{
    // MouseUp and KeyUp call Click themselves, so the style for automatic click events is taken
    // off.
    SetControlStyle(ControlStyle() & ~TControlStyle(csClickEvents));
    SetBounds(Left(), Top(), 75, 25);
    SetCursor(crHandPoint);
    SetTabStop(true);
    setAutoFillBackground(false);
    m_glyph.OnChange = [this] { Invalidate(); };
    MakeRgn();
}

TLustrelButton::~TLustrelButton() { m_glyph.OnChange = nullptr; }

void TLustrelButton::updateBackground() { setAutoFillBackground(false); }

void TLustrelButton::SetGlyph(const TBitmap *value)
{
    m_glyph.SetGlyph(value);
    // A glyph set by the program makes Kind report bkCustom until SetKind installs a standard one
    // again.
    if (!m_settingKind)
        m_modifiedGlyph = true;
    Invalidate();
}

// Reports the stored kind just as long as the button still matches its row. An OK button whose
// Cancel is switched on reads as bkCustom, and as OK again once it is switched off. The caption
// isn't compared, so a translated button keeps its kind.
TLustrelButtonKind TLustrelButton::Kind() const
{
    if (m_kind == bkCustom)
        return bkCustom;
    const KindInfo &k = kKinds[m_kind];
    if (Default() != k.isDefault || Cancel() != k.isCancel || ModalResult() != k.modalResult ||
        m_modifiedGlyph)
        return bkCustom;
    return m_kind;
}

void TLustrelButton::SetKind(TLustrelButtonKind value)
{
    if (value == bkCustom) {
        m_kind = bkCustom;
        return;
    }
    const KindInfo &k = kKinds[value];
    SetDefault(k.isDefault);
    SetCancel(k.isCancel);
    // While a form is being loaded, a caption that is already there is kept and not replaced by
    // the standard one.
    if (!(ComponentState() & csLoading) || Caption().isEmpty())
        SetCaption(kit::buttonKindCaption(value));
    SetModalResult(k.modalResult);
    m_settingKind = true;
    m_glyph.SetGlyph(kit::buttonKindGlyph(value));
    m_glyph.SetNumGlyphs(2);
    m_settingKind = false;
    m_modifiedGlyph = false;
    m_kind = value;
    Invalidate();
}

bool TLustrelButton::IsCustomCaption() const
{
    return Caption() != kit::buttonKindCaption(m_kind);
}

void TLustrelButton::SetLayout(TButtonLayout value)
{
    m_layout = value;
    Invalidate();
}

void TLustrelButton::SetMargin(int value)
{
    // -1 is the lowest margin accepted; anything below is ignored and the old value stays.
    if (value < -1)
        return;
    m_margin = value;
    Invalidate();
}

void TLustrelButton::SetNumGlyphs(int value)
{
    m_glyph.SetNumGlyphs(value);
    Invalidate();
}

void TLustrelButton::SetSpacing(int value)
{
    m_spacing = value;
    Invalidate();
}

TButtonState TLustrelButton::PaintState() const
{
    if (!Enabled())
        return bsDisabled;
    return m_pressed ? bsDown : bsUp;
}

// Pressed wins over the mouse being above, and that wins over focus.
int TLustrelButton::FrameSet() const
{
    if (PaintState() == bsDown)
        return 2;
    if (m_hot)
        return 1;
    if (Focused())
        return 3;
    return 0;
}

void TLustrelButton::Paint()
{
    TCanvas &c = *Canvas();
    const int W = Width(), H = Height();
    const TButtonState state = PaintState();
    c.Brush()->SetStyle(bsClear);
    kit::paintButtonFace(c, W, H, frameSet(FrameSet()), state == bsDown);
    c.Font()->Assign(*Font());
    // The pressed face moves glyph and caption by one pixel to the right and down.
    const TPoint offset = state == bsDown ? TPoint(1, 1) : TPoint(0, 0);
    m_glyph.Draw(c, ClientRect(), offset, Caption(), m_layout, m_margin, m_spacing, state, true,
                 biDiFlags(this));
}

// Cuts the widget to the button's outline, so clicks outside it go to whatever lies behind. The
// outline depends on the size, so Resize has to build it again.
void TLustrelButton::MakeRgn()
{
    QPolygon poly;
    for (const TPoint &p : kit::pushButtonRegion(Width(), Height()))
        poly << QPoint(p.X, p.Y);
    setMask(QRegion(poly, Qt::OddEvenFill));
}

void TLustrelButton::Resize()
{
    MakeRgn();
    TButtonControl::Resize();
}

void TLustrelButton::MouseDown(TMouseButton button, TShiftState shift, int X, int Y)
{
    if (button == mbLeft && Enabled()) {
        if (CanFocus() && !Focused())
            SetFocus();
        m_tracking = true;
        m_pressed = true;
        Repaint();
    }
    TButtonControl::MouseDown(button, shift, X, Y);
}

void TLustrelButton::MouseMove(TShiftState shift, int X, int Y)
{
    if (m_tracking) {
        // Dragging off the button lifts it and dragging back presses it again, while m_tracking
        // remembers that the press began here. At a width of 75, X 74 is inside and 75 is outside.
        const bool inside = X >= 0 && Y >= 0 && X < Width() && Y < Height();
        if (inside != m_pressed) {
            m_pressed = inside;
            Repaint();
        }
    }
    TButtonControl::MouseMove(shift, X, Y);
}

void TLustrelButton::MouseUp(TMouseButton button, TShiftState shift, int X, int Y)
{
    // Worked out before the flags are cleared below, since it needs m_tracking.
    const bool click = m_tracking && button == mbLeft && X >= 0 && Y >= 0 && X < Width() &&
                       Y < Height();
    if (button == mbLeft) {
        m_tracking = false;
        m_pressed = false;
        Repaint();
    }
    // OnMouseUp may free the button (a dialog closed from it): then there is nothing to click
    QPointer<TLustrelButton> self(this);
    TButtonControl::MouseUp(button, shift, X, Y);
    if (click && self)
        Click();
}

void TLustrelButton::mouseDoubleClickEvent(QMouseEvent *e)
{
    // A double click is a second press.
    mousePressEvent(e);
}

void TLustrelButton::changeEvent(QEvent *e)
{
    // New system colours: the disabled glyph is made of them.
    if (e->type() == QEvent::PaletteChange)
        m_glyph.Invalidate();
    TButtonControl::changeEvent(e);
}

void TLustrelButton::KeyDown(quint16 &key, TShiftState shift)
{
    if (key == VK_SPACE) {
        // Holding the space bar repeats the key, and the flag limits the repaint to the first
        // press.
        if (!m_spaceDown) {
            m_spaceDown = true;
            m_pressed = true;
            Repaint();
        }
        key = 0;
        return;
    }
    TButtonControl::KeyDown(key, shift);
}

void TLustrelButton::KeyUp(quint16 &key, TShiftState shift)
{
    if (key == VK_SPACE && m_spaceDown) {
        m_spaceDown = false;
        m_pressed = false;
        Repaint();
        key = 0;
        // Comes last because a click handler may destroy the button; the key is already marked as
        // used.
        Click();
        return;
    }
    TButtonControl::KeyUp(key, shift);
}

void TLustrelButton::MouseEnter()
{
    m_hot = true;
    Repaint();
    TButtonControl::MouseEnter();
}

void TLustrelButton::MouseLeave()
{
    m_hot = false;
    Repaint();
    TButtonControl::MouseLeave();
}

void TLustrelButton::EnabledChanged()
{
    m_glyph.Invalidate();
    // Drops a press in progress, so letting go after the button is enabled again doesn't click.
    if (!Enabled())
        m_pressed = m_tracking = m_spaceDown = false;
    Invalidate();
}

void TLustrelButton::FontChanged()
{
    TButtonControl::FontChanged();
    Invalidate();
}

void TLustrelButton::DoEnter()
{
    Invalidate();
    TButtonControl::DoEnter();
}

void TLustrelButton::DoExit()
{
    // Losing focus with the space bar held cancels the press, and a later key release finds no
    // flag and doesn't click.
    if (m_spaceDown) {
        m_spaceDown = false;
        m_pressed = false;
    }
    Invalidate();
    TButtonControl::DoExit();
}

void TLustrelButton::Click()
{
    // Both values are tested so that a button whose properties were changed behaves like a custom
    // one.
    if (m_kind == bkHelp && Kind() == bkHelp) {
        // Looks from the button up through its parents for the first help context. If one is
        // found, the normal click is skipped even without a handler; if none is found, the click
        // goes on as usual.
        for (const TControl *c = this; c; c = c->Parent()) {
            const int ctx = kit::helpContextOf(c);
            if (ctx != 0) {
                if (helpHandler())
                    helpHandler()(ctx);
                return;
            }
        }
    } else if (m_kind == bkClose && Kind() == bkClose) {
        // Closes the form in place of the normal click, which isn't run for this kind.
        if (TCustomForm *form = GetParentForm(this))
            form->Close();
        return;
    }
    TButtonControl::Click();
}
