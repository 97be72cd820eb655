// The skinned date-time picker: the field, its frame and drop button, the drop-down calendar.

#include "LustrelKit/bDateTimePicker.h"

#include "LustrelKit/LustrelMedia.h"
#include "LustrelKit/LustrelTools.h"
#include "LustrelKit/bAccessible.h"

#include "qlnplatform/Forms.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>

namespace {

// Wraps a Qt date-time edit in a self-painted frame with a drop button, a pop-up calendar and an
// optional free-text editor. RecreateWnd rebuilds the field from kind, mode and locale format.
// User changes arrive from the field through fieldChanged, from the calendar through
// dropDownClosed and from typed text through closeUserEdit; all three end in NotifyDateTimeChange,
// which stores the value and fires OnChange. Writes made by the program run with m_settingField
// set, so fieldChanged ignores them. Keys pass through the control's event filter before the field
// sees them.
const char *const kImageNames[8] = {"bEditTopLeft",  "bEditTop", "bEditTopRight", "bEditRight",
                                    "bEditBotRight", "bEditBot", "bEditBotLeft",  "bEditLeft"};

// A format names a date or time part somewhere outside quotes.
bool hasSections(const QString &format)
{
    bool quoted = false;
    for (QChar c : format) {
        // A doubled quote toggles twice and changes nothing. In "'day' d" the quoted d is skipped
        // and the last one gives true; "'day'" alone gives false, and SendFormat then shows it as
        // literal text.
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && QStringLiteral("dMyhHmszapAP").contains(c))
            return true;
    }
    return false;
}

QString dateText(TDateTime v) { return QLocale().toString(platform::toQDate(v), QLocale::ShortFormat); }

} // namespace

namespace kit {

DateTimeField::DateTimeField(TLustrelCommonCalendar *owner) : QDateTimeEdit(owner), m_owner(owner)
{
    setFrame(false);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setCalendarPopup(false);
    // The same limits, the years 100 to 9999, are what MsgSetRange falls back on when no minimum
    // or maximum is set.
    setMinimumDateTime(QDateTime(QDate(100, 1, 1), QTime(0, 0)));
    setMaximumDateTime(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)));
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    setTimeSpec(Qt::LocalTime);
}

void DateTimeField::setLiteralText(const QString &text)
{
    // A null string means normal date display, an empty one means a literal blank. QString
    // compares the two as equal, hence the extra isNull test.
    if (m_literal == text && m_literal.isNull() == text.isNull())
        return;
    m_literal = text;
    // the shown text comes from textFromDateTime: make the edit ask again
    const QDateTime v = dateTime();
    // The value is moved by a second and back so that it really changes and the text is rebuilt;
    // with signals blocked the owner does not take this for user input.
    const bool blocked = blockSignals(true);
    setDateTime(v.addSecs(1));
    setDateTime(v);
    blockSignals(blocked);
    lineEdit()->setText(textFromDateTime(v));
}

QString DateTimeField::textFromDateTime(const QDateTime &value) const
{
    return m_literal.isNull() ? QDateTimeEdit::textFromDateTime(value) : m_literal;
}

QDateTime DateTimeField::dateTimeFromText(const QString &text) const
{
    // While a literal is shown any text stands for the current value, so parsing the literal
    // cannot alter the date.
    return m_literal.isNull() ? QDateTimeEdit::dateTimeFromText(text) : dateTime();
}

QValidator::State DateTimeField::validate(QString &input, int &pos) const
{
    // The literal need not fit the display format, so it is accepted before the base class can
    // judge it.
    if (!m_literal.isNull() && input == m_literal)
        return QValidator::Acceptable;
    return QDateTimeEdit::validate(input, pos);
}

void DateTimeField::keyPressEvent(QKeyEvent *e)
{
    // The base handler may both change the value and move to another section. The index is taken
    // before it, and m_typing is set around it so that the change it emits counts as typed;
    // AdvanceField compares afterwards.
    const int before = currentSectionIndex();
    m_typing = !e->text().isEmpty() && e->text()[0].isPrint();
    QDateTimeEdit::keyPressEvent(e);
    const bool typed = m_typing;
    m_typing = false;
    if (typed)
        m_owner->AdvanceField(before);
}

void DateTimeField::focusInEvent(QFocusEvent *e)
{
    // The base class goes first because it makes a selection of its own, which the lines below
    // replace. Focus coming back from the closed calendar has the pop-up reason and leaves the
    // section as it was.
    QDateTimeEdit::focusInEvent(e);
    // the first field selected, as the system picker starts; a literal text has no fields
    if (isLiteral())
        lineEdit()->deselect();
    else if (e->reason() != Qt::PopupFocusReason)
        setSelectedSection(sectionAt(0));
}

// ---------------------------------------------------------------------------------------

CalendarDropDown::CalendarDropDown(TComponent *AOwner) : TCustomControl(AOwner)
{
    setTopLevelWindow(true);
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    SetVisible(false);
    SetColor(clWindow);
    SetParentColor(false);
    setContentsMargins(1, 1, 1, 1);
    m_calendar = new TLustrelCalendar(this);
    m_calendar->SetParent(this);
    m_calendar->SetIsPopup(true);
    m_calendar->SetBounds(0, 0, 0, 0);
    m_calendar->OnClick = [this](TObject *) { CloseUp(true); };
    // The calendar holds the focus while open, so its keys have to be caught here for the closing
    // keys to work.
    m_calendar->installEventFilter(this);
}

CalendarDropDown::~CalendarDropDown()
{
    // Once destruction has begun, CloseUp returns at once and OnCloseUp is not called.
    m_closing = true;
}

void CalendarDropDown::PopupAt(const TRect &anchor, bool alignRight)
{
    // The two extra pixels are the one-pixel margin on either side, where Paint draws the border.
    const int w = m_calendar->Width() + 2, h = m_calendar->Height() + 2;
    int x = alignRight ? anchor.Right - w : anchor.Left;
    int y = anchor.Bottom;
    QScreen *screen = QGuiApplication::screenAt(QPoint(anchor.Left, anchor.Bottom));
    // The anchor's corner can lie outside all screens, for example when the window is partly
    // dragged off; the primary screen is used then.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect work = screen->availableGeometry();
        // QRect::right() is the last pixel inside, so the edge is right() + 1. On a screen from 0
        // to 1919, x = 1800 and w = 200 give 2000 > 1920, and x becomes 1720.
        if (x + w > work.right() + 1)
            x = work.right() + 1 - w;
        if (y + h > work.bottom() + 1)
            y = anchor.Top - h; // no room below: it opens above
        // These come last so that the left and top edges win when the calendar is larger than the
        // free area or does not fit above either.
        x = std::max(x, work.left());
        y = std::max(y, work.top());
    }
    SetBounds(x, y, w, h);
    Show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void CalendarDropDown::CloseUp(bool accepted)
{
    if (m_closing)
        return;
    // Set before hide(), whose hideEvent would otherwise call CloseUp(false) and turn an accepted
    // pick into a cancel. It also makes closing a one-time event; DropDown creates a new object
    // for each opening.
    m_closing = true;
    m_accepted = accepted;
    hide();
    if (OnCloseUp)
        OnCloseUp(accepted);
}

void CalendarDropDown::KeyDown(quint16 &key, TShiftState shift)
{
    // Masks out the mouse-button flags, so that F4 counts as unmodified even with a button held.
    const TShiftState mods = shift & TShiftState(ssShift | ssCtrl | ssAlt);
    if (key == VK_ESCAPE || (key == VK_F4 && mods == TShiftState()) ||
        (key == VK_UP && mods == TShiftState(ssAlt))) {
        // A zero key tells the event filter that it was used up and must not reach the calendar.
        key = 0;
        CloseUp(false);
    }
}

bool CalendarDropDown::eventFilter(QObject *watched, QEvent *event)
{
    // the keys that close it, before the calendar sees them
    if (watched == m_calendar && event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        quint16 key = platform::virtualKey(ke->key(), ke->modifiers());
        const TShiftState shift = platform::shiftState(ke->modifiers(), Qt::NoButton);
        bool handled = false;
        guarded([&] {
            KeyDown(key, shift);
            handled = key == 0;
        });
        if (handled)
            return true;
    }
    return TCustomControl::eventFilter(watched, event);
}

void CalendarDropDown::hideEvent(QHideEvent *e)
{
    TCustomControl::hideEvent(e);
    // a click outside hides a pop-up window
    if (!m_closing)
        CloseUp(false);
}

void CalendarDropDown::Paint()
{
    TCanvas &c = *Canvas();
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(TColor(0x555555));
    // Client coordinates start inside the one-pixel margin, so -1 and +1 put the frame on the
    // margin, clear of the calendar.
    c.FrameRect(TRect(-1, -1, ClientWidth() + 1, ClientHeight() + 1));
}

} // namespace kit

// ---------------------------------------------------------------------------------------

TLustrelCommonCalendar::TLustrelCommonCalendar(TComponent *AOwner) : TWinControl(AOwner)
{
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWhite);
    setAutoFillBackground(false);
    setContentsMargins(1, 1, 1, 1);
    // Each image gets the index of its name, and buildFrame picks images by the dti constants, so
    // the order of names must match those constants.
    for (int i = 0; i < 8; ++i)
        m_images[size_t(i)] = LoadSkinImage(QString::fromLatin1(kImageNames[i]));
    // Follows the style's scroll bar width: an extent of 16 makes a button of 22 pixels.
    m_buttonWidth = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 6;
    m_dateTime = Now();
    // Code that runs before this line has no field to work on, which is why Resize,
    // EnabledChanged, ColorChanged and FontChanged test m_field. The two calls below then pass
    // colour and font on to it.
    m_field = new kit::DateTimeField(this);
    m_field->installEventFilter(this);
    // Focus given to the control goes straight to the field.
    setFocusProxy(m_field);
    ColorChanged();
    FontChanged();
    QObject::connect(m_field, &QDateTimeEdit::dateTimeChanged, this,
                     [this](const QDateTime &v) { guarded([&] { fieldChanged(v); }); });
    SetBounds(Left(), Top(), 186, 21);
    // Gives the field its format, the current time set above and its place, once the size is
    // known.
    RecreateWnd();
}

TLustrelCommonCalendar::~TLustrelCommonCalendar()
{
    // Goes first, while the rest of the control is intact; its destructor blocks the closing
    // callback.
    delete m_dropDown.data();
    // the field reports its last focus change while it goes: not to a half-destroyed owner
    QObject::disconnect(m_field, nullptr, this, nullptr);
    m_field->removeEventFilter(this);
    delete m_field;
    m_field = nullptr;
}

QString TLustrelCommonCalendar::LocaleFormat() const
{
    const QLocale &locale = m_locale;
    // A time field ignores m_format: the long and short choice applies to dates alone.
    if (m_kind == dtkTime)
        return locale.timeFormat(QLocale::ShortFormat);
    return platform::widenYear(locale.dateFormat(m_format == dfLong ? QLocale::LongFormat : QLocale::ShortFormat));
}

void TLustrelCommonCalendar::RecreateWnd()
{
    // The calendar and the text editor belong to the old setup, so both are closed and what they
    // hold is dropped.
    CloseDropDown(false);
    closeUserEdit(false);
    // A format given through SendFormat does not survive: the field returns to the locale's own,
    // read afresh here.
    m_sentFormat.clear();
    m_locale = QLocale();
    m_field->setLocale(m_locale);
    // The arrows appear in exactly the cases where ButtonRect is empty, so the field has either
    // arrows or a drop button.
    m_field->setButtonSymbols(m_mode == dmUpDown || m_kind == dtkTime ? QAbstractSpinBox::UpDownArrows
                                                                      : QAbstractSpinBox::NoButtons);
    // Changing format and value makes the field emit changes; the flag keeps them from reaching
    // OnChange.
    m_settingField = true;
    m_field->setLiteralText(QString());
    m_field->setDisplayFormat(LocaleFormat());
    const QDateTime v = platform::toQDateTime(m_dateTime);
    if (v.isValid())
        m_field->setDateTime(v);
    m_settingField = false;
    layoutField();
    CreateWnd();
    RepaintFrame();
}

void TLustrelCommonCalendar::SetFieldKind(TDateTimeKind value)
{
    // The early return matters beyond speed: RecreateWnd would close an open calendar and discard
    // a format that was sent.
    if (m_kind == value)
        return;
    m_kind = value;
    RecreateWnd();
}

void TLustrelCommonCalendar::SetFieldMode(TDTDateMode value)
{
    if (m_mode == value)
        return;
    m_mode = value;
    RecreateWnd();
}

void TLustrelCommonCalendar::SetFieldFormat(TDTDateFormat value)
{
    if (m_format == value)
        return;
    m_format = value;
    RecreateWnd();
}

// Needs no rebuild: DropDown reads it when it places the calendar.
void TLustrelCommonCalendar::SetFieldAlignment(TDTCalAlignment value) { m_alignment = value; }

void TLustrelCommonCalendar::SetFieldParsesInput(bool value)
{
    m_parseInput = value;
    if (!value)
        closeUserEdit(false);
}

void TLustrelCommonCalendar::SendFormat(const QString &format)
{
    m_sentFormat = format;
    m_settingField = true;
    // Three cases: an empty format returns to the locale's, one with date or time parts such as
    // "dd.MM.yyyy" becomes the display format, and one without, such as "--", is shown as it
    // stands while the field keeps its date.
    if (format.isEmpty()) {
        m_field->setLiteralText(QString());
        m_field->setDisplayFormat(LocaleFormat());
    } else if (hasSections(format)) {
        m_field->setLiteralText(QString());
        m_field->setDisplayFormat(platform::widenYear(format));
    } else {
        m_field->setLiteralText(format);
    }
    m_settingField = false;
    m_field->update();
}

TDateTime TLustrelCommonCalendar::FieldDateTime() const
{
    return platform::fromQDateTime(m_field->dateTime());
}

// Writes the field and leaves m_dateTime to the callers, who store the value only on true. It
// refuses quietly where SetDateTime throws.
bool TLustrelCommonCalendar::MsgSetDateTime(TDateTime value)
{
    // Zero means no limit, and only the date parts count: with a maximum of 31 May, 31 May at
    // 18:00 is still accepted.
    if ((m_minDate != 0 && DateOf(value) < DateOf(m_minDate)) ||
        (m_maxDate != 0 && DateOf(value) > DateOf(m_maxDate)))
        return false;
    const QDateTime v = platform::toQDateTime(value);
    // The field would move a value outside its own limits to the nearest one, so such a value is
    // refused here and the caller learns of it.
    if (!v.isValid() || v < m_field->minimumDateTime() || v > m_field->maximumDateTime())
        return false;
    m_settingField = true;
    m_field->setDateTime(v);
    m_settingField = false;
    return true;
}

bool TLustrelCommonCalendar::MsgSetCalColors()
{
    // Colours have a target only while the calendar exists; DropDown calls this again for each new
    // one.
    if (TLustrelCalendar *cal = DropDownCalendar()) {
        cal->SetColor(m_calColors.BackColor);
        cal->Font()->SetColor(m_calColors.TextColor);
    }
    return true;
}

bool TLustrelCommonCalendar::MsgSetRange()
{
    // A narrower range can make the field move its value; that must not look like user input.
    m_settingField = true;
    const QDate lo = m_minDate != 0 ? platform::toQDate(m_minDate) : QDate(100, 1, 1);
    const QDate hi = m_maxDate != 0 ? platform::toQDate(m_maxDate) : QDate(9999, 12, 31);
    m_field->setDateRange(lo, hi);
    m_settingField = false;
    return true;
}

// The limits throw with a message that names both dates. A value that the field refuses for other
// reasons leaves m_dateTime as it was, and no OnChange is fired for a value set by the program.
void TLustrelCommonCalendar::SetDateTime(TDateTime value)
{
    if (m_minDate != 0 && DateOf(value) < DateOf(m_minDate))
        throw EDateTimeError(QStringLiteral("The date %1 is before the earliest date allowed here, %2.")
                                 .arg(dateText(value), dateText(m_minDate)));
    if (m_maxDate != 0 && DateOf(value) > DateOf(m_maxDate))
        throw EDateTimeError(QStringLiteral("The date %1 is after the latest date allowed here, %2.")
                                 .arg(dateText(value), dateText(m_maxDate)));
    if (MsgSetDateTime(value))
        m_dateTime = value;
}

// Keeps the time of day; SetTime is the counterpart that keeps the date.
void TLustrelCommonCalendar::SetDate(TDateTime value) { SetDateTime(CombineDateTime(value, TimeOf(m_dateTime))); }

void TLustrelCommonCalendar::SetTime(TDateTime value) { SetDateTime(CombineDateTime(m_dateTime, value)); }

void TLustrelCommonCalendar::SetMinDate(TDateTime value)
{
    // Zero lifts the limit and is not compared. The two limits may fall on the same day, which
    // leaves one selectable date.
    if (value != 0 && m_maxDate != 0 && DateOf(value) > DateOf(m_maxDate))
        throw EDateTimeError(QStringLiteral("The earliest date %1 is after the latest date %2.")
                                 .arg(dateText(value), dateText(m_maxDate)));
    m_minDate = value;
    MsgSetRange();
}

void TLustrelCommonCalendar::SetMaxDate(TDateTime value)
{
    if (value != 0 && m_minDate != 0 && DateOf(value) < DateOf(m_minDate))
        throw EDateTimeError(QStringLiteral("The latest date %1 is before the earliest date %2.")
                                 .arg(dateText(value), dateText(m_minDate)));
    m_maxDate = value;
    MsgSetRange();
}

void TLustrelCommonCalendar::SetCalColors(const TMonthCalColors &value)
{
    m_calColors = value;
    MsgSetCalColors();
}

void TLustrelCommonCalendar::fieldChanged(const QDateTime &value)
{
    // Without this test a value set by the program would come back as a user change.
    if (m_settingField)
        return;
    NotifyDateTimeChange(value.isValid(), platform::fromQDateTime(value));
}

// An invalid value leaves m_dateTime alone but still fires Change. The derived picker overrides
// this to treat a calendar pick differently.
void TLustrelCommonCalendar::NotifyDateTimeChange(bool valid, TDateTime value)
{
    if (valid) {
        m_dateTime = value;
        m_advancePending = m_field->typing(); // a typed change moves the caret on
    }
    Change();
}

void TLustrelCommonCalendar::AdvanceField(int sectionBefore)
{
    // The flag is raised by a typed change during the key press and used up here, so a key that
    // changed nothing does not move the caret.
    if (!m_advancePending)
        return;
    m_advancePending = false;
    // The field moves on by itself once a typed part is complete; only where it did not.
    if (m_field->currentSectionIndex() == sectionBefore && sectionBefore + 1 < m_field->sectionCount())
        m_field->setSelectedSection(m_field->sectionAt(sectionBefore + 1));
}

void TLustrelCommonCalendar::NotifyUserString(const QString &text, TDateTime &value, bool &valid)
{
    TDateTime v = 0;
    valid = TryStrToDateTime(text, v, TFormatSettings::ForLocale(m_locale));
    // Only the date of the parsed text is used; the time of day is the one that came in with
    // value. On failure value stays untouched.
    if (valid)
        value = CombineDateTime(v, TimeOf(value));
}

// A hook with nothing to do at this level; TLustrelDateTimePicker overrides it, and NotifyCloseUp,
// to raise its events.
void TLustrelCommonCalendar::NotifyDropDown() {}

void TLustrelCommonCalendar::NotifyCloseUp() {}

void TLustrelCommonCalendar::Change()
{
    // Assistive tools are told first, before the handler runs code of its own.
    kit::notifyAccessibleValue(this);
    if (OnChange)
        OnChange(this);
}

TLustrelCalendar *TLustrelCommonCalendar::DropDownCalendar() const
{
    return m_dropDown ? m_dropDown->Calendar() : nullptr;
}

void TLustrelCommonCalendar::SetDropDownSelection(TDateTime value)
{
    if (TLustrelCalendar *cal = DropDownCalendar())
        cal->SetDate(value);
}

void TLustrelCommonCalendar::DropDown()
{
    // Does nothing for a field without a drop button, a disabled control or a calendar that is
    // already open, so callers need not check.
    if (m_mode == dmUpDown || m_kind == dtkTime || !Enabled() || m_dropDown)
        return;
    // Text still in the editor is accepted first, so that the calendar opens on the date just
    // typed.
    closeUserEdit(true);
    auto *dd = new kit::CalendarDropDown(this);
    m_dropDown = dd;
    TLustrelCalendar *cal = dd->Calendar();
    cal->SetLocale(m_locale);
    cal->SetElements(TLustrelCalendarElements::All().without(csNone));
    cal->SetParentFont(false);
    cal->Font()->Assign(*Font());
    // A date of zero stands for no date, and the calendar opens on today instead.
    cal->SetDate(Date() != 0 ? Date() : ::Date());
    // Has to follow the font assignment, which would overwrite the text colour.
    MsgSetCalColors();
    // The handler runs while the calendar is still hidden and can adjust it, for instance through
    // SetDropDownSelection. If m_dropDown is null afterwards, nothing is shown.
    NotifyDropDown();
    if (!m_dropDown)
        return;
    dd->OnCloseUp = [this](bool accepted) { guarded([&] { dropDownClosed(accepted); }); };
    // The anchor is the client area widened by the one-pixel margin, in screen coordinates. Right
    // alignment is mirrored under a right-to-left layout: a left-aligned calendar then lines up on
    // the right.
    dd->PopupAt(TRect(ClientToScreen(TPoint(-1, -1)), ClientToScreen(TPoint(ClientWidth() + 1, ClientHeight() + 1))),
                (m_alignment == dtaRight) != (layoutDirection() == Qt::RightToLeft));
    RepaintFrame();
}

void TLustrelCommonCalendar::CloseDropDown(bool accepted)
{
    // The rest happens in dropDownClosed, reached through the calendar window's OnCloseUp.
    if (m_dropDown)
        m_dropDown->CloseUp(accepted);
}

void TLustrelCommonCalendar::dropDownClosed(bool accepted)
{
    kit::CalendarDropDown *dd = m_dropDown;
    if (!dd)
        return;
    const TDateTime picked = dd->Calendar()->Date();
    if (accepted && DateOf(picked) != 0) {
        // The calendar yields a date alone, so the current time of day is kept.
        const TDateTime v = CombineDateTime(picked, TimeOf(m_dateTime));
        // Runs before NotifyCloseUp, while the picker still counts as dropped down; its override
        // of NotifyDateTimeChange depends on that. A pick outside the limits is ignored without a
        // message.
        if (MsgSetDateTime(v))
            NotifyDateTimeChange(true, v);
    }
    m_dropDown = nullptr;
    // The call comes from inside the window's own CloseUp, so deleting it at once would destroy an
    // object still in use.
    dd->deleteLater();
    NotifyCloseUp();
    RepaintFrame();
    // Focus is taken back only in the active window, so that a click into another one does not
    // lose its focus. The pop-up reason keeps the selected section.
    if (isVisible() && window()->isActiveWindow())
        m_field->setFocus(Qt::PopupFocusReason);
}

QString TLustrelCommonCalendar::UserText() const { return m_userEdit ? m_userEdit->text() : QString(); }

void TLustrelCommonCalendar::openUserEdit()
{
    if (m_userEdit)
        return;
    auto *edit = new QLineEdit(this);
    m_userEdit = edit;
    edit->setFrame(false);
    edit->setGeometry(m_field->geometry());
    edit->setFont(m_field->font());
    // A literal is no date to edit, so the editor starts empty in that case.
    edit->setText(m_field->isLiteral() ? QString() : m_field->text());
    edit->selectAll();
    edit->installEventFilter(this);
    edit->show();
    edit->setFocus(Qt::OtherFocusReason);
}

void TLustrelCommonCalendar::closeUserEdit(bool accept)
{
    QLineEdit *edit = m_userEdit;
    if (!edit)
        return;
    // Cleared first, because hiding the editor or moving the focus sends a FocusOut that would
    // otherwise enter this method a second time.
    m_userEdit = nullptr;
    const QString text = edit->text();
    // Read before hide(), which takes the focus away.
    const bool hadFocus = edit->hasFocus();
    edit->removeEventFilter(this);
    edit->hide();
    edit->deleteLater();
    if (hadFocus)
        m_field->setFocus(Qt::OtherFocusReason);
    if (!accept)
        return;
    // Starts from the current value, whose time of day NotifyUserString keeps. Text that is not
    // valid or lies outside the limits changes nothing.
    TDateTime value = m_dateTime;
    bool valid = true;
    NotifyUserString(text, value, valid);
    if (valid && MsgSetDateTime(value))
        NotifyDateTimeChange(true, value);
}

void TLustrelCommonCalendar::KeyDown(quint16 &key, TShiftState shift)
{
    // The inherited handling sees the key first; if it sets the key to zero, none of the shortcuts
    // below applies.
    TWinControl::KeyDown(key, shift);
    const TShiftState mods = shift & TShiftState(ssShift | ssCtrl | ssAlt);
    if ((key == VK_DOWN && mods == TShiftState(ssAlt)) || (key == VK_F4 && mods == TShiftState())) {
        // In other modes the key is not marked as used, and it goes on to the field.
        if (m_mode == dmComboBox && m_kind == dtkDate) {
            DropDown();
            key = 0;
        }
    } else if (key == VK_F2 && mods == TShiftState() && m_parseInput) {
        openUserEdit();
        key = 0;
    }
}

bool TLustrelCommonCalendar::eventFilter(QObject *watched, QEvent *event)
{
    if (m_userEdit && watched == m_userEdit) {
        if (event->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent *>(event)->key();
            if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape) {
                // Enter accepts the text and Escape discards it. Both are swallowed so that they
                // do not also act on the form, for example on its default button.
                guarded([&] { closeUserEdit(k != Qt::Key_Escape); });
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the editor counts as accepting. The event itself is passed on, since the
            // editor needs it too.
            guarded([&] { closeUserEdit(true); });
        }
        return false;
    }
    if (watched != m_field || event->type() != QEvent::KeyPress)
        return TWinControl::eventFilter(watched, event);
    bool handled = false;
    guarded([&] {
        auto *ke = static_cast<QKeyEvent *>(event);
        quint16 key = platform::virtualKey(ke->key(), ke->modifiers());
        const TShiftState shift = platform::shiftState(ke->modifiers(), QGuiApplication::mouseButtons());
        // A key handler may destroy the control. The pointer turns null then, and the event is
        // reported as handled without touching members again.
        QPointer<TLustrelCommonCalendar> self(this);
        if (key) {
            KeyDown(key, shift);
            if (!self || key == 0) {
                handled = true;
                return;
            }
        }
        const QString text = ke->text();
        // Characters typed with Ctrl or Alt are shortcuts and not text. A handler rejects a
        // character by setting it to null, which keeps it from the field.
        if (!text.isEmpty() && text[0].isPrint() &&
            !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            QChar ch = text[0];
            KeyPress(ch);
            if (!self || ch.isNull())
                handled = true;
        }
    });
    return handled;
}

// --- frame --------------------------------------------------------------------------------

TRect TLustrelCommonCalendar::ButtonRect() const
{
    // An empty rectangle means no button; layout, painting, mouse handling and the accessible
    // state all rely on this one answer.
    if (m_mode == dmUpDown || m_kind == dtkTime)
        return TRect();
    return TRect(ClientWidth() - m_buttonWidth, 0, ClientWidth(), ClientHeight());
}

void TLustrelCommonCalendar::layoutField()
{
    // At 186 by 21 with a 22-pixel button, right is 186 - 1 - 22 - 2 = 161 and the field is 157
    // wide and 15 high; without a button right is 182 and the width 178. The lower bound of 1
    // covers a control too small for its frame.
    const int right = ButtonRect().IsEmpty() ? Width() - 4 : Width() - 1 - m_buttonWidth - 2;
    m_field->setGeometry(4, 3, std::max(1, right - 4), std::max(1, Height() - 6));
    if (m_userEdit)
        m_userEdit->setGeometry(m_field->geometry());
}

void TLustrelCommonCalendar::Resize()
{
    // The cached frame has the old size and is dropped at once.
    m_frameCache = QImage();
    m_frameDirty = true;
    if (m_field)
        layoutField();
    TWinControl::Resize();
}

void TLustrelCommonCalendar::EnabledChanged()
{
    TWinControl::EnabledChanged();
    if (m_field) {
        m_field->setEnabled(Enabled());
        // the control's font colour stands for every state: a disabled date shows grey
        QPalette pal = m_field->palette();
        pal.setColor(QPalette::Disabled, QPalette::Text, ColorToQColor(clGrayText));
        m_field->setPalette(pal);
    }
    RepaintFrame();
}

void TLustrelCommonCalendar::ColorChanged()
{
    TWinControl::ColorChanged();
    if (m_field) {
        QPalette pal = m_field->palette();
        pal.setColor(QPalette::Base, ColorToQColor(Color()));
        m_field->setPalette(pal);
    }
    RepaintFrame();
}

void TLustrelCommonCalendar::FontChanged()
{
    TWinControl::FontChanged();
    if (m_field) {
        m_field->setFont(Font()->ToQFont());
        // Applies the enabled state and the grey for disabled text again after the font change.
        EnabledChanged();
    }
    RepaintFrame();
}

void TLustrelCommonCalendar::MouseDown(TMouseButton button, TShiftState shift, int X, int Y)
{
    TWinControl::MouseDown(button, shift, X, Y);
    // X and Y are compared with ButtonRect in client coordinates. The field gets the focus before
    // the calendar opens, and a second click on the button closes it.
    if (button == mbLeft && Enabled() && ButtonRect().Contains(TPoint(X, Y))) {
        if (CanFocus() && !m_field->hasFocus())
            m_field->setFocus(Qt::MouseFocusReason);
        if (m_dropDown)
            CloseDropDown(false);
        else
            DropDown();
    }
}

void TLustrelCommonCalendar::buildFrame()
{
    const int w = std::max(1, Width()), h = std::max(1, Height());
    m_frameCache = QImage(w, h, QImage::Format_RGB32);
    // The parent's colour is the fallback; its rendered picture, where there is one, goes on top.
    // Whatever the frame images leave uncovered then shows what lies behind the control.
    m_frameCache.fill(ColorToQColor(Parent() ? Parent()->Color() : clBtnFace));
    TCanvas canvas(&m_frameCache);
    if (Parent()) {
        const QImage behind = kit::renderParentArea(Parent(), BoundsRect(), true);
        if (!behind.isNull())
            canvas.drawImage(0, 0, behind);
    }
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(Color());
    // Fills the inside within the 4-pixel border, 178 by 13 for a control of 186 by 21; the border
    // itself belongs to the corner and edge images.
    canvas.FillRect(Bounds(4, 4, w - 8, h - 8));
    const auto &img = m_images;
    bDrawImage(&canvas, 0, 0, 4, 4, img[dtiTopLeft]);
    bDrawImage(&canvas, w - 4, 0, 4, 4, img[dtiTopRight]);
    bDrawImage(&canvas, w - 4, h - 4, 4, 4, img[dtiBotRight]);
    bDrawImage(&canvas, 0, h - 4, 4, 4, img[dtiBotLeft]);
    // An edge is empty when the control is 8 pixels or less in that direction, and an image may be
    // missing; both are skipped.
    auto edge = [&](const TRect &dest, const QImage &image) {
        if (!image.isNull() && !dest.IsEmpty())
            bDrawImageStretch(&canvas, dest, image.width(), image.height(), image);
    };
    edge(Rect(4, 0, w - 4, 4), img[dtiTop]);
    edge(Rect(4, h - 4, w - 4, h), img[dtiBot]);
    edge(Rect(0, 4, 4, h - 4), img[dtiLeft]);
    edge(Rect(w - 4, 4, w, h - 4), img[dtiRight]);
    canvas.Release();
    m_frameDirty = false;
}

void TLustrelCommonCalendar::drawButton(TCanvas &c, const TRect &r) const
{
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(Color());
    c.FillRect(r);
    const int L = r.Left + 2, T = r.Top + 1;
    c.Pen()->SetColor(TColor(0xCCCCCC));
    c.MoveTo(L, T);
    c.LineTo(L, r.Bottom - 7);
    // While the calendar is open the arrow moves one pixel right and down, which makes the button
    // look pressed.
    const int d = IsDroppedDown() ? 1 : 0;
    QPainter *p = c.Handle();
    p->setPen(Qt::NoPen);
    p->setBrush(ColorToQColor(Enabled() ? TColor(0xAAAAAA) : TColor(0xCCCCCC)));
    // A triangle pointing down, 8 pixels wide and 4 high, measured from the separator line.
    const QPoint tri[3] = {QPoint(L + 4 + d, T + 5 + d), QPoint(L + 12 + d, T + 5 + d), QPoint(L + 8 + d, T + 9 + d)};
    p->drawPolygon(tri, 3);
}

void TLustrelCommonCalendar::paintEvent(QPaintEvent *e)
{
    // A repaint that reaches beyond the field may mean that the parent behind the frame has
    // changed, so the frame is built anew. One confined to the field, such as a blinking caret,
    // reuses the cached picture.
    if (!e->region().subtracted(QRegion(m_field->geometry())).isEmpty())
        m_frameDirty = true;
    if (m_frameDirty || m_frameCache.size() != size())
        buildFrame();
    QPainter p(this);
    p.drawImage(0, 0, m_frameCache);
    const TRect button = ButtonRect();
    if (!button.IsEmpty()) {
        TCanvas c(&p);
        // Shifts the origin to the client area, since ButtonRect is in client coordinates while
        // this painter starts at the widget's corner.
        c.SetViewportOrg(contentsRect().left(), contentsRect().top());
        drawButton(c, button);
        c.Release();
    }
}

// ---------------------------------------------------------------------------------------

TLustrelDateTimePicker::TLustrelDateTimePicker(TComponent *AOwner) : TLustrelCommonCalendar(AOwner) {}

TLustrelDateTimePicker::~TLustrelDateTimePicker() = default;

void TLustrelDateTimePicker::NotifyDateTimeChange(bool valid, TDateTime value)
{
    // True from NotifyDropDown to NotifyCloseUp. The value is stored without raising
    // m_advancePending, so a later key press does not jump to the next section.
    if (m_droppedDown) {
        // the calendar's pick: no caret to move
        if (valid)
            StoreDateTime(value);
        Change();
        return;
    }
    TLustrelCommonCalendar::NotifyDateTimeChange(valid, value);
}

void TLustrelDateTimePicker::NotifyUserString(const QString &text, TDateTime &value, bool &valid)
{
    TLustrelCommonCalendar::NotifyUserString(text, value, valid);
    // The handler receives the parser's verdict as its starting point and can overturn it either
    // way: refuse a date that parsed or accept text that did not.
    bool allow = valid;
    if (OnUserInput)
        OnUserInput(this, text, value, allow);
    valid = allow;
}

void TLustrelDateTimePicker::NotifyDropDown()
{
    m_droppedDown = true;
    if (OnDropDown)
        OnDropDown(this);
}

void TLustrelDateTimePicker::NotifyCloseUp()
{
    // Cleared before the handler runs, so a value it sets off is treated as an ordinary change
    // again.
    m_droppedDown = false;
    if (OnCloseUp)
        OnCloseUp(this);
}

namespace {
kit::AccessibleInfo pickerInfo()
{
    kit::AccessibleInfo info;
    info.role = QAccessible::ComboBox;
    info.captionIsName = false;
    info.value = [](TControl *c) {
        auto *p = static_cast<TLustrelCommonCalendar *>(c);
        // A literal is no date, so it is reported as an empty value.
        return p->Field()->isLiteral() ? QString() : p->Field()->text();
    };
    info.state = [](TControl *c, QAccessible::State &s) {
        auto *p = static_cast<TLustrelCommonCalendar *>(c);
        s.editable = true;
        // Offers a pop-up only where there is a drop button, the same cases in which the Open
        // action has an effect.
        s.hasPopup = !p->ButtonRect().IsEmpty();
        s.expanded = p->IsDroppedDown();
        // The focus sits in the inner field, so the control has to report it as its own.
        s.focused = s.focused || p->Field()->hasFocus();
    };
    info.actionName = QStringLiteral("Open");
    info.action = [](TControl *c) { static_cast<TLustrelCommonCalendar *>(c)->DropDown(); };
    return info;
}
} // namespace

// Registered for the common base class, which is what makes the static casts in pickerInfo valid.
KIT_ACCESSIBLE(TLustrelCommonCalendar, pickerInfo());
