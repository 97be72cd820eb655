// The calendar edit: the date mask, reading what was typed, and the calendar drop-down.

#include "LustrelKit/bCalendarEdit.h"

#include "LustrelKit/bDateTimePicker.h"

#include "qlnplatform/Forms.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace {

// ReadText falls back on this text when the control's own message is empty or only spaces.
const QString kInvalidDate = QStringLiteral("Invalid date or invalid date format.");

// The characters the mask syntax gives a meaning of its own.
bool isMaskCharacter(QChar c) { return QStringLiteral("LlAaCc09#><\\!_;").contains(c); }

} // namespace

// Turns each day, month or year letter into one digit place, so a widened format of dd/MM/yyyy
// gives !99/99/9999;1; with a space as the blank.
QString TLustrelCalendarEdit::MaskForFormat(const QString &shortDateFormat)
{
    const QString widened = platform::widenYear(shortDateFormat);
    QString pattern;
    bool quoted = false;
    for (QChar c : widened) {
        if (c == u'\'') {
            quoted = !quoted; // the locale's quoted text stands as literals
            continue;
        }
        const QChar lower = c.toLower();
        // Testing the lower-case letter lets M count as well as m; inside quotes the letters are
        // kept, so the d of a quoted 'de' does not become a digit place.
        if (!quoted && (lower == u'd' || lower == u'm' || lower == u'y'))
            pattern += u'9';
        else if (isMaskCharacter(c))
            pattern += u'\\' + QString(c);
        else
            pattern += c;
    }
    // ReadText depends on this tail: the 1 keeps the separators in the text, and the blanks are
    // spaces, which it strips.
    return QStringLiteral("!") + pattern + QStringLiteral(";1; ");
}

// The order matters: the settings must be loaded before the mask is built from them and before
// SetDate, which formats and records the shown text.
TLustrelCalendarEdit::TLustrelCalendarEdit(TComponent *AOwner) : TCustomLustrelMaskEdit(AOwner)
{
    SetDropButtonVisible(true);
    m_settings = DefaultFormatSettings();
    SetEditMask(MaskForFormat(m_settings.ShortDateFormat));
    m_captionClear = QStringLiteral("None");
    m_captionToday = QStringLiteral("Today");
    SetDate(0);
    SelectAll();
}

TLustrelCalendarEdit::~TLustrelCalendarEdit() = default;

QString TLustrelCalendarEdit::dateText(TDateTime value) const { return DateToStr(value, m_settings); }

// The value is stored whole, but only its day part decides what shows: 0.5, a time without a date,
// gives an empty edit.
void TLustrelCalendarEdit::SetDate(TDateTime value)
{
    m_date = value;
    if (DateOf(value) == 0)
        SetText(QString());
    else
        SetText(dateText(value));
    // Read back through the mask rather than taken from the string passed in, because ReadText
    // compares it with EditText() to tell whether the user typed anything.
    m_shownText = EditText();
}

// An empty set falls back to the days, so this setter cannot leave the calendar without elements.
void TLustrelCalendarEdit::SetElements(TLustrelCalendarElements value)
{
    m_elements = value.empty() ? TLustrelCalendarElements{csDays} : value;
}

void TLustrelCalendarEdit::SetIsNullDate(bool value)
{
    // Clearing the null state fills in today only when there is no date yet; one already held is
    // kept.
    if (value)
        m_date = 0;
    else if (DateOf(m_date) == 0)
        m_date = ::Date();
}

void TLustrelCalendarEdit::SetAllowNulls(bool value)
{
    m_allowNulls = value;
    // Once nulls are forbidden, a date that is null at that moment becomes today.
    if (!value)
        SetIsNullDate(false);
}

// Turns the typed text into m_date. Unchanged text returns early, which also keeps a time of day
// that encoding from the text would lose. With silent set nothing is thrown; towardsCancel adds
// that unreadable text is replaced by the default date.
void TLustrelCalendarEdit::ReadText(bool silent, bool towardsCancel)
{
    // a date shown as SetDate put it is that date
    if (DateOf(m_date) != 0 && EditText() == m_shownText)
        return;
    const QString message = m_invalidMessage.trimmed().isEmpty() ? kInvalidDate : m_invalidMessage;
    QString text = EditText();
    // Unfilled mask places are spaces, so "1 /2 /2024" becomes "1/2/2024".
    text.remove(u' ');
    const QChar sep = m_settings.DateSeparator;
    // Two bare separators are what an unfilled mask leaves, so they count as no date at all.
    if (text.isEmpty() || text == QString(sep) + sep) {
        if (m_allowNulls || silent)
            m_date = 0;
        else
            SetDate(m_defaultDate != 0 ? m_defaultDate : ::Date());
        return;
    }
    // Does not return: the code after a call may take it that the text was good or the reading
    // silent.
    auto fail = [&]() {
        // back to the edit; while the focus is moving away, once that move is done
        if (!Editor()->hasFocus())
            refocusLater();
        throw ECalendarException(message);
    };
    // day, month and year in the order the short date format names them
    QString order;
    // Gives "Mdy" for M/d/yyyy and "dMy" for dd/MM/yyyy. Each letter counts once, at its first
    // place.
    for (QChar c : m_settings.ShortDateFormat)
        if ((c == u'd' || c == u'M' || c == u'y') && !order.contains(c))
            order += c;
    // Adds the letters the format lacks, so order[0] to order[2] exist in the loop below.
    for (QChar c : {QChar(u'd'), QChar(u'M'), QChar(u'y')})
        if (!order.contains(c))
            order += c;
    const QStringList parts = text.split(sep);
    int day = 0, month = 0, year = 0;
    bool numbers = parts.size() >= 3;
    // Text such as "1/2/3/4" leaves "3/4" as the last part, which is no number and so is refused;
    // an empty part, as in "1//2024", is refused too.
    for (int i = 0; i < 3 && numbers; ++i) {
        // the rest of the text is the last part
        const QString part = i < 2 ? parts[i] : QStringList(parts.mid(2)).join(sep);
        int v = 0;
        if (!TryStrToInt(part.trimmed(), v) || part.trimmed().isEmpty()) {
            numbers = false;
            break;
        }
        if (order[i] == u'd')
            day = v;
        else if (order[i] == u'M')
            month = v;
        else
            year = v;
    }
    if (!numbers && !silent)
        fail();
    year = platform::expandTwoDigitYear(year);
    // Cleared before encoding, so a silent failure ends with a null date while the typed text
    // stays. A date such as 31 February passes the number check and is stopped only by
    // TryEncodeDate.
    m_date = 0;
    TDateTime encoded = 0;
    if (numbers && TryEncodeDate(year, month, day, encoded)) {
        SetDate(encoded);
        return;
    }
    if (!silent)
        fail();
    // Only a silent reading gets here. A default date of 0 empties the edit.
    if (towardsCancel)
        SetDate(m_defaultDate);
}

void TLustrelCalendarEdit::refocusLater()
{
    // once the focus change under way is done
    QPointer<TLustrelCalendarEdit> self(this);
    // With this as the context object, the call is dropped if the edit is destroyed first. The
    // focus is tested again because it may have come back by then.
    QTimer::singleShot(0, this, [self] {
        if (self && self->CanFocus() && !self->Editor()->hasFocus())
            self->Editor()->setFocus(Qt::OtherFocusReason);
    });
}

void TLustrelCalendarEdit::KeyDown(quint16 &key, TShiftState shift)
{
    // Plain Enter reads the date at once, since it need not move the focus and so may not lead to
    // DoExit. On failure the error is shown here and the base class does not get the key.
    if (key == VK_RETURN && !(shift & TShiftState(ssShift | ssCtrl | ssAlt)) && !m_inDropDown) {
        try {
            ReadText(false);
        } catch (const ECalendarException &) {
            key = 0; // the form's default button waits for a date
            platform::handleCurrentException(this);
            return;
        }
    }
    TCustomLustrelMaskEdit::KeyDown(key, shift);
}

// Focus moving between the edit and its own drop-down is not an entry or an exit, so both handlers
// ignore it while m_inDropDown is set.
void TLustrelCalendarEdit::DoEnter()
{
    if (m_inDropDown)
        return;
    TCustomLustrelMaskEdit::DoEnter();
}

void TLustrelCalendarEdit::DoExit()
{
    if (m_inDropDown)
        return;
    if (!(ComponentState() & csDesigning)) {
        // Relies on the form's active control already being the one that takes the focus; if that
        // is a cancel button, bad text must not hold the user back.
        bool towardsCancel = false;
        if (TCustomForm *form = GetParentForm(this))
            if (auto *button = dynamic_cast<TButtonControl *>(form->ActiveControl()))
                towardsCancel = button->Cancel();
        const bool silent = towardsCancel || m_silent;
        // Cleared before the reading, so the silence DropDown asked for covers one exit, even if
        // that reading throws.
        m_silent = false;
        ReadText(silent, towardsCancel);
    }
    // the mask is checked only when an empty date is not allowed
    if (m_allowNulls)
        TLustrelEdit::DoExit();
    else
        TCustomLustrelMaskEdit::DoExit();
}

void TLustrelCalendarEdit::ValidateError(int)
{
    // the date reading reports what is wrong; the mask's own complaint is not shown
}

// Shows the panel and waits in a nested event loop until it closes. The calendar belongs to the
// panel, which is only marked for later deletion, so the caller can still read the chosen date
// right after the return.
bool TLustrelCalendarEdit::showDropDown(TLustrelCalendar *&calendar,
                                        const std::function<void(TLustrelCalendar *)> &setup)
{
    auto *panel = new kit::CalendarDropDown(this);
    QPointer<kit::CalendarDropDown> guard(panel);
    calendar = panel->Calendar();
    setup(calendar);
    QEventLoop loop;
    // the edit (and the panel with it) may go while the drop-down shows
    QObject::connect(panel, &QObject::destroyed, &loop, &QEventLoop::quit);
    bool accepted = false;
    panel->OnCloseUp = [&](bool ok) {
        accepted = ok;
        loop.quit();
    };
    // The margins widen the client area to the whole control, so the panel lines up with the outer
    // edge.
    panel->PopupAt(TRect(ClientToScreen(TPoint(-contentsMargins().left(), -contentsMargins().top())),
                         ClientToScreen(TPoint(ClientWidth() + contentsMargins().right(),
                                               ClientHeight() + contentsMargins().bottom()))),
                   layoutDirection() == Qt::RightToLeft);
    // If the panel did not stay open, nothing would be left to end the loop, so it is not entered.
    if (guard && guard->isVisible())
        loop.exec();
    if (guard) {
        // The handler refers to the local loop and accepted, which are gone after the return.
        guard->OnCloseUp = nullptr;
        guard->deleteLater();
    }
    return accepted;
}

void TLustrelCalendarEdit::DropDown()
{
    if (ReadOnly() || m_inDropDown)
        return;
    // The user's handlers are taken off while the list shows and put back at the end; m_inDropDown
    // also stops a second opening from inside the first.
    const TNotifyEvent onEnter = OnEnter, onExit = OnExit;
    OnEnter = nullptr;
    OnExit = nullptr;
    m_inDropDown = true;
    QPointer<TLustrelCalendarEdit> self(this);
    try {
        TCustomLustrelMaskEdit::DropDown();
        m_silent = true;
        // Takes over what was typed, without an error, so the calendar opens on it; a null date
        // opens on today instead.
        ReadText(true);
        if (GetParentForm(this)) {
            TLustrelCalendar *cal = nullptr;
            const bool accepted = showDropDown(cal, [this](TLustrelCalendar *c) {
                c->SetIsPopup(true);
                c->SetColor(Color());
                c->SetElements(m_elements);
                c->SetTextNone(m_captionClear);
                c->SetTextToday(m_captionToday);
                c->SetDate(DateOf(m_date) != 0 ? m_date : ::Date());
                m_calendar = c;
            });
            // self comes first: m_calendar is a member and may not be read once the edit is gone.
            if (self && accepted && m_calendar)
                SetDate(m_calendar->Date());
        }
    } catch (...) {
        // a drop-down that fails only leaves the edit as it was
    }
    // The nested loop can outlive the edit, and everything below touches its members.
    if (!self)
        return;
    m_calendar = nullptr;
    SelectAll();
    m_inDropDown = false;
    OnEnter = onEnter;
    OnExit = onExit;
}
