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
#include <QStyle>

#include <algorithm>
#include <memory>

namespace {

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
constexpr int kStdButtonCount = int(sizeof(kStdButtons) / sizeof(kStdButtons[0]));

const char *const kTypeTitles[] = {"Warning", "Error", "Information", "Confirm", ""};

const char *const kCountdownFormat = "This dialog is closing in %d %s.";

kit::MessageFormMetrics &lastMetrics()
{
    static kit::MessageFormMetrics m;
    return m;
}

QRect screenGeometry()
{
    QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

// The font the system shows messages in.
void applyMessageFont(TFont *font)
{
    font->SetName(QStringLiteral("Tahoma"));
    font->SetHeight(-11);
}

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

bool TMsgDlgButtons::contains(TMsgDlgBtn button) const
{
    return button >= 0 && button < kStdButtonCount && (m_bits & (1u << button));
}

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
    static QImage icon;
    if (!icon.isNull())
        return icon;
    const QString res = platform::findImageResource(QStringLiteral("MAINICON"));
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
    if (defaultButton == mbDefault)
        defaultButton = buttons.contains(mbOK) ? mbOK : buttons.contains(mbYes) ? mbYes : mbRetry;
    if (cancelButton == mbDefault)
        cancelButton = buttons.contains(mbCancel) ? mbCancel : buttons.contains(mbNo) ? mbNo : mbOK;
    if (helpButton == mbDefault)
        helpButton = mbHelp;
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
    m_timer.setInterval(1000);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { guarded([this] { TimerEvent(); }); });
}

TDSAMessageForm::~TDSAMessageForm() { m_timer.stop(); }

QString TDSAMessageForm::TimeoutUnit(int count)
{
    return count == 1 ? QStringLiteral("second") : QStringLiteral("seconds");
}

bool TDSAMessageForm::IsDSAChecked() const
{
    auto *box = dynamic_cast<TLustrelCheckBox *>(FindComponent(QStringLiteral("DontShowAgain")));
    return box && box->Checked();
}

void TDSAMessageForm::CancelAutoClose()
{
    m_timer.stop();
    if (m_countdown) {
        TLabel *label = m_countdown.data();
        m_countdown = nullptr;
        delete label;
    }
}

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

void TDSAMessageForm::TimerEvent()
{
    --m_timeout;
    if (m_timeout > 0) {
        if (m_countdown)
            m_countdown->SetCaption(kit::countdownText(m_timeout));
        return;
    }
    m_timer.stop();
    for (int i = 0; i < ComponentCount(); ++i) {
        auto *button = dynamic_cast<TLustrelButton *>(Components(i));
        if (button && button->Default()) {
            button->Click();
            return;
        }
    }
    Close();
}

void TDSAMessageForm::CustomKeyDown(TObject *, quint16 &Key, TShiftState Shift)
{
    CancelAutoClose();
    const TShiftState mods = Shift & TShiftState(ssShift | ssAlt | ssCtrl);
    if (Key == 'C' && mods == TShiftState(ssCtrl)) {
        QApplication::beep();
        WriteToClipBoard(GetFormText());
    }
}

void TDSAMessageForm::CustomMouseDown(TObject *, TMouseButton, TShiftState, int, int)
{
    CancelAutoClose();
}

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
    asker.SetParent(nullptr);
}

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

TDSAMessageForm *bCreateDSAMessageForm(const QString &Caption, const QString &Msg,
                                       const QImage &Picture, const QStringList &Buttons,
                                       const QList<int> &Results, int HelpCtx,
                                       const QString &CheckCaption, TDlgCenterKind Center,
                                       int Timeout, int DefaultButton, int CancelButton,
                                       int HelpButton)
{
    // 1. The centring area.
    const QRect screen = screenGeometry();
    TCustomForm *centerForm = nullptr;
    if (Center == dckMainForm && Application)
        centerForm = Application->MainForm();
    else if (Center == dckActiveForm && Screen)
        centerForm = Screen->ActiveForm();
    int areaLeft = 0, areaTop = 0, areaWidth = screen.width(), areaHeight = screen.height();
    if (centerForm) {
        areaLeft = centerForm->Left();
        areaTop = centerForm->Top();
        areaWidth = centerForm->Width();
        areaHeight = centerForm->Height();
    }

    // 2.
    const int buttonCount = int(Buttons.size());
    if (HelpButton == bLastButtonIndex)
        HelpButton = buttonCount - 1;

    // 3.
    auto form = std::make_unique<TDSAMessageForm>(Screen ? Screen->ActiveForm() : nullptr);
    TDSAMessageForm *f = form.get();
    applyMessageFont(f->Font());
    f->setLayoutDirection(QGuiApplication::layoutDirection());
    f->SetBorderStyle(bsDialog);
    f->SetPosition(poDesigned);
    f->SetKeyPreview(true);
    f->OnKeyDown = [f](TObject *s, quint16 &k, TShiftState sh) { f->CustomKeyDown(s, k, sh); };
    f->OnShow = [f](TObject *s) { f->CustomShow(s); };
    f->OnMouseDown = [f](TObject *s, TMouseButton b, TShiftState sh, int x, int y) {
        f->CustomMouseDown(s, b, sh, x, y);
    };
    f->setProperty("HelpContext", HelpCtx);
    const bool rtl = f->layoutDirection() == Qt::RightToLeft;
    const unsigned rtlFlags = rtl ? unsigned(DT_RTLREADING) : 0u;

    // 4. Measures from the average character of the window's font.
    QImage scratch(1, 1, QImage::Format_RGB32);
    TCanvas canvas(&scratch);
    canvas.Font()->Assign(*f->Font());
    const TSize letters = canvas.TextExtent(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    const int cw = letters.cx / 52;
    const int ch = letters.cy;
    const int hMargin = MulDiv(8, cw, 4);
    const int vMargin = MulDiv(8, ch, 8);
    const int hSpacing = MulDiv(10, cw, 4);
    const int vSpacing = MulDiv(10, ch, 8);
    int buttonWidth = MulDiv(55, cw, 4);
    for (const QString &c : Buttons) {
        const TSize s = measure(canvas, c, 0, DT_SINGLELINE | rtlFlags);
        buttonWidth = std::max(buttonWidth, s.cx + 8);
    }
    const int buttonHeight = MulDiv(15, ch, 8);
    const int buttonSpacing = MulDiv(4, cw, 4);

    // 5.
    f->SetTimeout(std::abs(Timeout));

    // 6. Text width limit.
    int limit = screen.width() / 2;
    if (centerForm && 2 * areaLeft + areaWidth < limit)
        limit = 2 * areaLeft + areaWidth;
    const unsigned textFlags = DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX | rtlFlags;
    const TSize text = Msg.isEmpty() ? TSize() : measure(canvas, Msg, limit, textFlags);

    // 7.
    const bool hasCheck = !CheckCaption.isEmpty();
    const int checkWidth =
        hasCheck ? measure(canvas, CheckCaption, screen.width() / 2, textFlags & ~unsigned(DT_NOPREFIX)).cx : 0;
    const QString countdown = Timeout > 0 ? kit::countdownText(Timeout) : QString();
    const int countdownWidth =
        Timeout > 0 ? measure(canvas, countdown, screen.width() / 2, textFlags).cx : 0;

    // 8.
    const bool hasPicture = !Picture.isNull();
    int iconTextWidth = text.cx, iconTextHeight = text.cy;
    if (hasPicture) {
        iconTextWidth = text.cx + Picture.width() + hSpacing;
        iconTextHeight = std::max(text.cy, Picture.height());
    }

    // 9.
    const int groupWidth =
        buttonCount > 0 ? buttonCount * buttonWidth + (buttonCount - 1) * buttonSpacing : 0;

    // 10, 11.
    const int clientWidth =
        std::max(400, std::max({iconTextWidth, groupWidth, checkWidth + 17, countdownWidth}) +
                          2 * hMargin);
    int clientHeight = iconTextHeight + buttonHeight + vSpacing + vMargin;
    if (hasCheck)
        clientHeight += vMargin + 17;
    clientHeight += Timeout > 0 ? vMargin + 13 : vMargin;
    f->SetClientWidth(clientWidth);
    f->SetClientHeight(clientHeight);

    // 12.
    f->SetBounds(areaLeft + areaWidth / 2 - f->Width() / 2,
                 areaTop + areaHeight / 2 - f->Height() / 2, f->Width(), f->Height());

    // 13.
    f->SetCaption(Caption.isEmpty() ? (Application ? Application->Title() : QString()) : Caption);

    // 14.
    if (hasPicture) {
        auto *image = new kit::MessagePicture(f);
        image->SetName(QStringLiteral("Image"));
        image->SetParent(f);
        image->SetPicture(Picture);
        image->SetBounds(hMargin, vMargin, Picture.width(), Picture.height());
    }

    // 15.
    auto *message = new TLabel(f);
    message->SetName(QStringLiteral("Message"));
    message->SetParent(f);
    message->SetAutoSize(false);
    message->SetWordWrap(true);
    message->SetShowAccelChar(false);
    message->SetTransparent(true);
    message->SetCaption(Msg);
    int messageLeft = iconTextWidth - text.cx + hMargin;
    if (rtl)
        messageLeft = clientWidth - messageLeft - text.cx;
    message->SetBounds(messageLeft, vMargin, text.cx, text.cy);

    const int sideLeft = hMargin + (hasPicture ? Picture.width() + hSpacing : 0);
    const int sideWidth = clientWidth - 2 * hMargin;

    // 16.
    if (hasCheck) {
        auto *box = new TLustrelCheckBox(f);
        box->SetName(QStringLiteral("DontShowAgain"));
        box->SetParent(f);
        box->SetCaption(QStringLiteral(" ") + CheckCaption);
        box->SetBounds(sideLeft, iconTextHeight + vMargin + vSpacing + 11, sideWidth, 17);
    }

    // 17.
    if (Timeout > 0) {
        auto *label = new TLabel(f);
        label->SetName(QStringLiteral("Countdown"));
        label->SetParent(f);
        label->SetAutoSize(false);
        label->SetTransparent(true);
        label->SetCaption(countdown);
        const int top = hasCheck
                            ? iconTextHeight + vMargin + 2 * vSpacing + buttonHeight + 17
                            : iconTextHeight + 2 * vSpacing + buttonHeight;
        label->SetBounds(sideLeft, top, sideWidth, 13);
    }

    // 18.
    auto *divider = new TDottedDivider(f);
    divider->SetParent(f);
    divider->SetBounds(hMargin, iconTextHeight + vMargin + vSpacing, f->Width() - 3 * hMargin,
                       divider->Height());

    // 19.
    int x = clientWidth - groupWidth - hMargin - 2;
    int top = iconTextHeight + vMargin + vSpacing + 11;
    if (hasCheck)
        top = top - 3 + vMargin + 17;
    for (int i = 0; i < buttonCount; ++i) {
        auto *button = new TLustrelButton(f);
        button->SetName(QStringLiteral("Button%1").arg(i));
        button->SetParent(f);
        button->SetCaption(Buttons[i]);
        button->SetModalResult(i < Results.size() ? Results[i] : 0);
        button->SetDefault(i == DefaultButton);
        button->SetCancel(i == CancelButton);
        if (i == HelpButton)
            button->OnClick = [f](TObject *) { f->HelpButtonClick(); };
        button->SetBounds(x, top, buttonWidth, buttonHeight);
        x += buttonWidth + buttonSpacing;
    }

    // 20.
    f->SetClientHeight(f->ClientHeight() + 6);

    kit::MessageFormMetrics &m = lastMetrics();
    m = kit::MessageFormMetrics{cw,          ch,          hMargin,      vMargin,      hSpacing,
                                vSpacing,    buttonWidth, buttonHeight, buttonSpacing, text.cx,
                                text.cy,     iconTextWidth, iconTextHeight, clientWidth,
                                f->ClientHeight()};
    return form.release();
}

// ---------------------------------------------------------------------------------------

namespace {

int showAndFree(TDSAMessageForm *form)
{
    std::unique_ptr<TDSAMessageForm> owned(form);
    QPointer<TDSAMessageForm> guard(form);
    const int result = form->ShowModal();
    if (!guard)
        (void)owned.release(); // freed by its owner meanwhile
    return result;
}

} // namespace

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
    return bMessageDlgEx(Caption.isEmpty() ? kit::msgDlgTypeTitle(DlgType) : Caption, Msg,
                         kit::msgDlgTypeIcon(DlgType), Buttons, Results, HelpCtx, Center, Timeout,
                         DefaultButton, CancelButton, HelpButton);
}

int bMessageDlgEx(const QString &Msg, TMsgDlgType DlgType, const QStringList &Buttons,
                  const QList<int> &Results, int HelpCtx, TDlgCenterKind Center, int Timeout,
                  int DefaultButton, int CancelButton, int HelpButton)
{
    return bMessageDlgEx(kit::msgDlgTypeTitle(DlgType), Msg, DlgType, Buttons, Results, HelpCtx,
                         Center, Timeout, DefaultButton, CancelButton, HelpButton);
}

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
    return bMessageDlg(Caption.isEmpty() ? kit::msgDlgTypeTitle(DlgType) : Caption, Msg,
                       kit::msgDlgTypeIcon(DlgType), Buttons, HelpCtx, Center, Timeout,
                       DefaultButton, CancelButton, HelpButton);
}

int bMessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx,
                TDlgCenterKind Center, int Timeout, TMsgDlgBtn DefaultButton,
                TMsgDlgBtn CancelButton, TMsgDlgBtn HelpButton)
{
    return bMessageDlg(kit::msgDlgTypeTitle(DlgType), Msg, DlgType, Buttons, HelpCtx, Center,
                       Timeout, DefaultButton, CancelButton, HelpButton);
}

int bMessageDlg(const QString &Msg, TMsgDlgButtons Buttons, int HelpCtx, TDlgCenterKind Center,
                int Timeout, TMsgDlgBtn DefaultButton, TMsgDlgBtn CancelButton,
                TMsgDlgBtn HelpButton)
{
    return bMessageDlg(QStringLiteral("Message"), Msg, kit::mainIcon(), Buttons, HelpCtx, Center,
                       Timeout, DefaultButton, CancelButton, HelpButton);
}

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
