/*
 * Implements a check box and a radio button that paint themselves from skin pictures. Mouse,
 * keyboard and focus handlers keep the hover, focus and pressed flags and change the value through
 * SetState or SetChecked, which notify accessibility and raise Click, the radio only when it
 * becomes checked. Paint asks CurrentImage for the picture and leaves the drawing to
 * kit::paintCheckControl. Event handlers may delete the control, so Toggle and MouseUp watch it
 * through a QPointer before touching it again.
 */
#include "LustrelKit/bSpecialButtons.h"

#include "LustrelKit/bAccessible.h"
#include "LustrelKit/bButtons.h"

#include "qlnplatform/Forms.h"

#include <QPointer>

#include <algorithm>
#include <map>

namespace {

// Both tables are indexed by the enum values that CurrentImage returns, so their order must follow
// TCheckBoxImages and TRadioImages.
const char *const kCheckImages[] = {"bCheckUnchecked", "bCheckChecked", "bCheckGrayed",
                                    "bCheckDisabled", "bCheckHovered"};
const char *const kRadioImages[] = {"bRadioUnchecked", "bRadioChecked", "bRadioDisabled",
                                    "bRadioHovered"};

// The far edges count as inside: X = 97 passes for a control 97 wide. The hover tests in MouseMove
// are stricter and leave that edge out.
bool inside(const TControl *c, int X, int Y)
{
    return X >= 0 && X <= c->Width() && Y >= 0 && Y <= c->Height();
}

// The hovered and disabled images are only shown for a checked control, so they must carry
// the mark: where the skin's picture lacks it, the mark (the pixels in which the checked
// picture differs from the unchecked one) is laid over it, faded for the disabled one.
const QImage *withMark(const char *name, const char *checked, const char *unchecked, bool faded)
{
    // Each picture is composed once and then reused. Only name is the key, so a given name must
    // always come with the same checked and unchecked pictures and the same faded flag.
    static std::map<QString, QImage> composed; // references stay valid
    const QString key = QString::fromLatin1(name);
    auto it = composed.find(key);
    if (it == composed.end()) {
        QImage h = kit::skinImage(key);
        const QImage &c = kit::skinImage(QString::fromLatin1(checked));
        const QImage &u = kit::skinImage(QString::fromLatin1(unchecked));
        // The three pictures are compared pixel by pixel, so they must be of equal size; otherwise
        // the skin's picture is kept as it is.
        if (!h.isNull() && c.size() == h.size() && u.size() == h.size()) {
            for (int y = 0; y < h.height(); ++y)
                for (int x = 0; x < h.width(); ++x) {
                    if (c.pixel(x, y) == u.pixel(x, y))
                        continue;
                    QRgb p = c.pixel(x, y);
                    if (faded) {
                        const QRgb b = h.pixel(x, y);
                        // Mixes two parts of the mark with three parts of the picture below: a
                        // mark red of 100 over 200 gives (200 + 600) / 5 = 160.
                        p = qRgb((qRed(p) * 2 + qRed(b) * 3) / 5, (qGreen(p) * 2 + qGreen(b) * 3) / 5,
                                 (qBlue(p) * 2 + qBlue(b) * 3) / 5);
                    }
                    h.setPixel(x, y, p);
                }
        }
        it = composed.emplace(key, h).first;
    }
    return &it->second;
}

} // namespace

namespace kit {

// Gives false while the control has no parent form, so the answer is only useful once a parent is
// set.
bool inDialog(const TControl *control)
{
    const TCustomForm *form = GetParentForm(control);
    return form && form->BorderStyle() == bsDialog;
}

void paintCheckControl(TCanvas &canvas, TControl *control, const QImage *image, bool underline)
{
    // The parent's pixels are already under the control (nothing fills its background),
    // which is what copying the parent image gives.
    const int H = control->Height();
    // mirrored in a right-to-left window: the box on the right, the caption before it
    const bool rtl = control->layoutDirection() == Qt::RightToLeft;
    // The box is 15 pixels square and centred vertically: a height of 21 puts it at y = 3. In a
    // right-to-left control 97 wide it starts at x = 82.
    drawSkin(canvas, rtl ? control->Width() - 15 : 0, (H - 15) / 2, image);
    canvas.Font()->Assign(*control->Font());
    // The gray must come after Assign, which would otherwise replace it with the control's own
    // font colour.
    if (!control->Enabled())
        canvas.Font()->SetColor(TColor(0x959595));
    if (underline)
        canvas.Font()->SetStyle(canvas.Font()->Style() | fsUnderline);
    canvas.Brush()->SetStyle(bsClear);
    TRect r = control->ClientRect();
    // Reserves 20 pixels, the 15 of the box and a gap of 5. At a width of 97 the mirrored caption
    // ends at 77 and the box begins at 82.
    if (rtl) {
        r.Right -= 20;
        canvas.DrawText(control->Caption().trimmed(), r,
                        DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_RTLREADING);
        return;
    }
    r.Left += 20;
    canvas.DrawText(control->Caption(), r, DT_SINGLELINE | DT_VCENTER);
}

} // namespace kit

// ---------------------------------------------------------------------------------------

TLustrelCheckBox::TLustrelCheckBox(TComponent *AOwner) : TCustomControl(AOwner)
{
    // Click is raised by SetState, so the base class must not add one of its own for the mouse; a
    // single press would then report twice.
    SetControlStyle(ControlStyle() & ~TControlStyle(csClickEvents));
    SetBounds(Left(), Top(), 97, 15);
    SetParentColor(false);
    SetColor(clBtnFace);
    SetCursor(crHandPoint);
    SetTabStop(false);
    setAutoFillBackground(false);
}

TLustrelCheckBox::~TLustrelCheckBox() = default;

void TLustrelCheckBox::updateBackground() { setAutoFillBackground(false); }

// Disabled goes before hovered, and both apply only to a checked box. An unchecked or grayed box
// keeps its picture when disabled or hovered; there only the caption shows the difference.
TCheckBoxImages TLustrelCheckBox::CurrentImage() const
{
    if (m_state == cbChecked) {
        if (!Enabled())
            return ciDisabled;
        return m_hot ? ciHovered : ciChecked;
    }
    return m_state == cbGrayed ? ciGrayed : ciUnchecked;
}

void TLustrelCheckBox::Paint()
{
    const TCheckBoxImages which = CurrentImage();
    const QImage *img =
        which == ciHovered || which == ciDisabled
            ? withMark(kCheckImages[which], kCheckImages[ciChecked], kCheckImages[ciUnchecked],
                       which == ciDisabled)
            : &kit::skinImage(QString::fromLatin1(kCheckImages[which]));
    kit::paintCheckControl(*Canvas(), this, img, m_focused || m_hot);
}

void TLustrelCheckBox::SetDown(bool value)
{
    if (m_down == value)
        return;
    m_down = value;
    Invalidate();
}

// Setting the same state again does nothing, which also keeps Click from being raised. A change
// made from code does raise Click, but not OnChange, which comes from Toggle.
void TLustrelCheckBox::SetState(TCheckBoxState value)
{
    if (m_state == value)
        return;
    m_state = value;
    Repaint();
    QAccessible::State changed;
    // These flags name what has changed, not the new values, so they are true when the box is
    // being unchecked too.
    changed.checked = true;
    changed.checkStateMixed = true;
    kit::notifyAccessibleState(this, changed);
    // Stays last because the click handler may free the box.
    Click();
}

// A read-only box still takes the focus and consumes the accelerator; only the toggling is left
// out.
bool TLustrelCheckBox::DialogChar(QChar ch, TShiftState shift)
{
    if (!IsAccel(ch, Caption()) || !CanFocus())
        return TCustomControl::DialogChar(ch, shift);
    SetFocus();
    if (!m_readOnly)
        Toggle();
    return true;
}

// With gray allowed the cycle is unchecked, grayed, checked, unchecked; without it the box
// alternates between two states. A grayed box set from code still moves on to checked. OnClick
// runs before OnChange.
void TLustrelCheckBox::Toggle()
{
    // OnClick, raised by SetState, may free the box (a dialog closed from it)
    QPointer<TLustrelCheckBox> self(this);
    switch (m_state) {
    case cbUnchecked: SetState(m_allowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
    }
    if (self && OnChange)
        OnChange(this);
}

void TLustrelCheckBox::DoEnter()
{
    m_focused = true;
    Repaint();
    TCustomControl::DoEnter();
}

void TLustrelCheckBox::DoExit()
{
    m_focused = false;
    Repaint();
    TCustomControl::DoExit();
}

void TLustrelCheckBox::MouseDown(TMouseButton button, TShiftState shift, int X, int Y)
{
    if (CanFocus() && !Focused())
        SetFocus();
    m_focused = true;
    m_tracking = true;
    if (button == mbLeft)
        SetDown(true);
    TCustomControl::MouseDown(button, shift, X, Y);
}

void TLustrelCheckBox::MouseMove(TShiftState shift, int X, int Y)
{
    // During a press the down flag follows the pointer, clearing when it leaves the box and
    // returning when it comes back.
    if (m_tracking)
        SetDown(inside(this, X, Y));
    // The test of m_hot limits this to one repaint on arrival instead of one per mouse move.
    if (!m_hot && inside(this, X, Y) && X < Width() && Y < Height()) {
        m_hot = true;
        Repaint();
    }
    TCustomControl::MouseMove(shift, X, Y);
}

// Toggles only when the left button is released over the box, so dragging away first cancels the
// click. The base handler runs after the toggle and is skipped if a handler freed the box.
void TLustrelCheckBox::MouseUp(TMouseButton button, TShiftState shift, int X, int Y)
{
    m_tracking = false;
    SetDown(false);
    QPointer<TLustrelCheckBox> self(this);
    if (button == mbLeft && inside(this, X, Y) && !m_readOnly)
        Toggle();
    if (self)
        TCustomControl::MouseUp(button, shift, X, Y);
}

void TLustrelCheckBox::SetParent(TWinControl *parent)
{
    // The base call must come first, because inDialog finds the form through the new parent.
    TCustomControl::SetParent(parent);
    // In a dialog the box is reached with Tab like every other control there.
    if (parent && kit::inDialog(this))
        SetTabStop(true);
}

void TLustrelCheckBox::KeyDown(quint16 &key, TShiftState shift)
{
    // Space acts on release, as the mouse does. Repeated key-downs while it is held do no harm,
    // since SetDown ignores an unchanged value. Zeroing key marks it as handled.
    if (key == VK_SPACE) {
        SetDown(true);
        key = 0;
        return;
    }
    TCustomControl::KeyDown(key, shift);
}

void TLustrelCheckBox::KeyUp(quint16 &key, TShiftState shift)
{
    if (key == VK_SPACE) {
        SetDown(false);
        if (!m_readOnly)
            Toggle();
        key = 0;
        return; // the key-up event is not raised for Space
    }
    TCustomControl::KeyUp(key, shift);
}

void TLustrelCheckBox::MouseEnter()
{
    m_hot = true;
    Repaint();
    TCustomControl::MouseEnter();
}

void TLustrelCheckBox::MouseLeave()
{
    m_hot = false;
    Invalidate();
    TCustomControl::MouseLeave();
}

// ---------------------------------------------------------------------------------------

TLustrelRadio::TLustrelRadio(TComponent *AOwner) : TCustomControl(AOwner)
{
    SetControlStyle(ControlStyle() & ~TControlStyle(csClickEvents));
    SetBounds(Left(), Top(), 98, 15);
    SetColor(clBtnFace);
    SetCursor(crHandPoint);
    SetTabStop(false);
    setAutoFillBackground(false);
}

TLustrelRadio::~TLustrelRadio() = default;

void TLustrelRadio::updateBackground() { setAutoFillBackground(false); }

// Unchecked is tested first, so a disabled unchecked radio shows the ordinary unchecked picture.
TRadioImages TLustrelRadio::CurrentImage() const
{
    if (!m_checked)
        return riUnchecked;
    if (!Enabled())
        return riDisabled;
    return m_hot ? riHovered : riChecked;
}

void TLustrelRadio::Paint()
{
    const TRadioImages which = CurrentImage();
    const QImage *img =
        which == riHovered || which == riDisabled
            ? withMark(kRadioImages[which], kRadioImages[riChecked], kRadioImages[riUnchecked],
                       which == riDisabled)
            : &kit::skinImage(QString::fromLatin1(kRadioImages[which]));
    kit::paintCheckControl(*Canvas(), this, img, m_focused || m_hot);
}

// A group is the radios with the same direct parent and the same GroupIndex. The nested
// SetChecked(false) skips the branch for checked radios, so it neither recurses into this method
// nor raises Click for the siblings.
void TLustrelRadio::TurnSiblingsOff()
{
    TWinControl *parent = Parent();
    if (!parent)
        return;
    for (int i = 0; i < parent->ControlCount(); ++i) {
        auto *radio = dynamic_cast<TLustrelRadio *>(parent->Controls(i));
        if (radio && radio != this && radio->GroupIndex() == GroupIndex())
            radio->SetChecked(false);
    }
}

void TLustrelRadio::SetChecked(bool value)
{
    if (m_checked == value)
        return;
    // The tab stop moves with the check, so Tab reaches a group at its selected radio.
    SetTabStop(value);
    m_checked = value;
    {
        QAccessible::State changed;
        changed.checked = true;
        kit::notifyAccessibleState(this, changed);
    }
    // The siblings are cleared before Click, so a handler that looks at the group finds the old
    // choice already off.
    if (value) {
        TurnSiblingsOff();
        // OnClick and OnChange may free the radio (a dialog closed from it)
        QPointer<TLustrelRadio> self(this);
        Click();
        if (!self)
            return;
        if (OnChange)
            OnChange(this);
        if (!self)
            return;
    }
    Repaint();
}

void TLustrelRadio::SetDown(bool value)
{
    if (m_down == value)
        return;
    m_down = value;
    Invalidate();
}

void TLustrelRadio::Toggle()
{
    QPointer<TLustrelRadio> self(this);
    if (!m_readOnly)
        SetChecked(!m_checked);
    if (self && OnChange)
        OnChange(this);
}

// Gaining the focus selects the radio. Arrow keys and accelerators rely on this and only move the
// focus.
void TLustrelRadio::DoEnter()
{
    m_focused = true;
    QPointer<TLustrelRadio> self(this);
    SetChecked(true);
    if (!self)
        return;
    Repaint();
    TCustomControl::DoEnter();
}

void TLustrelRadio::DoExit()
{
    m_focused = false;
    Repaint();
    TCustomControl::DoExit();
}

void TLustrelRadio::MouseDown(TMouseButton button, TShiftState shift, int X, int Y)
{
    // Taking the focus already checks the radio through DoEnter, so MouseUp has a check to make
    // only if the radio is still unchecked on release.
    if (CanFocus() && !Focused())
        SetFocus();
    m_tracking = true;
    SetDown(true);
    TCustomControl::MouseDown(button, shift, X, Y);
}

void TLustrelRadio::MouseMove(TShiftState shift, int X, int Y)
{
    if (m_tracking)
        SetDown(inside(this, X, Y));
    if (!m_hot && X >= 0 && Y >= 0 && X < Width() && Y < Height()) {
        m_hot = true;
        Repaint();
    }
    TCustomControl::MouseMove(shift, X, Y);
}

void TLustrelRadio::MouseUp(TMouseButton button, TShiftState shift, int X, int Y)
{
    m_tracking = false;
    SetDown(false);
    QPointer<TLustrelRadio> self(this);
    // A checked radio ignores further clicks; it is turned off by choosing another one in its
    // group.
    if (inside(this, X, Y) && !m_readOnly && !m_checked) {
        SetChecked(true);
        if (self && OnChange)
            OnChange(this);
    }
    if (self)
        TCustomControl::MouseUp(button, shift, X, Y);
}

void TLustrelRadio::KeyDown(quint16 &key, TShiftState shift)
{
    if (key == VK_SPACE) {
        SetDown(true);
        key = 0;
        return;
    }
    // The base class sees the key first; if it sets key to 0, the arrow tests below no longer
    // match. A key that moves nothing, as in a group of one, keeps its value.
    TCustomControl::KeyDown(key, shift);
    if ((key == VK_UP || key == VK_LEFT) && moveInGroup(-1))
        key = 0;
    else if ((key == VK_DOWN || key == VK_RIGHT) && moveInGroup(1))
        key = 0;
}

bool TLustrelRadio::moveInGroup(int step)
{
    TWinControl *parent = Parent();
    if (!parent)
        return false;
    std::vector<TLustrelRadio *> group;
    for (int i = 0; i < parent->ControlCount(); ++i) {
        auto *r = dynamic_cast<TLustrelRadio *>(parent->Controls(i));
        // This radio is always taken in, even if it cannot take the focus, so the search below is
        // sure to find it. Others that cannot be focused are passed over.
        if (r && r->GroupIndex() == GroupIndex() && (r == this || r->CanFocus()))
            group.push_back(r);
    }
    if (group.size() < 2)
        return false;
    // Orders the group as seen on screen, by Top and then by Left, not by the order in which the
    // controls were added.
    std::stable_sort(group.begin(), group.end(), [](TLustrelRadio *a, TLustrelRadio *b) {
        return a->Top() != b->Top() ? a->Top() < b->Top() : a->Left() < b->Left();
    });
    const auto it = std::find(group.begin(), group.end(), this);
    const int n = int(group.size());
    const int at = int(it - group.begin());
    // Adding n keeps the sum from going negative before the remainder: from the first of three,
    // step -1 gives (0 - 1 + 3) % 3 = 2, the last one. Step 1 from the last wraps to 0.
    group[size_t((at + step + n) % n)]->SetFocus();
    return true;
}

bool TLustrelRadio::DialogChar(QChar ch, TShiftState shift)
{
    if (!IsAccel(ch, Caption()) || !CanFocus())
        return TCustomControl::DialogChar(ch, shift);
    // A radio that already has the focus would not be entered again, so it is checked directly.
    if (Focused())
        SetChecked(true);
    else
        SetFocus(); // entering checks it
    return true;
}

void TLustrelRadio::KeyUp(quint16 &key, TShiftState shift)
{
    // Space can only check a radio, never uncheck it, and is consumed even when nothing changes.
    if (key == VK_SPACE) {
        SetDown(false);
        QPointer<TLustrelRadio> self(this);
        if (!m_readOnly && !m_checked) {
            SetChecked(true);
            if (self && OnChange)
                OnChange(this);
        }
        key = 0;
        return;
    }
    TCustomControl::KeyUp(key, shift);
}

void TLustrelRadio::MouseEnter()
{
    m_hot = true;
    Repaint();
    TCustomControl::MouseEnter();
}

// The repaint is needed for an unchecked radio too, because the caption's underline follows m_hot
// as well.
void TLustrelRadio::MouseLeave()
{
    m_hot = false;
    Invalidate();
    TCustomControl::MouseLeave();
}
