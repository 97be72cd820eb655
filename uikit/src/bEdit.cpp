// The skinned edit: frame, drop button, read-only look and the input history.

#include "LustrelKit/bEdit.h"

#include "LustrelKit/LustrelMedia.h"
#include "LustrelKit/LustrelTools.h"
#include "LustrelKit/bRegTools.h"

#include "qlnplatform/Forms.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

namespace {

// The order must match the ei* indexes used in buildFrame, because the constructor stores image i
// under name i. It runs clockwise from the top left corner.
const char *const kImageNames[8] = {"bEditTopLeft",  "bEditTop", "bEditTopRight", "bEditRight",
                                    "bEditBotRight", "bEditBot", "bEditBotLeft",  "bEditLeft"};

constexpr TColor kReadOnlyText = TColor(0x9E9E9E);

} // namespace

QString TLustrelEdit::DefaultRegPathPrefix()
{
    return QStringLiteral("Software\\Quillon\\QLN Windows Client\\History");
}

TLustrelEdit::TLustrelEdit(TComponent *AOwner)
    : TLustrelAutoCompleteEdit(AOwner), m_regPathPrefix(DefaultRegPathPrefix())
{
    SetAutoSize(false);
    SetColor(clWhite);
    for (int i = 0; i < 8; ++i)
        m_images[size_t(i)] = LoadImage(QString::fromLatin1(kImageNames[i]));
    SetAutoCompleteEnabled(false);
    SetAutoCompleteOptions(TAutoCompleteOptions(acoAutoSuggest | acoFilterPrefixes |
                                                acoUpDownKeyDropsList));
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    updateMargins();
    SetBounds(Left(), Top(), Width(), 21);
}

// Takes in the text still in the field before saving, so an entry is kept even if the edit never
// lost focus. Design time is skipped, which keeps the form designer from writing to the registry.
TLustrelEdit::~TLustrelEdit()
{
    if (!(ComponentState() & csDesigning)) {
        try {
            AddToHistory();
            if (m_saveHistory)
                RegSaveList(HKEY_CURRENT_USER, m_regPathPrefix, Name(), AutoCompleteItems());
        } catch (...) {
            // a destructor cannot report; the history is simply not kept
        }
    }
}

QImage TLustrelEdit::LoadImage(const QString &name) const { return LoadSkinImage(name); }

void TLustrelEdit::Loaded()
{
    TLustrelAutoCompleteEdit::Loaded();
    if (!(ComponentState() & csDesigning) && m_saveHistory)
        LoadHistory();
}

// Replaces the completion items with the stored list. Prefix and Name() together select the entry,
// and the destructor saves with the same pair, so changing either in between separates the saved
// list from the loaded one.
void TLustrelEdit::LoadHistory()
{
    QStringList stored;
    RegLoadList(HKEY_CURRENT_USER, m_regPathPrefix, Name(), stored);
    // The history never holds a blank entry, whatever the registry says.
    stored.removeIf([](const QString &s) { return s.trimmed().isEmpty(); });
    SetAutoCompleteItems(stored);
}

// Replaces the whole option set, so the acoFilterPrefixes given by the constructor is gone after
// any call. Turning history on also enables completion, but turning it off clears the options and
// leaves the enabled state as it was.
void TLustrelEdit::SetUseHistory(bool value)
{
    m_useHistory = value;
    SetAutoCompleteOptions(value ? TAutoCompleteOptions(acoAutoSuggest | acoUpDownKeyDropsList)
                                 : TAutoCompleteOptions());
    if (value && !AutoCompleteEnabled())
        SetAutoCompleteEnabled(true);
}

void TLustrelEdit::AddToHistory()
{
    if (!m_useHistory)
        return;
    const QString text = Text();
    if (text.trimmed().isEmpty())
        return;
    // The completion list doubles as the history, so there is no second copy to keep in step. Text
    // already found in it is not added again and keeps its old place.
    TStringList *items = AutoCompleteItems();
    if (items->IndexOf(text) < 0)
        items->Add(text);
    // A limit of -1 means unbounded. Otherwise at most one entry goes per call, from the front:
    // with a limit of 10, adding an eleventh text deletes item 0. A loaded list well over the
    // limit therefore shrinks by one each time.
    if (m_historyLimit != -1 && items->Count() > m_historyLimit)
        items->Delete(0);
}

void TLustrelEdit::DoExit()
{
    AddToHistory();
    MouseCancel();
    TLustrelAutoCompleteEdit::DoExit();
}

void TLustrelEdit::SetAlignment(TAlignment value)
{
    m_alignment = value;
    Qt::Alignment a = Qt::AlignLeft;
    if (value == taRightJustify)
        a = Qt::AlignRight;
    else if (value == taCenter)
        a = Qt::AlignHCenter;
    // setAlignment replaces all the flags at once, so the vertical centring has to be passed along
    // with the horizontal choice.
    m_editor->setAlignment(a | Qt::AlignVCenter);
}

bool TLustrelEdit::GetReadOnly() const { return m_editor->isReadOnly(); }

// The inner editor holds the read-only state, and GetReadOnly asks it directly. Leaving read-only
// sets the text to black, whatever colour it had before.
void TLustrelEdit::SetReadOnly(bool value)
{
    m_editor->setReadOnly(value);
    setEditorTextColor(value ? kReadOnlyText : clBlack);
    m_editor->setCursor(value ? Qt::ArrowCursor : Qt::IBeamCursor);
}

void TLustrelEdit::SetDropButtonVisible(bool value)
{
    if (m_buttonVisible == value)
        return;
    m_buttonVisible = value;
    updateMargins();
    RepaintFrame();
}

// Reserves the frame around the inner editor. With the button shown the right margin is 19, so at
// a width of 100 the editor ends at 81 and the button covers 82 to 96. Both numbers must change
// together with buttonRect.
void TLustrelEdit::updateMargins()
{
    setContentsMargins(4, 4, 4 + (m_buttonVisible ? 15 : 0), 3);
    layoutEditor();
}

TRect TLustrelEdit::buttonRect() const { return Bounds(Width() - 18, 4, 15, Height() - 8); }

void TLustrelEdit::KeyDown(quint16 &key, TShiftState shift)
{
    // Only Shift, Ctrl and Alt are kept, so other flags in the shift state cannot upset the exact
    // comparisons below.
    const TShiftState mods = shift & TShiftState(ssShift | ssCtrl | ssAlt);
    if (AutoCompleteEnabled() && key >= 33 && key <= 126 && mods == TShiftState() &&
        !Text().isEmpty() && SelLength() == int(Text().size()))
        ClearSelection(); // the completion then starts from the typed key alone
    if (m_buttonVisible && key == VK_DOWN && mods == TShiftState(ssAlt)) {
        DoDropDown();
        // Zeroing the key and returning keeps Alt+Down from also reaching the inherited completion
        // handling.
        key = 0;
        return;
    }
    TLustrelAutoCompleteEdit::KeyDown(key, shift);
}

// Runs one complete drop-down: button down, DropDown, then CloseUp, which raises the button again.
// m_droppingDown is set throughout, so a MouseCancel from a mouse release or focus loss meanwhile
// leaves the button pressed. If a handler throws, flag and button are reset before the exception
// goes on.
void TLustrelEdit::DoDropDown()
{
    if (!m_buttonVisible)
        return;
    m_droppingDown = true;
    SetButtonState(bsDown);
    // a drop-down that shows in a loop of its own may outlive the edit
    QPointer<TLustrelEdit> self(this);
    try {
        DropDown();
        if (!self)
            return;
        CloseUp();
    } catch (...) {
        if (self) {
            m_droppingDown = false;
            SetButtonState(bsUp);
        }
        throw;
    }
    // Checked a second time because the OnCloseUp handler may also have destroyed the edit.
    if (self)
        m_droppingDown = false;
}

void TLustrelEdit::DropDown()
{
    if (OnDropDown)
        OnDropDown(this);
}

void TLustrelEdit::CloseUp()
{
    SetButtonState(bsUp);
    if (OnCloseUp)
        OnCloseUp(this);
}

void TLustrelEdit::SetButtonState(TButtonState value)
{
    if (m_buttonState == value)
        return;
    m_buttonState = value;
    RepaintButton();
}

void TLustrelEdit::MouseCancel()
{
    if (!m_droppingDown)
        SetButtonState(bsUp);
}

void TLustrelEdit::MouseDown(TMouseButton button, TShiftState shift, int X, int Y)
{
    // Mouse coordinates are client ones; the button lies in the frame.
    const TPoint p(X + contentsMargins().left(), Y + contentsMargins().top());
    if (m_buttonVisible && button == mbLeft && buttonRect().Contains(p) && Enabled()) {
        if (CanFocus())
            SetFocus();
        DoDropDown();
    }
    TLustrelAutoCompleteEdit::MouseDown(button, shift, X, Y);
}

// Qt sends the second press of a fast pair as a double click; handling it as a press lets quick
// clicks on the button each count.
void TLustrelEdit::mouseDoubleClickEvent(QMouseEvent *e) { mousePressEvent(e); }

void TLustrelEdit::MouseUp(TMouseButton button, TShiftState shift, int X, int Y)
{
    if (button == mbLeft)
        MouseCancel();
    TLustrelAutoCompleteEdit::MouseUp(button, shift, X, Y);
}

void TLustrelEdit::MouseMove(TShiftState shift, int X, int Y)
{
    const TPoint p(X + contentsMargins().left(), Y + contentsMargins().top());
    m_mouseOverButton = m_buttonVisible && buttonRect().Contains(p);
    TLustrelAutoCompleteEdit::MouseMove(shift, X, Y);
}

void TLustrelEdit::Resize()
{
    m_frameCache = QImage();
    m_frameDirty = true;
    TLustrelAutoCompleteEdit::Resize();
}

void TLustrelEdit::EnabledChanged()
{
    TLustrelAutoCompleteEdit::EnabledChanged();
    RepaintButton();
}

void TLustrelEdit::ColorChanged()
{
    TLustrelAutoCompleteEdit::ColorChanged();
    RepaintFrame();
}

// Only the button area is scheduled for painting, yet the dirty flag makes the next paint rebuild
// the entire cached frame, since the button is drawn into it.
void TLustrelEdit::RepaintButton()
{
    m_frameDirty = true;
    update(buttonRect().ToQRect());
}

void TLustrelEdit::RepaintFrame()
{
    m_frameDirty = true;
    update();
}

void TLustrelEdit::UpdateFrame() { RepaintFrame(); }

void TLustrelEdit::DrawButton(TCanvas &canvas, const TRect &r)
{
    canvas.Brush()->SetColor(Color());
    canvas.Brush()->SetStyle(bsSolid);
    canvas.FillRect(r);
    canvas.Pen()->SetColor(TColor(0xCCCCCC));
    canvas.MoveTo(r.Left, r.Top);
    canvas.LineTo(r.Left, r.Bottom);
    const TColor arrow = m_buttonState == bsDown ? clBlack : TColor(0xAAAAAA);
    canvas.Pen()->SetColor(arrow);
    canvas.Brush()->SetColor(arrow);
    // A downward triangle, placed from the top left of the button: for a button at (82, 4) the
    // corners are (86, 9), (94, 9) and (90, 13).
    canvas.Polygon(std::vector<TPoint>{TPoint(r.Left + 4, r.Top + 5), TPoint(r.Left + 12, r.Top + 5),
                                       TPoint(r.Left + 8, r.Top + 9)});
}

// Composes the frame in layers, where order matters: parent colour, the parent's rendered area if
// there is one, the edit's own colour inside a 4-pixel border, corners, stretched edges, and the
// button last so that nothing covers it.
void TLustrelEdit::buildFrame()
{
    const int w = Width(), h = Height();
    // Sizes are raised to at least 1 because a QImage with a zero side is null and cannot be
    // painted on. RGB32 has no transparency, so what lies behind the skin's corners must be
    // painted in first.
    m_frameCache = QImage(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    m_frameCache.fill(ColorToQColor(Parent() ? Parent()->Color() : clBtnFace));
    TCanvas canvas(&m_frameCache);
    if (Parent()) {
        const QImage behind = kit::renderParentArea(Parent(), BoundsRect(), true);
        if (!behind.isNull())
            canvas.drawImage(0, 0, behind);
    }
    canvas.Brush()->SetColor(Color());
    canvas.Brush()->SetStyle(bsSolid);
    canvas.FillRect(Bounds(4, 4, w - 8, h - 8));
    const auto &img = m_images;
    bDrawImage(&canvas, 0, 0, 4, 4, img[eiTopLeft]);
    bDrawImage(&canvas, w - 4, 0, 4, 4, img[eiTopRight]);
    bDrawImage(&canvas, w - 4, h - 4, 4, 4, img[eiBotRight]);
    bDrawImage(&canvas, 0, h - 4, 4, 4, img[eiBotLeft]);
    auto edge = [&](const TRect &dest, const QImage &image) {
        // A missing image, or an edit too small to leave room between the corners, simply yields
        // no edge.
        if (!image.isNull() && !dest.IsEmpty())
            bDrawImageStretch(&canvas, dest, image.width(), image.height(), image);
    };
    edge(Rect(4, 0, w - 4, 4), img[eiTop]);
    edge(Rect(4, h - 4, w - 4, h), img[eiBot]);
    edge(Rect(0, 4, 4, h - 4), img[eiLeft]);
    edge(Rect(w - 4, 4, w, h - 4), img[eiRight]);
    if (m_buttonVisible)
        DrawButton(canvas, buttonRect());
    canvas.Release();
    m_frameDirty = false;
}

void TLustrelEdit::paintEvent(QPaintEvent *e)
{
    // A paint that reaches the frame has had the background erased under it.
    if (!e->region().subtracted(QRegion(contentsRect())).isEmpty())
        m_frameDirty = true;
    // The size comparison catches a cache that no longer fits the control, even when nothing has
    // marked it dirty.
    if (m_frameDirty || m_frameCache.size() != size())
        buildFrame();
    QPainter p(this);
    // The client part is the edit's own: leave it out.
    QRegion clip(rect());
    clip -= QRegion(contentsRect());
    p.setClipRegion(clip);
    p.drawImage(0, 0, m_frameCache);
}
