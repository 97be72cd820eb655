// The message window and the functions that show it.

#include "LustrelKit/bDialogs.h"

#include "LustrelKit/bButtons.h"
#include "LustrelKit/bDivider.h"
#include "LustrelKit/bLabel.h"
#include "LustrelKit/bSpecialButtons.h"

#include "qlnplatform/Forms.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>

#include <algorithm>
#include <memory>

namespace {

// One entry of the standard-button table, indexed directly by TMsgDlgBtn value: entry n must
// describe the button whose enum value is n, or captions, results and set bits stop agreeing. The
// ampersand in a caption marks its shortcut letter.
struct StdButton
{
    const char *caption;
    int result;
};

// The class library's standard captions and results, in the left-to-right order.
const StdButton kStdButtons[] = {
    {"&Yes", mrYes},         {"&No", mrNo},         {"OK", mrOk},
    {"Cancel", mrCancel},    {"&Abort", mrAbort},   {"&Retry", mrRetry},
    {"&Ignore", mrIgnore},   {"&All", mrAll},       {"N&o to All", mrNoToAll},
    {"Yes to &All", mrYesToAll}, {"&Help", 0},
};
// Doubles as the bounds limit for casts from int to TMsgDlgBtn, so a button added to the table is
// accepted by the range checks without further change.
constexpr int kStdButtonCount = int(sizeof(kStdButtons) / sizeof(kStdButtons[0]));

// Indexed by TMsgDlgType, so the order must follow the enum. The last entry, for mtCustom, is
// empty, which makes the window fall back to the application title.
const char *const kTypeTitles[] = {"Warning", "Error", "Information", "Confirm", ""};

const char *const kCountdownFormat = "This dialog is closing in %d %s.";

// Holds the measures of the window built last. A function-local static is created on first use, so
// a caller asking before a window was built gets the default-constructed values.
kit::MessageFormMetrics &lastMetrics()
{
    static kit::MessageFormMetrics m;
    return m;
}

// The font the system shows messages in.
void applyMessageFont(TFont *font)
{
    font->SetName(QStringLiteral("Tahoma"));
    // A negative height asks for a character height in pixels, without the leading a positive cell
    // height would include.
    font->SetHeight(-11);
}

// Returns the size the text would take without painting it: DT_CALCRECT only adjusts the
// rectangle. The limit is the wrapping width when DT_WORDBREAK is among the flags; with
// DT_SINGLELINE the text does not wrap, so callers can pass 0.
TSize measure(TCanvas &canvas, const QString &text, int limit, unsigned flags)
{
    TRect r(0, 0, limit, 0);
    canvas.DrawText(text, r, flags | DT_CALCRECT);
    return TSize(r.Width(), r.Height());
}

} // namespace

// ---------------------------------------------------------------------------------------

TMsgDlgButtons::TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons)
{
    for (TMsgDlgBtn b : buttons)
        insert(b);
}

// The range check comes before the shift, because values outside the table, such as a negative
// one, would make the shift undefined.
bool TMsgDlgButtons::contains(TMsgDlgBtn button) const
{
    return button >= 0 && button < kStdButtonCount && (m_bits & (1u << button));
}

// Each button owns the bit numbered by its enum value, so inserting twice changes nothing. Values
// outside the table are ignored, and the set is returned so that calls can be chained.
TMsgDlgButtons &TMsgDlgButtons::insert(TMsgDlgBtn button)
{
    if (button >= 0 && button < kStdButtonCount)
        m_bits |= 1u << button;
    return *this;
}

const TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
const TMsgDlgButtons mbYesNo{mbYes, mbNo};
const TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
const TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

namespace kit {

QString msgDlgButtonCaption(TMsgDlgBtn button)
{
    if (button < 0 || button >= kStdButtonCount)
        return QString();
    return QString::fromLatin1(kStdButtons[button].caption);
}

// The 0 returned for an unknown button equals the result of Help in the table, so 0 alone does not
// tell the two apart.
int msgDlgButtonResult(TMsgDlgBtn button)
{
    if (button < 0 || button >= kStdButtonCount)
        return 0;
    return kStdButtons[button].result;
}

QString msgDlgTypeTitle(TMsgDlgType type)
{
    if (type < mtWarning || type > mtCustom)
        return QString();
    return QString::fromLatin1(kTypeTitles[type]);
}

// Asks the current Qt style for the icon, so the picture follows the desktop theme. mtCustom and
// unknown types give a null image, which the layout treats as no picture at all.
QImage msgDlgTypeIcon(TMsgDlgType type)
{
    QStyle::StandardPixmap sp;
    switch (type) {
    case mtWarning: sp = QStyle::SP_MessageBoxWarning; break;
    case mtError: sp = QStyle::SP_MessageBoxCritical; break;
    case mtInformation: sp = QStyle::SP_MessageBoxInformation; break;
    case mtConfirmation: sp = QStyle::SP_MessageBoxQuestion; break;
    default: return QImage();
    }
    QStyle *style = QApplication::style();
    if (!style)
        return QImage();
    const QIcon icon = style->standardIcon(sp);
    return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage mainIcon()
{
    // Kept for the life of the program after the first successful call, so a window icon set later
    // is not picked up. The sources are tried in order: the MAINICON resource, the application's
    // window icon, then a drawn emblem, which guarantees a non-null result.
    static QImage icon;
    if (!icon.isNull())
        return icon;
    const QString res = platform::findImageResource(QStringLiteral("MAINICON"));
    // A file that cannot be read leaves a null image, and converting that stays null, so the next
    // source still gets its turn.
    if (!res.isEmpty())
        icon = QImage(res).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (icon.isNull() && !QGuiApplication::windowIcon().isNull())
        icon = QGuiApplication::windowIcon().pixmap(32, 32).toImage().convertToFormat(
            QImage::Format_ARGB32_Premultiplied);
    if (icon.isNull()) {
        // The kit's emblem: a brushed-metal disc with a dark ring.
        icon = QImage(32, 32, QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::transparent);
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 0, 32);
        g.setColorAt(0, QColor(0xF4, 0xF4, 0xF4));
        g.setColorAt(0.5, QColor(0xB8, 0xBC, 0xC2));
        g.setColorAt(1, QColor(0x70, 0x76, 0x80));
        p.setBrush(g);
        p.setPen(QPen(QColor(0x40, 0x44, 0x4A), 2));
        p.drawEllipse(QRectF(2, 2, 28, 28));
        p.setPen(QPen(QColor(0x30, 0x50, 0x90), 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(9, 9, 14, 14));
        p.drawLine(QPointF(19, 19), QPointF(25, 25));
    }
    return icon;
}

QString countdownText(int seconds)
{
    return Format(QString::fromLatin1(kCountdownFormat), seconds,
                  TDSAMessageForm::TimeoutUnit(seconds));
}

// Turns a button set into the parallel caption and result lists, walking the table so that the
// buttons come out in table order, whatever order they were inserted in. For mbYesNoCancel with
// three mbDefault arguments the default index is 0 (Yes), the cancel index 2 (Cancel) and the help
// index -1.
MsgDlgArrays msgDlgArrays(TMsgDlgButtons buttons, TMsgDlgBtn defaultButton,
                          TMsgDlgBtn cancelButton, TMsgDlgBtn helpButton)
{
    MsgDlgArrays a;
    for (int i = 0; i < kStdButtonCount; ++i) {
        if (!buttons.contains(TMsgDlgBtn(i)))
            continue;
        a.captions << QString::fromLatin1(kStdButtons[i].caption);
        a.results << kStdButtons[i].result;
    }
    // The last choice, mbRetry, need not be in the set; its lookup below then gives -1 and no
    // button becomes the default.
    if (defaultButton == mbDefault)
        defaultButton = buttons.contains(mbOK) ? mbOK : buttons.contains(mbYes) ? mbYes : mbRetry;
    // Falling back to OK lets a window with only that button be dismissed by the cancel action
    // too.
    if (cancelButton == mbDefault)
        cancelButton = buttons.contains(mbCancel) ? mbCancel : buttons.contains(mbNo) ? mbNo : mbOK;
    if (helpButton == mbDefault)
        helpButton = mbHelp;
    // Finds a button's position by its result, not its enum value, since the lists hold just the
    // chosen buttons. An absent button gives -1, an index the creation loop never matches.
    auto indexOf = [&](TMsgDlgBtn kind) {
        if (kind < 0 || kind >= kStdButtonCount)
            return -1;
        return int(a.results.lastIndexOf(kStdButtons[kind].result));
    };
    a.defaultIndex = indexOf(defaultButton);
    a.cancelIndex = indexOf(cancelButton);
    a.helpIndex = indexOf(helpButton);
    return a;
}

// Rebuilds a set from modal results. The loop stops before the last entry, Help, because its
// result is 0 and a zero in the list would otherwise add a Help button. Unknown results are
// skipped.
TMsgDlgButtons msgDlgButtonsFromResults(const QList<int> &results)
{
    TMsgDlgButtons set;
    for (int r : results)
        for (int i = 0; i < kStdButtonCount - 1; ++i)
            if (kStdButtons[i].result == r)
                set.insert(TMsgDlgBtn(i));
    return set;
}

MessageFormMetrics lastMessageFormMetrics() { return lastMetrics(); }

// ---------------------------------------------------------------------------------------

MessagePicture::MessagePicture(TComponent *AOwner) : TGraphicControl(AOwner) {}
MessagePicture::~MessagePicture() = default;

void MessagePicture::SetPicture(const QImage &image)
{
    m_image = image;
    Invalidate();
}

// Draws at natural size from the control's origin, without scaling, which is why the layout gives
// the control the image's own dimensions.
void MessagePicture::Paint()
{
    if (m_image.isNull())
        return;
    if (QPainter *p = Canvas()->Handle())
        p->drawImage(0, 0, m_image);
}

} // namespace kit

// ---------------------------------------------------------------------------------------

TDSAMessageForm::TDSAMessageForm(TComponent *AOwner) : TLustrelModalForm(AOwner)
{
    // One tick a second, so m_timeout counts in seconds. The timer is only set up here; it starts
    // in CustomShow once the window appears.
    m_timer.setInterval(1000);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { guarded([this] { TimerEvent(); }); });
}

TDSAMessageForm::~TDSAMessageForm() { m_timer.stop(); }

QString TDSAMessageForm::TimeoutUnit(int count)
{
    return count == 1 ? QStringLiteral("second") : QStringLiteral("seconds");
}

// The box is looked up by the name it was given at creation. A window built without a check
// caption has none and reports false.
bool TDSAMessageForm::IsDSAChecked() const
{
    auto *box = dynamic_cast<TLustrelCheckBox *>(FindComponent(QStringLiteral("DontShowAgain")));
    return box && box->Checked();
}

// Called on key presses, mouse presses and help: once the user reacts, the window stays until
// answered. The countdown label is removed so that it does not show a frozen number. Calling it
// again is harmless, as the label is then null.
void TDSAMessageForm::CancelAutoClose()
{
    m_timer.stop();
    if (m_countdown) {
        TLabel *label = m_countdown.data();
        // Cleared before the delete so that the member no longer refers to the label while it is
        // being destroyed.
        m_countdown = nullptr;
        delete label;
    }
}

// Runs when the window is shown: starts the countdown, focuses the default button and remembers
// the countdown label. The label may be missing while the timer runs, because a negative timeout
// closes the window without displaying a countdown.
void TDSAMessageForm::CustomShow(TObject *)
{
    if (m_timeout != 0)
        m_timer.start();
    for (int i = 0; i < ComponentCount(); ++i) {
        auto *button = dynamic_cast<TLustrelButton *>(Components(i));
        if (button && button->Default()) {
            SetActiveControl(button);
            break;
        }
    }
    m_countdown = dynamic_cast<TLabel *>(FindComponent(QStringLiteral("Countdown")));
}

// Handles one tick. With a timeout of 3 the first two ticks show 2 and 1, and the third presses
// the default button, so the caller receives that button's result as if the user had chosen it.
void TDSAMessageForm::TimerEvent()
{
    --m_timeout;
    if (m_timeout > 0) {
        if (m_countdown)
            m_countdown->SetCaption(kit::countdownText(m_timeout));
        return;
    }
    // Stopped before the click or close, so that no further tick can arrive if the click's handler
    // keeps the window open.
    m_timer.stop();
    for (int i = 0; i < ComponentCount(); ++i) {
        auto *button = dynamic_cast<TLustrelButton *>(Components(i));
        if (button && button->Default()) {
            button->Click();
            return;
        }
    }
    // Reached only when no button is the default.
    Close();
}

// Runs for keys before the focused control sees them, as the form previews keys. Every key press
// ends the automatic closing first, then plain arrows move the focus and Ctrl+C copies the
// window's text.
void TDSAMessageForm::CustomKeyDown(TObject *, quint16 &Key, TShiftState Shift)
{
    CancelAutoClose();
    // Keeps just the three modifiers, so mouse-button or other state bits do not stop an arrow
    // from counting as plain.
    const TShiftState mods = Shift & TShiftState(ssShift | ssAlt | ssCtrl);
    if (mods == TShiftState() && (Key == VK_LEFT || Key == VK_RIGHT || Key == VK_UP || Key == VK_DOWN)) {
        // The arrows walk the buttons as on every desktop: Right or Down to the next, Left
        // or Up to the previous; in a mirrored window Left and Right follow the picture.
        int focused = -1;
        QList<TLustrelButton *> buttons;
        // Collects the buttons by their generated names, Button0, Button1 and so on, up to the
        // first gap. The names must therefore stay consecutive for all buttons to be reachable.
        for (int i = 0;; ++i) {
            auto *b = dynamic_cast<TLustrelButton *>(FindComponent(QStringLiteral("Button%1").arg(i)));
            if (!b)
                break;
            if (b->Focused())
                focused = i;
            buttons << b;
        }
        if (focused >= 0 && buttons.size() > 1) {
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            const bool next = Key == VK_DOWN || Key == (rtl ? VK_LEFT : VK_RIGHT);
            const int n = int(buttons.size());
            // Adding n - 1 steps back by one without a negative remainder. With three buttons and
            // the first focused, Left gives (0 + 2) % 3 = 2, so the focus wraps to the last.
            buttons[(focused + (next ? 1 : n - 1)) % n]->SetFocus();
            // Marks the key as handled; otherwise the focused control could act on the same arrow
            // and move the focus again.
            Key = 0;
        }
        return;
    }
    // Key holds a virtual key code, which is the capital letter whether or not Shift is down.
    // Shift or Alt together with Ctrl makes the comparison fail.
    if (Key == 'C' && mods == TShiftState(ssCtrl)) {
        QApplication::beep();
        WriteToClipBoard(GetFormText());
    }
}

void TDSAMessageForm::CustomMouseDown(TObject *, TMouseButton, TShiftState, int, int)
{
    CancelAutoClose();
}

// Borrows a temporary hidden button to start the help request, so the visible button needs no help
// kind of its own. It ends the countdown first, so the window does not close while the user reads
// the help.
void TDSAMessageForm::HelpButtonClick()
{
    CancelAutoClose();
    // The kit's buttons carry the help system: a help-kind button finds this window's
    // help context through its parent and hands it on.
    TLustrelButton asker(nullptr);
    asker.SetKind(bkHelp);
    asker.SetVisible(false);
    asker.SetParent(this);
    asker.Click();
    // Detached before the local button goes out of scope, so that the window is no longer its
    // parent when it is destroyed.
    asker.SetParent(nullptr);
}

// Builds the text Ctrl+C copies: caption, message and button captions, divided by rows of 27
// dashes. The buttons share one line, without their ampersands and each followed by three spaces,
// as in "Yes   No   ". Components come in creation order, which is the order of the button list.
QString TDSAMessageForm::GetFormText() const
{
    const QString lb = QStringLiteral("\r\n");
    const QString dashes = QString(27, u'-') + lb;
    QString buttons;
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto *button = dynamic_cast<TLustrelButton *>(Components(i)))
            buttons += button->Caption().remove(u'&') + QStringLiteral("   ");
    QString message;
    if (auto *label = dynamic_cast<TLabel *>(FindComponent(QStringLiteral("Message"))))
        message = label->Caption();
    return dashes + Caption() + lb + dashes + message + lb + dashes + buttons + lb + dashes;
}

void TDSAMessageForm::WriteToClipBoard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        throw Exception(QStringLiteral("Cannot open clipboard"));
    clipboard->setText(text);
}

// ---------------------------------------------------------------------------------------

// Building the window goes in three phases: measure the texts and the average character,
// lay the pieces out as rectangles (plain arithmetic on the measures), then create the
// controls from the layout, mirrored for a right-to-left window.

namespace {

// The area the window is centred on, and the screen it lies on.
struct CentringArea
{
    TCustomForm *form = nullptr; // null: the screen
    int left = 0, top = 0, width = 0, height = 0;
    QRect screen;   // the whole screen
    QRect workArea; // the screen less its panels
};

// Picks the form to centre on and the screen that holds the form's middle point, so a form
// spanning two monitors uses the one with its centre. Without a form, or when that point lies on
// no screen, the primary screen is used; without a form the area takes the screen's size.
CentringArea findCentringArea(TDlgCenterKind center)
{
    CentringArea a;
    if (center == dckMainForm && Application)
        a.form = Application->MainForm();
    else if (center == dckActiveForm && Screen)
        a.form = Screen->ActiveForm();
    QScreen *s = nullptr;
    if (a.form)
        s = QGuiApplication::screenAt(QPoint(a.form->Left() + a.form->Width() / 2,
                                             a.form->Top() + a.form->Height() / 2));
    if (!s)
        s = QGuiApplication::primaryScreen();
    // With no screen at all a fixed size stands in, so the later arithmetic still has a sensible
    // width and height.
    a.screen = s ? s->geometry() : QRect(0, 0, 1024, 768);
    a.workArea = s ? s->availableGeometry() : a.screen;
    a.width = a.screen.width();
    a.height = a.screen.height();
    if (a.form) {
        a.left = a.form->Left();
        a.top = a.form->Top();
        a.width = a.form->Width();
        a.height = a.form->Height();
    }
    return a;
}

// Room the window manager's frame takes round the client area.
constexpr int kFrameAllowanceX = 8;
// Subtracted from the work area together with the horizontal allowance, because the layout
// computes client sizes while the frame must fit on the screen as well.
constexpr int kFrameAllowanceY = 32;

// The countdown line and the height of its own row when it would overlap the buttons.
constexpr int kCountdownHeight = 13;

// Everything the layout needs, in pixels, gathered once. The layout reads only this, so it can be
// run a second time for a scrolling message without measuring again.
struct MessageMeasures
{
    int charWidth = 0, charHeight = 0;
    int hMargin = 0, vMargin = 0, hSpacing = 0, vSpacing = 0;
    int buttonWidth = 0, buttonHeight = 0, buttonSpacing = 0;
    TSize text;
    int checkWidth = 0, countdownWidth = 0;
    QSize picture; // empty without a picture
    int buttonCount = 0;
    bool hasCheck = false;
    bool hasCountdown = false;
    int maxClientWidth = 0, maxClientHeight = 0;
    int scrollBarWidth = 0;
};

// The message is measured the way its label draws it: tabs to pixel stops, words broken
// where a single one is wider than the limit.
unsigned messageTextFlags(bool rtl)
{
    return DT_EXPANDTABS | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX |
           (rtl ? unsigned(DT_RTLREADING) : 0u);
}

// Measures with the canvas's current font, which must already be the window's font, or the
// controls would clip or wrap differently from the layout.
MessageMeasures measureMessage(TCanvas &canvas, const CentringArea &area, const QString &msg,
                               const QImage &picture, const QStringList &buttons,
                               const QString &checkCaption, int timeout, bool rtl)
{
    MessageMeasures m;
    const unsigned rtlFlags = rtl ? unsigned(DT_RTLREADING) : 0u;
    const TSize letters = canvas.TextExtent(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average over the 52 upper and lower case letters, the usual base for dialog units.
    m.charWidth = letters.cx / 52;
    m.charHeight = letters.cy;
    const int cw = m.charWidth, ch = m.charHeight;
    // Distances are given in dialog units, a quarter of the character width across and an eighth
    // of its height down, so they scale with the font. For a 6 by 13 character the margins are 12
    // and 13, the vertical spacing 16 and the button height 24.
    m.hMargin = MulDiv(8, cw, 4);
    m.vMargin = MulDiv(8, ch, 8);
    m.hSpacing = MulDiv(10, cw, 4);
    m.vSpacing = MulDiv(10, ch, 8);
    m.maxClientWidth = area.workArea.width() - kFrameAllowanceX;
    m.maxClientHeight = area.workArea.height() - kFrameAllowanceY;
    m.buttonWidth = MulDiv(55, cw, 4);
    // All buttons share the width of the widest caption plus 8 pixels, with the 55-unit width as
    // the minimum.
    for (const QString &c : buttons) {
        const TSize s = measure(canvas, c, 0, DT_SINGLELINE | rtlFlags);
        m.buttonWidth = std::max(m.buttonWidth, s.cx + 8);
    }
    // a caption wider than the screen is cut rather than pushing the window off it
    m.buttonWidth = std::min(m.buttonWidth, m.maxClientWidth - 2 * m.hMargin - 2);
    m.buttonHeight = MulDiv(15, ch, 8);
    m.buttonSpacing = MulDiv(4, cw, 4);
    m.buttonCount = int(buttons.size());

    // The text width limit: half the screen, or less for a form near the left edge.
    int limit = area.screen.width() / 2;
    // A window centred on a form cannot be wider than twice the distance from the screen's left
    // edge to the form's centre without passing that edge. On a 1920-pixel screen a form at 100
    // that is 600 wide gives 800 instead of 960.
    if (area.form && 2 * area.left + area.width < limit)
        limit = 2 * area.left + area.width;
    const unsigned textFlags = messageTextFlags(rtl);
    m.text = msg.isEmpty() ? TSize() : measure(canvas, msg, limit, textFlags);

    m.hasCheck = !checkCaption.isEmpty();
    const int half = area.screen.width() / 2;
    // DT_NOPREFIX is taken out because an ampersand in the box's caption marks a shortcut and
    // takes no room, while in the message it is ordinary text.
    m.checkWidth =
        m.hasCheck ? measure(canvas, checkCaption, half, textFlags & ~unsigned(DT_NOPREFIX)).cx : 0;
    // Takes the signed timeout: a negative one still closes the window after its absolute value in
    // seconds, but reserves no room for a countdown and creates no label.
    m.hasCountdown = timeout > 0;
    m.countdownWidth =
        m.hasCountdown ? measure(canvas, kit::countdownText(timeout), half, textFlags).cx : 0;
    if (!picture.isNull())
        m.picture = picture.size();
    m.scrollBarWidth = QApplication::style()
                           ? QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent)
                           : 16;
    return m;
}

// Rectangles for a left-to-right window in client coordinates. Mirroring happens only when the
// controls are created, so the arithmetic never deals with direction.
struct MessageLayout
{
    int iconTextWidth = 0, iconTextHeight = 0;
    int clientWidth = 0, clientHeight = 0; // before the final 6 pixels
    TRect picture, message, check, countdown, divider;
    std::vector<TRect> buttons;
    bool scrolls = false;       // the message scrolls inside its rectangle
    bool countdownRow = false;  // the countdown has its own row above the buttons
};

// How many buttons a row holds within the widest client area.
int buttonsPerRow(const MessageMeasures &m)
{
    const int room = m.maxClientWidth - 2 * m.hMargin - 2;
    // Solves n * width + (n - 1) * spacing <= room for n. With room 300, width 83 and spacing 6
    // this is 306 / 89 = 3: three buttons take 261 pixels, four would take 350. At least one is
    // returned, so the row loop always advances.
    return std::max(1, (room + m.buttonSpacing) / (m.buttonWidth + m.buttonSpacing));
}

int rowWidth(const MessageMeasures &m, int n)
{
    return n > 0 ? n * m.buttonWidth + (n - 1) * m.buttonSpacing : 0;
}

// The layout for a message shown viewHeight pixels high (the text's height unless it
// scrolls).
MessageLayout layOutMessage(const MessageMeasures &m, int viewHeight)
{
    // Works from top to bottom: the picture and text block fixes the offsets of the divider, box,
    // buttons and countdown. The client size is settled before the rectangles, because right
    // alignment depends on the final width.
    MessageLayout l;
    l.scrolls = viewHeight < m.text.cy;
    // The scroll bar gets extra width, so the text keeps the width it was measured with and its
    // line breaks do not change.
    const int viewWidth = m.text.cx + (l.scrolls ? m.scrollBarWidth : 0);
    const bool hasPicture = !m.picture.isEmpty();

    // Picture beside the text.
    l.iconTextWidth = viewWidth;
    l.iconTextHeight = viewHeight;
    if (hasPicture) {
        l.iconTextWidth = viewWidth + m.picture.width() + m.hSpacing;
        l.iconTextHeight = std::max(viewHeight, m.picture.height());
    }

    // Buttons: one right-aligned row, or as many rows as the work area asks for.
    const int perRow = buttonsPerRow(m);
    // Rounds up: five buttons at three per row need two rows. No buttons gives zero rows, though
    // the client height still includes one button height.
    const int rows = m.buttonCount > 0 ? (m.buttonCount + perRow - 1) / perRow : 0;
    const int groupWidth = rowWidth(m, std::min(m.buttonCount, perRow));
    const int rowStep = m.buttonHeight + m.buttonSpacing;
    const int extraRows = std::max(0, rows - 1) * rowStep;

    // Client size.
    l.clientWidth = std::max(400, std::max({l.iconTextWidth, groupWidth, m.checkWidth + 17,
                                            m.countdownWidth}) +
                                      2 * m.hMargin);
    // The work area caps the width, but never below the 400-pixel minimum, even on a very narrow
    // screen.
    l.clientWidth = std::min(l.clientWidth, std::max(400, m.maxClientWidth));
    l.clientHeight = l.iconTextHeight + m.buttonHeight + m.vSpacing + m.vMargin + extraRows;
    if (m.hasCheck)
        l.clientHeight += m.vMargin + 17;
    l.clientHeight += m.hasCountdown ? m.vMargin + kCountdownHeight : m.vMargin;

    // Picture and message.
    if (hasPicture)
        l.picture = Bounds(m.hMargin, m.vMargin, m.picture.width(), m.picture.height());
    // The text starts after the picture and its spacing. With a 32-pixel picture, spacing 15 and
    // margin 12 that is 59; without a picture the difference is zero and only the margin remains.
    l.message =
        Bounds(l.iconTextWidth - viewWidth + m.hMargin, m.vMargin, viewWidth, viewHeight);

    const int sideLeft = m.hMargin + (hasPicture ? m.picture.width() + m.hSpacing : 0);
    const int sideWidth = l.clientWidth - 2 * m.hMargin;

    // The don't-show-again box.
    if (m.hasCheck)
        l.check = Bounds(sideLeft, l.iconTextHeight + m.vMargin + m.vSpacing + 11, sideWidth, 17);

    // The divider under the picture and text.
    l.divider = Bounds(m.hMargin, l.iconTextHeight + m.vMargin + m.vSpacing,
                       l.clientWidth - 3 * m.hMargin, 0);

    // Buttons, row by row, each row right-aligned.
    int top = l.iconTextHeight + m.vMargin + m.vSpacing + 11;
    // The box is 17 high and the buttons move below it by that height plus a margin, less 3
    // pixels.
    if (m.hasCheck)
        top = top - 3 + m.vMargin + 17;
    for (int first = 0; first < m.buttonCount; first += perRow) {
        const int n = std::min(perRow, m.buttonCount - first);
        // Each row is aligned by its own button count, so a shorter last row still ends at the
        // right edge. In a 400-pixel window with margin 12, two 83-pixel buttons spaced by 6 start
        // at 214 and 303 and end at 386.
        int x = l.clientWidth - rowWidth(m, n) - m.hMargin - 2;
        for (int i = 0; i < n; ++i) {
            l.buttons.push_back(Bounds(x, top, m.buttonWidth, m.buttonHeight));
            x += m.buttonWidth + m.buttonSpacing;
        }
        top += rowStep;
    }

    // The countdown line under the buttons, or in a row of its own above them where it
    // would run into a button or the box.
    if (m.hasCountdown) {
        // This line usually shares its height with the last button row. With the 6 by 13 character
        // and no box, the countdown starts 56 pixels below the text block's height, while the
        // buttons span 40 to 64, so its width decides whether the two collide.
        const int cTop = (m.hasCheck ? l.iconTextHeight + m.vMargin + 2 * m.vSpacing +
                                           m.buttonHeight + 17
                                     : l.iconTextHeight + 2 * m.vSpacing + m.buttonHeight) +
                         extraRows;
        l.countdown = Bounds(sideLeft, cTop, sideWidth, kCountdownHeight);
        // The test uses the measured text width, not the full label width, since the label spans
        // the window and would collide with right-aligned buttons even when its text does not
        // reach them.
        const TRect text = Bounds(sideLeft, cTop, m.countdownWidth, kCountdownHeight);
        TRect dummy;
        bool overlaps = m.hasCheck && IntersectRect(dummy, text, Bounds(l.check.Left, l.check.Top,
                                                                         m.checkWidth + 17, 17));
        for (const TRect &b : l.buttons)
            overlaps = overlaps || IntersectRect(dummy, text, b);
        // The countdown takes the place of the first button row, and all buttons move down by its
        // height plus half a margin. The client height grows by the same amount, so the bottom
        // margin is kept.
        if (overlaps) {
            const int row = kCountdownHeight + m.vMargin / 2;
            const int firstTop = l.buttons.empty() ? top : l.buttons.front().Top;
            l.countdown = Bounds(sideLeft, firstTop, sideWidth, kCountdownHeight);
            for (TRect &b : l.buttons)
                OffsetRect(b, 0, row);
            l.clientHeight += row;
            l.countdownRow = true;
        }
    }
    return l;
}

// The layout within the work area: a message too tall for it scrolls.
MessageLayout layOutMessageInWorkArea(const MessageMeasures &m)
{
    // The first pass assumes the full text height. If the result, with the final 6 pixels, exceeds
    // the work area, the second pass shortens the message by exactly the excess, but not below
    // three lines of text. An empty message has nothing to scroll and keeps the first layout.
    MessageLayout l = layOutMessage(m, m.text.cy);
    const int excess = l.clientHeight + 6 - m.maxClientHeight;
    if (excess > 0 && m.text.cy > 0)
        l = layOutMessage(m, std::max(3 * m.charHeight, m.text.cy - excess));
    return l;
}

// The message label: draws with the flags it was measured with.
class MessageLabel : public TLabel
{
public:
    MessageLabel(TComponent *owner, bool rtl) : TLabel(owner), m_rtl(rtl) {}

protected:
    // Adds the flags used in measuring that the label does not set itself, so the lines break
    // where the layout expects them to.
    void DoDrawText(TRect &rect, unsigned flags) override
    {
        flags |= DT_EDITCONTROL;
        if (m_rtl)
            flags |= DT_RTLREADING;
        TLabel::DoDrawText(rect, flags);
    }

private:
    bool m_rtl;
};

// Reflects a rectangle about the window's vertical centre line. Left and right swap roles so the
// width stays positive: 214 to 297 in a 400-pixel window becomes 103 to 186.
TRect mirrored(const TRect &r, int clientWidth, bool rtl)
{
    return rtl ? TRect(clientWidth - r.Right, r.Top, clientWidth - r.Left, r.Bottom) : r;
}

// The window itself, its font and its handlers, before anything is measured.
std::unique_ptr<TDSAMessageForm> createMessageWindow(int helpCtx, bool rtl)
{
    // Owned by the active form when there is one, so that form's destruction also destroys this
    // window; showAndFree allows for it.
    auto form = std::make_unique<TDSAMessageForm>(Screen ? Screen->ActiveForm() : nullptr);
    TDSAMessageForm *f = form.get();
    applyMessageFont(f->Font());
    f->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    f->SetBorderStyle(bsDialog);
    f->SetPosition(poDesigned);
    // Lets the form see key presses ahead of the focused button, which the arrow keys, Ctrl+C and
    // the cancelling of the countdown rely on.
    f->SetKeyPreview(true);
    // The handlers hold a plain pointer to the form, which is sound because they are members of
    // that same form and do not outlive it.
    f->OnKeyDown = [f](TObject *s, quint16 &k, TShiftState sh) { f->CustomKeyDown(s, k, sh); };
    f->OnShow = [f](TObject *s) { f->CustomShow(s); };
    f->OnMouseDown = [f](TObject *s, TMouseButton b, TShiftState sh, int x, int y) {
        f->CustomMouseDown(s, b, sh, x, y);
    };
    f->setProperty("HelpContext", helpCtx);
    return form;
}

// The control names are a contract with the form's methods: Message, DontShowAgain, Countdown and
// Button0 onwards are found again by name. All named controls are owned by the form, so the lookup
// works even when the message label sits inside the scrolling page.
void createMessageControls(TDSAMessageForm *f, const MessageMeasures &m, const MessageLayout &l,
                           const QString &msg, const QImage &picture, const QStringList &buttons,
                           const QList<int> &results, const QString &checkCaption, int timeout,
                           int defaultButton, int cancelButton, int helpButton, bool rtl)
{
    const int cw = l.clientWidth;
    if (!picture.isNull()) {
        auto *image = new kit::MessagePicture(f);
        image->SetName(QStringLiteral("Image"));
        image->SetParent(f);
        image->SetPicture(picture);
        image->SetBoundsRect(mirrored(l.picture, cw, rtl));
    }

    auto *message = new MessageLabel(f, rtl);
    message->SetName(QStringLiteral("Message"));
    // The label must keep the rectangle from the layout instead of resizing itself to its caption.
    message->SetAutoSize(false);
    message->SetWordWrap(true);
    // Ampersands in the message are shown as they are, matching the DT_NOPREFIX it was measured
    // with.
    message->SetShowAccelChar(false);
    message->SetTransparent(true);
    if (rtl)
        message->SetAlignment(taRightJustify);
    message->SetCaption(msg);
    const TRect messageRect = mirrored(l.message, cw, rtl);
    if (l.scrolls) {
        // The page under the label scrolls inside the message's rectangle.
        auto *area = new QScrollArea(f);
        area->setObjectName(QStringLiteral("MessageScroll"));
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area->viewport()->setAutoFillBackground(false);
        area->setGeometry(messageRect.ToQRect());
        auto *page = new TWinControl(f);
        page->SetName(QStringLiteral("MessagePage"));
        // The page has the full text size while the area around it has just the visible height;
        // the difference is what can be scrolled.
        page->SetBounds(0, 0, m.text.cx, m.text.cy);
        area->setWidget(page);
        message->SetParent(page);
        message->SetBounds(0, 0, m.text.cx, m.text.cy);
        area->show();
    } else {
        message->SetParent(f);
        message->SetBoundsRect(messageRect);
    }

    if (m.hasCheck) {
        auto *box = new TLustrelCheckBox(f);
        box->SetName(QStringLiteral("DontShowAgain"));
        box->SetParent(f);
        box->SetCaption(QStringLiteral(" ") + checkCaption);
        box->SetBoundsRect(mirrored(l.check, cw, rtl));
    }

    if (m.hasCountdown) {
        auto *label = new TLabel(f);
        label->SetName(QStringLiteral("Countdown"));
        label->SetParent(f);
        label->SetAutoSize(false);
        label->SetTransparent(true);
        if (rtl)
            label->SetAlignment(taRightJustify);
        label->SetCaption(kit::countdownText(timeout));
        label->SetBoundsRect(mirrored(l.countdown, cw, rtl));
    }

    auto *divider = new TDottedDivider(f);
    divider->SetParent(f);
    // The layout leaves the divider's height at 0, as only the control knows its own thickness.
    const TRect d = mirrored(
        Bounds(l.divider.Left, l.divider.Top, l.divider.Width(), divider->Height()), cw, rtl);
    divider->SetBoundsRect(d);

    for (int i = 0; i < m.buttonCount; ++i) {
        auto *button = new TLustrelButton(f);
        button->SetName(QStringLiteral("Button%1").arg(i));
        button->SetParent(f);
        button->SetCaption(buttons[i]);
        // A result list shorter than the caption list gives the remaining buttons 0 instead of
        // reading past its end. A modal result of 0 does not end a modal window.
        button->SetModalResult(i < results.size() ? results[i] : 0);
        button->SetDefault(i == defaultButton);
        button->SetCancel(i == cancelButton);
        if (i == helpButton)
            button->OnClick = [f](TObject *) { f->HelpButtonClick(); };
        button->SetBoundsRect(mirrored(l.buttons[size_t(i)], cw, rtl));
    }
}

} // namespace

// Builds the window without showing it and hands ownership to the caller. The form is created
// first, because its font drives the measuring, then sized, positioned and filled with controls.
// Until the final release a unique_ptr holds it, so an exception on the way does not leak it.
TDSAMessageForm *bCreateDSAMessageForm(const QString &Caption, const QString &Msg,
                                       const QImage &Picture, const QStringList &Buttons,
                                       const QList<int> &Results, int HelpCtx,
                                       const QString &CheckCaption, TDlgCenterKind Center,
                                       int Timeout, int DefaultButton, int CancelButton,
                                       int HelpButton)
{
    const CentringArea area = findCentringArea(Center);
    // With an empty button list this gives -1, which matches no button.
    if (HelpButton == bLastButtonIndex)
        HelpButton = int(Buttons.size()) - 1;
    // A right-to-left application or message mirrors the whole window.
    const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft || Msg.isRightToLeft();

    std::unique_ptr<TDSAMessageForm> form = createMessageWindow(HelpCtx, rtl);
    TDSAMessageForm *f = form.get();
    // The form counts with the absolute value, while the signed one goes on to the measuring and
    // control creation, where the sign decides whether the countdown is visible.
    f->SetTimeout(std::abs(Timeout));

    // A one-pixel image is enough, as the canvas only measures text here and does not draw.
    QImage scratch(1, 1, QImage::Format_RGB32);
    TCanvas canvas(&scratch);
    canvas.Font()->Assign(*f->Font());
    const MessageMeasures m =
        measureMessage(canvas, area, Msg, Picture, Buttons, CheckCaption, Timeout, rtl);
    const MessageLayout l = layOutMessageInWorkArea(m);

    f->SetClientWidth(l.clientWidth);
    f->SetClientHeight(l.clientHeight);
    // Centred on the area, and kept inside the work area.
    int left = area.left + area.width / 2 - f->Width() / 2;
    int top = area.top + area.height / 2 - f->Height() / 2;
    const QRect work = area.workArea;
    // QRect::right() is the last pixel inside, hence the + 1. The outer maximum wins, so a window
    // wider than the work area keeps its left edge visible.
    left = std::max(work.left(), std::min(left, work.right() + 1 - f->Width()));
    // Leaves room for the 6 pixels added to the client height after the window has been placed.
    top = std::max(work.top(), std::min(top, work.bottom() + 1 - f->Height() - 6));
    f->SetBounds(left, top, f->Width(), f->Height());
    f->SetCaption(Caption.isEmpty() ? (Application ? Application->Title() : QString()) : Caption);

    createMessageControls(f, m, l, Msg, Picture, Buttons, Results, CheckCaption, Timeout,
                          DefaultButton, CancelButton, HelpButton, rtl);
    // The frame's bottom edge.
    f->SetClientHeight(f->ClientHeight() + 6);

    kit::MessageFormMetrics &out = lastMetrics();
    // Filled by position, so the values must stay in the order the struct declares its members.
    // The width is the layout's, the height the final one including the bottom edge.
    out = kit::MessageFormMetrics{m.charWidth,     m.charHeight,   m.hMargin,      m.vMargin,
                                  m.hSpacing,      m.vSpacing,     m.buttonWidth,  m.buttonHeight,
                                  m.buttonSpacing, m.text.cx,      m.text.cy,      l.iconTextWidth,
                                  l.iconTextHeight, l.clientWidth, f->ClientHeight()};
    return form.release();
}

// ---------------------------------------------------------------------------------------

namespace {

// Shows the window modally, takes ownership of it and returns the modal result.
int showAndFree(TDSAMessageForm *form)
{
    std::unique_ptr<TDSAMessageForm> owned(form);
    // Becomes null if the form is destroyed while the modal loop runs. The unique_ptr must then
    // let go, or it would delete the form a second time.
    QPointer<TDSAMessageForm> guard(form);
    const int result = form->ShowModal();
    if (!guard)
        (void)owned.release(); // freed by its owner meanwhile
    return result;
}

} // namespace

// The other message functions end up here. The empty check caption means no don't-show-again box,
// since a plain integer result could not report its state.
int bMessageDlgEx(const QString &Caption, const QString &Msg, const QImage &Picture,
                  const QStringList &Buttons, const QList<int> &Results, int HelpCtx,
                  TDlgCenterKind Center, int Timeout, int DefaultButton, int CancelButton,
                  int HelpButton)
{
    return showAndFree(bCreateDSAMessageForm(Caption, Msg, Picture, Buttons, Results, HelpCtx,
                                             QString(), Center, Timeout, DefaultButton,
                                             CancelButton, HelpButton));
}

int bMessageDlgEx(const QString &Caption, const QString &Msg, TMsgDlgType DlgType,
                  const QStringList &Buttons, const QList<int> &Results, int HelpCtx,
                  TDlgCenterKind Center, int Timeout, int DefaultButton, int CancelButton,
                  int HelpButton)
{
    // an empty caption leaves the window the application title
    return bMessageDlgEx(Caption, Msg, kit::msgDlgTypeIcon(DlgType), Buttons, Results, HelpCtx, Center, Timeout,
                         DefaultButton, CancelButton, HelpButton);
}

// Uses the type's standard title as the caption. For mtCustom that title is empty, so the window
// shows the application title.
int bMessageDlgEx(const QString &Msg, TMsgDlgType DlgType, const QStringList &Buttons,
                  const QList<int> &Results, int HelpCtx, TDlgCenterKind Center, int Timeout,
                  int DefaultButton, int CancelButton, int HelpButton)
{
    return bMessageDlgEx(kit::msgDlgTypeTitle(DlgType), Msg, DlgType, Buttons, Results, HelpCtx,
                         Center, Timeout, DefaultButton, CancelButton, HelpButton);
}

// Translates the button set and the three button kinds into lists and indexes, then joins the
// list-based path. The return value is the chosen button's result from the table.
int bMessageDlg(const QString &Caption, const QString &Msg, const QImage &Picture,
                TMsgDlgButtons Buttons, int HelpCtx, TDlgCenterKind Center, int Timeout,
                TMsgDlgBtn DefaultButton, TMsgDlgBtn CancelButton, TMsgDlgBtn HelpButton)
{
    const kit::MsgDlgArrays a = kit::msgDlgArrays(Buttons, DefaultButton, CancelButton, HelpButton);
    return bMessageDlgEx(Caption, Msg, Picture, a.captions, a.results, HelpCtx, Center, Timeout,
                         a.defaultIndex, a.cancelIndex, a.helpIndex);
}

int bMessageDlg(const QString &Caption, const QString &Msg, TMsgDlgType DlgType,
                TMsgDlgButtons Buttons, int HelpCtx, TDlgCenterKind Center, int Timeout,
                TMsgDlgBtn DefaultButton, TMsgDlgBtn CancelButton, TMsgDlgBtn HelpButton)
{
    return bMessageDlg(Caption, Msg, kit::msgDlgTypeIcon(DlgType), Buttons, HelpCtx, Center, Timeout,
                       DefaultButton, CancelButton, HelpButton);
}

int bMessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx,
                TDlgCenterKind Center, int Timeout, TMsgDlgBtn DefaultButton,
                TMsgDlgBtn CancelButton, TMsgDlgBtn HelpButton)
{
    return bMessageDlg(kit::msgDlgTypeTitle(DlgType), Msg, DlgType, Buttons, HelpCtx, Center,
                       Timeout, DefaultButton, CancelButton, HelpButton);
}

// Without a message type the picture is the application icon and the caption is fixed.
int bMessageDlg(const QString &Msg, TMsgDlgButtons Buttons, int HelpCtx, TDlgCenterKind Center,
                int Timeout, TMsgDlgBtn DefaultButton, TMsgDlgBtn CancelButton,
                TMsgDlgBtn HelpButton)
{
    return bMessageDlg(QStringLiteral("Message"), Msg, kit::mainIcon(), Buttons, HelpCtx, Center,
                       Timeout, DefaultButton, CancelButton, HelpButton);
}

// mtCustom gives no picture and the empty caption gives the application title. With OK as the sole
// button, the mbDefault arguments make it both the default and the cancel button, and Help is not
// found in the set.
int bShowMessage(const QString &Msg, TDlgCenterKind Center, int Timeout)
{
    return bMessageDlg(QString(), Msg, mtCustom, TMsgDlgButtons{mbOK}, 0, Center, Timeout,
                       mbDefault, mbDefault, mbHelp);
}

int bShowMessageFmt(const QString &Msg, const QVariantList &Args, TDlgCenterKind Center,
                    int Timeout)
{
    return bShowMessage(FormatList(Msg, Args), Center, Timeout);
}
