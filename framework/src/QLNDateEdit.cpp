/*
 * Date field that can also be empty, which it shows by changing the format and not the text.
 * setEmptyDisplay stores 0 and sends a format of blanks and separators; setFilledDisplay brings
 * back the locale format and puts in today if no date is stored. The setters, the notifications
 * and the key handlers all end in one of these two. m_systemTime holds the date last reported or
 * set, which the drop-down calendar falls back on when it closes.
 */
#include "qlnlib/QLNDateEdit.h"

#include <QFontMetrics>
#include <QLineEdit>

namespace {

// The picker's border height (the system's, one pixel).
constexpr int kBorderHeight = 1;

} // namespace

TQLNDateEdit::TQLNDateEdit(TComponent *AOwner) : TLustrelCommonCalendar(AOwner)
{
    m_systemTime = DateTime();
    SetControlStyle(ControlStyle() | csFixedHeight);
    SetColor(clWindow);
    SetParentColor(false);
    SetTabStop(true);
    SetBounds(Left(), Top(), 186, HeightForFont());
    SetFieldAlignment(dtaLeft);
    SetFieldFormat(dfShort);
    SetFieldMode(dmComboBox);
    SetFieldParsesInput(false);
    setFilledDisplay();
}

TQLNDateEdit::~TQLNDateEdit() = default;

int TQLNDateEdit::HeightForFont() const
{
    // The border counts eight times: a font 16 pixels high gives a control of 24.
    return QFontMetrics(Font()->ToQFont()).height() + 8 * kBorderHeight;
}

void TQLNDateEdit::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // AHeight is ignored, so no caller can give the control a height that does not fit its font.
    TLustrelCommonCalendar::SetBounds(ALeft, ATop, AWidth, HeightForFont());
}

void TQLNDateEdit::FontChanged()
{
    TLustrelCommonCalendar::FontChanged();
    // Goes through the override above, which works out the height anew from the changed font.
    SetBounds(Left(), Top(), Width(), Height());
    RepaintFrame();
}

QString TQLNDateEdit::DisplayText() const { return Field()->editor()->text(); }

// Calls SendFormat directly, since sendFormat could return early for a format equal to m_format.
void TQLNDateEdit::CreateWnd()
{
    // the window forgets what it was told: tell it again
    if (!m_format.isEmpty())
        SendFormat(m_format);
    if (IsNullDate())
        setEmptyDisplay();
    else
        setFilledDisplay();
}

void TQLNDateEdit::sendFormat(const QString &format)
{
    // Skips only when both the last request and what the base class reports agree with the new
    // format.
    if (format == m_format && SentFormat() == format)
        return;
    m_format = format;
    SendFormat(format);
}

void TQLNDateEdit::setEmptyDisplay()
{
    StoreDateTime(0);
    const QChar separator = TFormatSettings::ForLocale(FieldLocale()).DateSeparator;
    // Only the separators survive: with a dot as separator, dd.MM.yyyy turns into two blanks, a
    // dot, two blanks, a dot and four blanks.
    QString blank = LocaleFormat();
    for (QChar &c : blank)
        if (c != separator)
            c = u' ';
    sendFormat(blank);
    RepaintFrame();
}

void TQLNDateEdit::setFilledDisplay()
{
    if (DateOf(DateTime()) == 0) {
        const TDateTime today = CombineDateTime(::Date(), Time());
        StoreDateTime(today);
        // While this flag is up, a nested call of this class's MsgSetDateTime returns true at once
        // and does not start another display change.
        m_settingTime = true;
        TLustrelCommonCalendar::MsgSetDateTime(today);
        m_settingTime = false;
    }
    // Asked before the new format goes out, so it tells about the display being replaced. Coming
    // from the empty one, a focused field selects its first section, where typing starts.
    const bool wasEmpty = Field()->isLiteral();
    sendFormat(LocaleFormat());
    if (wasEmpty && Field()->hasFocus())
        Field()->setSelectedSection(Field()->sectionAt(0));
    RepaintFrame();
}

void TQLNDateEdit::SetIsNullDate(bool value)
{
    if (value)
        setEmptyDisplay();
    else
        setFilledDisplay();
}

void TQLNDateEdit::SetAllowNulls(bool value)
{
    m_allowNulls = value;
    // A control that was empty gets today's date here, as it may no longer stay empty.
    if (!value)
        setFilledDisplay();
}

void TQLNDateEdit::SetDateTime(TDateTime value)
{
    if (value == 0) {
        if (m_allowNulls)
            setEmptyDisplay();
        return; // without AllowNulls an empty date is not taken, silently
    }
    TLustrelCommonCalendar::SetDateTime(value);
}

void TQLNDateEdit::SetDate(TDateTime value)
{
    // Zero goes through SetDateTime, which keeps the AllowNulls rule in one place.
    if (value == 0) {
        SetDateTime(0);
        return;
    }
    TLustrelCommonCalendar::SetDate(value);
}

bool TQLNDateEdit::MsgSetDateTime(TDateTime value)
{
    if (m_settingTime)
        return true;
    // A value without a date part counts as empty: it clears the control if nulls are allowed and
    // is refused otherwise.
    if (DateOf(value) == 0) {
        if (!m_allowNulls)
            return false;
        setEmptyDisplay();
        return true;
    }
    m_settingTime = true;
    const bool accepted = TLustrelCommonCalendar::MsgSetDateTime(value);
    m_settingTime = false;
    if (accepted) {
        m_systemTime = value;
        StoreDateTime(value);
        setFilledDisplay();
    } else {
        setEmptyDisplay();
    }
    return accepted;
}

void TQLNDateEdit::NotifyDateTimeChange(bool valid, TDateTime value)
{
    if (valid) {
        m_systemTime = value;
        StoreDateTime(value);
        // A date that arrives while the blank format is showing would stay invisible without the
        // locale format.
        if (DateOf(value) != 0 && Field()->isLiteral())
            setFilledDisplay();
    }
    Change();
}

void TQLNDateEdit::NotifyUserString(const QString &text, TDateTime &value, bool &valid)
{
    TDateTime dt = 0;
    // Blank text means no date if nulls are allowed; otherwise even blank text goes to the parser.
    // Text that cannot be parsed clears the control in the first case and lets EConvertError
    // through in the second.
    if (!text.trimmed().isEmpty() || !m_allowNulls) {
        try {
            dt = StrToDateTime(text, TFormatSettings::ForLocale(FieldLocale()));
        } catch (const EConvertError &) {
            if (!m_allowNulls)
                throw;
            setEmptyDisplay();
            dt = 0;
        }
    } else {
        setEmptyDisplay();
    }
    // Without a handler the input stands.
    bool allow = true;
    if (OnUserInput)
        OnUserInput(this, text, dt, allow);
    valid = allow;
    value = dt;
    if (allow && DateOf(dt) == 0 && m_allowNulls)
        setEmptyDisplay();
}

void TQLNDateEdit::NotifyDropDown()
{
    if (IsNullDate()) {
        // An empty control opens its calendar on today. NotifyDateTimeChange then updates
        // m_systemTime with the dates picked, and NotifyCloseUp takes the last one.
        m_systemTime = ::Date();
        SetDropDownSelection(m_systemTime);
    } else {
        m_systemTime = DateTime();
    }
    m_droppedDown = true;
    RepaintFrame();
    if (OnDropDown)
        OnDropDown(this);
}

void TQLNDateEdit::NotifyCloseUp()
{
    m_droppedDown = false;
    // the last date chosen, or today for a control that was empty
    if (DateOf(m_systemTime) == 0) {
        setEmptyDisplay();
    } else {
        StoreDateTime(m_systemTime);
        MsgSetDateTime(m_systemTime);
    }
    RepaintFrame();
    if (OnCloseUp)
        OnCloseUp(this);
}

void TQLNDateEdit::KeyDown(quint16 &key, TShiftState shift)
{
    // Backspace empties the whole field. The key is swallowed even if the field is already empty,
    // but Change fires only when a date was really removed.
    if (key == VK_BACK && m_allowNulls) {
        key = 0;
        if (!IsNullDate()) {
            setEmptyDisplay();
            Change();
        }
        return;
    }
    // The locale format has to be back before the base class sees the key, because the blank one
    // has no sections to edit. Codes below 32 leave the field empty.
    if (key >= 32 && (IsNullDate() || Field()->isLiteral()))
        setFilledDisplay();
    TLustrelCommonCalendar::KeyDown(key, shift);
}

void TQLNDateEdit::KeyPress(QChar &key)
{
    if (key.unicode() >= 32 && (IsNullDate() || Field()->isLiteral()))
        setFilledDisplay();
    TLustrelCommonCalendar::KeyPress(key);
}
