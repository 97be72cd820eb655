// The masked edit: mask parsing, typing, cursor and clipboard over the mask, validation.

#include "LustrelKit/bMaskEdit.h"

#include "qlnplatform/Forms.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QInputMethodEvent>
#include <QTimer>
#include <QValidator>

namespace kit {

namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Spaces at both ends of a value, where the unfilled positions were.
QString withoutOuterBlanks(const QString &value)
{
    // An all-blank value runs b up to e, so the second loop has nothing left to do and the result
    // is empty.
    qsizetype b = 0, e = value.size();
    while (b < e && value[b] == u' ')
        ++b;
    while (e > b && value[e - 1] == u' ')
        --e;
    return value.mid(b, e - b);
}

// Refuses every change the edit part would make on its own (input method commits, kill
// line, undo, middle-click paste, ...): only texts of the mask's shape pass, and the edit
// part undoes a user change that yields another before anyone sees it.
class MaskShapeValidator : public QValidator
{
public:
    // Keeps a pointer, not a copy, so a mask assigned later to the same object is in force at
    // once. The mask must outlive the validator.
    MaskShapeValidator(const EditMask *mask, QObject *parent) : QValidator(parent), m_mask(mask) {}
    State validate(QString &input, int &) const override
    {
        // Unfilled positions pass too: this checks the shape, while missing required characters
        // are left to FirstInvalid.
        return m_mask->Fits(input) ? Acceptable : Invalid;
    }

private:
    const EditMask *m_mask;
};

} // namespace

// Splits the mask into one Position per displayed character plus the flags. For example
// "!00/00;0;_" sets m_leading, gives the five positions 0 0 / 0 0, turns m_save off and makes '_'
// the blank.
EditMask::EditMask(const QString &mask)
{
    // The mask part ends at the first unescaped ';'.
    int i = 0;
    int caseMode = 0;
    const int n = int(mask.size());
    for (; i < n; ++i) {
        const QChar c = mask[i];
        if (c == u';')
            break;
        Position p;
        // Each position takes the case mode in force where it stands, so '>' or '<' affects just
        // what follows it, until "<>" sets the mode back to 0.
        p.caseMode = caseMode;
        switch (c.unicode()) {
        // The continue goes on with the for loop, not past the switch, so a directive adds no
        // position and indexes into m_positions stay equal to indexes into the shown text.
        case '!': m_leading = true; continue;
        case '>': caseMode = 1; continue;
        case '<':
            if (i + 1 < n && mask[i + 1] == u'>') {
                caseMode = 0;
                ++i;
            } else {
                caseMode = 2;
            }
            continue;
        case '\\':
            // The escaped character becomes a literal even if it is ';' or a mask letter. A
            // backslash at the very end has nothing to escape and is dropped.
            if (i + 1 < n)
                p.ch = mask[++i];
            else
                continue;
            p.literal = true;
            break;
        case 'L': case 'l': case 'A': case 'a': case 'C': case 'c':
        case '0': case '9': case '#':
            p.literal = false;
            p.ch = c;
            break;
        case '_':
            p.ch = u' ';
            break;
        default:
            p.ch = c;
            break;
        }
        m_positions.push_back(p);
    }
    // ";save;blank"
    if (i < n && mask[i] == u';') {
        ++i;
        // An empty save field, as in "00;;*", leaves m_save at its initial value and i on the
        // second ';', so the blank is still read as '*'. A save character other than '0' turns
        // saving on.
        if (i < n && mask[i] != u';') {
            m_save = mask[i] != u'0';
            ++i;
        }
        if (i < n && mask[i] == u';' && i + 1 < n)
            m_blank = mask[i + 1];
    }
}

bool EditMask::IsRequired(int i) const
{
    // Must come before the letter test, because an escaped literal such as "\L" holds the same
    // character as a required position.
    if (!IsEditPos(i))
        return false;
    const char16_t t = At(i).ch.unicode();
    return t == 'L' || t == 'A' || t == 'C' || t == '0';
}

// Returns the character to store, or a null QChar as refusal. Callers must store the result rather
// than what they passed in, since the case may have changed: under ">L" a 'b' comes back as 'B'.
QChar EditMask::Accept(int i, QChar c) const
{
    if (!IsEditPos(i))
        return QChar();
    bool ok = false;
    switch (At(i).ch.unicode()) {
    // Digits are 0 to 9 only: other scripts' digits ("٣", "５") are no numbers to the
    // code reading the value.
    case 'L': case 'l': ok = c.isLetter(); break;
    case 'A': case 'a': ok = c.isLetter() || isAsciiDigit(c); break;
    case 'C': case 'c': ok = !c.isNull() && c.isPrint(); break;
    case '0': case '9': ok = isAsciiDigit(c); break;
    case '#': ok = isAsciiDigit(c) || c == u'+' || c == u'-'; break;
    default: break;
    }
    if (!ok)
        return QChar();
    if (At(i).caseMode == 1)
        return c.toUpper();
    if (At(i).caseMode == 2)
        return c.toLower();
    return c;
}

// Yields the full-length template, with the literals in place and the blank everywhere else, which
// Format and SetEditText then fill in by index.
QString EditMask::EmptyText() const
{
    QString s;
    for (const Position &p : m_positions)
        s += p.literal ? p.ch : m_blank;
    return s;
}

// Turns a stored value into shown text. A refused character still uses up its place in the value
// and leaves the blank there; surplus characters are ignored.
QString EditMask::Format(const QString &value) const
{
    QString s = EmptyText();
    // A value saved with its literals lines up with the mask index by index. With "00/00", "1234"
    // therefore gives "12/4_": the '3' falls on the slash and is skipped.
    if (m_save) {
        for (int i = 0; i < Length() && i < value.size(); ++i)
            if (IsEditPos(i)) {
                const QChar c = Accept(i, value[i]);
                if (!c.isNull())
                    s[i] = c;
            }
        return s;
    }
    if (m_leading) {
        // Short values fill the last positions: the optional ones stay leading blanks.
        int k = int(value.size()) - 1;
        // Both indexes run from the right, but k moves just on edit positions. With "!999" and
        // blank '_', "42" becomes "_42".
        for (int i = Length() - 1; i >= 0 && k >= 0; --i) {
            if (!IsEditPos(i))
                continue;
            const QChar c = Accept(i, value[k--]);
            if (!c.isNull())
                s[i] = c;
        }
        return s;
    }
    // Here the value holds no literals, so k advances on edit positions alone: "1234" in "00/00"
    // becomes "12/34".
    int k = 0;
    for (int i = 0; i < Length() && k < value.size(); ++i) {
        if (!IsEditPos(i))
            continue;
        const QChar c = Accept(i, value[k++]);
        if (!c.isNull())
            s[i] = c;
    }
    return s;
}

// The way back from shown text to stored value. Blanks become spaces, so the blank character does
// not leak into the data: with "00/00", "12/4_" gives "12/4 " when literals are saved and "124"
// when they are not.
QString EditMask::Value(const QString &shown) const
{
    QString out;
    for (int i = 0; i < Length() && i < shown.size(); ++i) {
        if (!IsEditPos(i)) {
            if (m_save)
                out += shown[i];
            continue;
        }
        out += shown[i] == m_blank ? QChar(u' ') : shown[i];
    }
    // Just the side where Format leaves unfilled positions is trimmed. Inner spaces must stay, as
    // they hold later characters in place: "1_/34" is stored as "1 34" and formats back to
    // "1_/34". With saved literals nothing is trimmed, since the indexes have to match.
    if (!m_save) {
        if (m_leading) {
            int k = 0;
            while (k < out.size() && out[k] == u' ')
                ++k;
            out = out.mid(k);
        } else {
            int k = int(out.size());
            while (k > 0 && out[k - 1] == u' ')
                --k;
            out.truncate(k);
        }
    }
    return out;
}

bool EditMask::Fits(const QString &shown) const
{
    if (shown.size() != Length())
        return false;
    for (int i = 0; i < Length(); ++i) {
        const Position &p = At(i);
        // Comparing Accept's result with the character itself also catches wrong case: a
        // lower-case letter under '>' would be accepted for typing but does not fit as shown text.
        if (p.literal ? shown[i] != p.ch : (shown[i] != m_blank && Accept(i, shown[i]) != shown[i]))
            return false;
    }
    return true;
}

// Finds the first position that keeps the text from being a complete value, or -1. With "00/00",
// "1_/34" gives 1; with "99/99" the same text passes, as its positions are optional.
int EditMask::FirstInvalid(const QString &shown) const
{
    for (int i = 0; i < Length(); ++i) {
        if (!IsEditPos(i))
            continue;
        // Text shorter than the mask counts as unfilled from its end on.
        const QChar c = i < shown.size() ? shown[i] : m_blank;
        const bool empty = c == m_blank || c == u' ';
        // A space counts as unfilled even where the mask would accept it as a character, so spaces
        // cannot satisfy a required 'C'.
        if (empty) {
            if (IsRequired(i))
                return i;
        } else if (Accept(i, c).isNull()) {
            return i;
        }
    }
    return -1;
}

} // namespace kit

// ---------------------------------------------------------------------------------------

TCustomLustrelMaskEdit::TCustomLustrelMaskEdit(TComponent *AOwner) : TLustrelEdit(AOwner)
{
    // Catches cursor moves the edit part makes by itself, such as a mouse click, and shifts the
    // cursor off a literal.
    QObject::connect(m_editor, &QLineEdit::cursorPositionChanged, this,
                     [this](int, int) { guarded([this] { CheckCursor(); }); });
}

TCustomLustrelMaskEdit::~TCustomLustrelMaskEdit() = default;

void TCustomLustrelMaskEdit::SetEditMask(const QString &value)
{
    const bool wasMasked = IsMasked();
    // Read before m_mask is replaced, because Text() decodes the shown text through the current
    // mask.
    const QString value0 = Text();
    m_maskText = value;
    m_mask = kit::EditMask(value);
    const bool masked = IsMasked();
    m_editor->setContextMenuPolicy(masked ? Qt::NoContextMenu : Qt::DefaultContextMenu);
    // Dragging text out or dropping it in would insert or remove characters and shift the
    // literals, so both are off while a mask is set.
    m_editor->setDragEnabled(!masked);
    m_editor->setAcceptDrops(!masked);
    m_editor->setMaxLength(masked ? m_mask.Length() : (m_maxLength > 0 ? m_maxLength : 32767));
    // Created once and reused: it points at m_mask, which is assigned in place, so a new mask
    // needs no new validator.
    if (!m_shapeValidator)
        m_shapeValidator = new kit::MaskShapeValidator(&m_mask, this);
    m_editor->setValidator(masked ? m_shapeValidator : nullptr);
    // The old value is filtered through the new mask, so characters the new mask refuses are
    // replaced by blanks.
    if (masked)
        setShown(m_mask.Format(value0));
    else if (wasMasked)
        TControl::SetText(kit::withoutOuterBlanks(value0)); // no blank characters left behind
}

void TCustomLustrelMaskEdit::setShown(const QString &shown)
{
    // Replacing the text moves the cursor, and the flag keeps CheckCursor from reacting to that.
    // Callers that care about the cursor set it after this call, not before.
    m_settingCursor = true;
    // Only mask-shaped texts: the edit part's own changes are checked against that shape.
    TControl::SetText(!IsMasked() || m_mask.Fits(shown) ? shown : m_mask.Format(shown));
    m_settingCursor = false;
}

QString TCustomLustrelMaskEdit::EditText() const { return m_editor->text(); }

// Reads the value as shown text, literals included, whatever m_save says. With "00/00;0;_",
// "12/34" arrives intact here, while SetText would count the slash as a value character and show
// "12/_3".
void TCustomLustrelMaskEdit::SetEditText(const QString &value)
{
    if (!IsMasked()) {
        TControl::SetText(value);
        return;
    }
    QString shown = m_mask.EmptyText();
    for (int i = 0; i < shown.size() && i < value.size(); ++i)
        if (m_mask.IsEditPos(i)) {
            const QChar c = m_mask.Accept(i, value[i]);
            if (!c.isNull())
                shown[i] = c;
        }
    setShown(shown);
}

QString TCustomLustrelMaskEdit::Text() const
{
    return IsMasked() ? m_mask.Value(EditText()) : EditText();
}

void TCustomLustrelMaskEdit::SetText(const QString &value)
{
    if (!IsMasked()) {
        TControl::SetText(value);
        return;
    }
    const QString shown = m_mask.Format(value);
    // An incomplete value is refused just in the designer and once loading is over; at run time it
    // is shown with blanks. The exception comes before setShown, so the old text stays.
    if ((ComponentState() & csDesigning) && !(ComponentState() & csLoading)) {
        int pos = 0;
        if (!Validate(shown, pos))
            throw EDBEditError(QStringLiteral("Invalid input value"));
    }
    setShown(shown);
}

int TCustomLustrelMaskEdit::MaxLength() const { return IsMasked() ? m_mask.Length() : m_maxLength; }

void TCustomLustrelMaskEdit::SetMaxLength(int value)
{
    // Remembered even while a mask dictates the length, so that SetEditMask can restore it when
    // the mask is removed.
    m_maxLength = value;
    if (!IsMasked())
        TLustrelEdit::SetMaxLength(value);
}

void TCustomLustrelMaskEdit::Clear()
{
    if (IsMasked())
        setShown(m_mask.EmptyText());
    else
        TControl::SetText(QString());
    // Marks the text as changed, so leaving a cleared field with required positions fails
    // validation.
    SetModified(true);
}

// Puts back the text DoEnter remembered and clears the modified flag, so the field can then be
// left without validation.
void TCustomLustrelMaskEdit::Reset()
{
    if (IsMasked()) {
        setShown(m_oldText);
        SetModified(false);
        m_editor->selectAll();
    }
}

// Sets pos to the offending position, or to -1 when the value is complete.
bool TCustomLustrelMaskEdit::Validate(const QString &value, int &pos) const
{
    pos = m_mask.FirstInvalid(value);
    return pos < 0;
}

void TCustomLustrelMaskEdit::ValidateError(int)
{
    QApplication::beep();
    throw EDBEditError(QStringLiteral("Invalid input value.  Use escape key to abandon changes"));
}

// Keeps the user in a field that was changed and is incomplete. Untouched text is not checked, so
// a required field that was empty on entry can be left again. On failure this ends with an
// exception from ValidateError.
void TCustomLustrelMaskEdit::ValidateEdit()
{
    int pos = 0;
    if (IsMasked() && Modified() && !Validate(EditText(), pos)) {
        // Tells the DoEnter that follows that this is a return, not a fresh entry: the remembered
        // text and the modified flag survive, and Escape still restores the text from before the
        // edit.
        m_reentering = true;
        // Back once the focus change under way is done.
        QPointer<TCustomLustrelMaskEdit> self(this);
        QTimer::singleShot(0, this, [self, pos] {
            if (!self)
                return;
            // The control may have been hidden or disabled meanwhile. The flag is dropped then, or
            // the next real entry would be taken for a return.
            if (!self->CanFocus()) {
                self->m_reentering = false;
                return;
            }
            self->m_editor->setFocus(Qt::OtherFocusReason);
            self->SetEditCursor(pos);
        });
        SetEditCursor(pos);
        ValidateError(pos);
    }
}

int TCustomLustrelMaskEdit::GetFirstEditChar() const
{
    for (int i = 0; i < m_mask.Length(); ++i)
        if (m_mask.IsEditPos(i))
            return i;
    return 0;
}

int TCustomLustrelMaskEdit::GetLastEditChar() const
{
    for (int i = m_mask.Length() - 1; i >= 0; --i)
        if (m_mask.IsEditPos(i))
            return i;
    return 0;
}

// Searches from offset itself to the right; with no edit position there, offset comes back
// unchanged.
int TCustomLustrelMaskEdit::GetNextEditChar(int offset) const
{
    int i = offset;
    while (i < m_mask.Length() && !m_mask.IsEditPos(i))
        ++i;
    return i < m_mask.Length() ? i : offset;
}

// Searches from offset itself to the left and, failing that, to the right, so the result may lie
// after offset.
int TCustomLustrelMaskEdit::GetPriorEditChar(int offset) const
{
    int i = offset;
    while (i >= 0 && !m_mask.IsEditPos(i))
        --i;
    return i >= 0 ? i : GetNextEditChar(offset);
}

void TCustomLustrelMaskEdit::SetEditCursor(int pos)
{
    // The flag stops the cursorPositionChanged handler from correcting a position chosen on
    // purpose.
    m_settingCursor = true;
    m_editor->setCursorPosition(std::clamp(pos, 0, int(m_editor->text().size())));
    m_settingCursor = false;
}

void TCustomLustrelMaskEdit::CheckCursor()
{
    // A selection is left alone, because setting the cursor would drop it.
    if (!IsMasked() || m_settingCursor || m_editor->hasSelectedText())
        return;
    const int pos = m_editor->cursorPosition();
    if (pos < m_mask.Length() && !m_mask.IsEditPos(pos)) {
        int next = pos;
        while (next < m_mask.Length() && !m_mask.IsEditPos(next))
            ++next;
        // Moves right to the next edit position, or just behind the last one when only literals
        // follow. In "(00)", 0 becomes 1, while 3 stays 3: the prior edit position is 2, plus one.
        SetEditCursor(next < m_mask.Length() ? next : GetPriorEditChar(pos) + 1);
    }
}

void TCustomLustrelMaskEdit::placeCursor() { SetEditCursor(GetFirstEditChar()); }

// Overwrites one position instead of inserting, so the length stays fixed. Returns true when the
// character was used up, even if nothing changed. Typing "12/34" into "00/00": the '2' moves the
// cursor past the slash to 3, the typed '/' matches the literal just before it and is swallowed,
// then '3' and '4' fill the rest.
bool TCustomLustrelMaskEdit::InputChar(QChar &NewChar)
{
    if (!EditCanModify())
        return false;
    // Comes before the text and cursor are read, since it changes both: the cursor ends up at the
    // start of the former selection.
    if (m_editor->hasSelectedText())
        DeleteSelection();
    QString shown = EditText();
    int pos = m_editor->cursorPosition();
    // A literal typed where it stands just moves on.
    if (pos < m_mask.Length() && !m_mask.IsEditPos(pos) && m_mask.At(pos).ch == NewChar) {
        SetEditCursor(GetNextEditChar(pos + 1));
        return true;
    }
    while (pos < m_mask.Length() && !m_mask.IsEditPos(pos))
        ++pos;
    if (pos >= m_mask.Length() || pos >= shown.size())
        return false;
    const QChar c = m_mask.Accept(pos, NewChar);
    if (c.isNull()) {
        // The literal the cursor has just stepped over, typed (or pasted) as well.
        int before = m_editor->cursorPosition() - 1;
        return before >= 0 && !m_mask.IsEditPos(before) && m_mask.At(before).ch == NewChar;
    }
    shown[pos] = c;
    setShown(shown);
    SetModified(true);
    int next = pos + 1;
    while (next < m_mask.Length() && !m_mask.IsEditPos(next))
        ++next;
    SetEditCursor(next);
    return true;
}

// Stops at the first refused character; what was entered before it stays.
void TCustomLustrelMaskEdit::InputString(const QString &value)
{
    for (QChar c : value) {
        if (!InputChar(c)) {
            QApplication::beep();
            return;
        }
    }
}

void TCustomLustrelMaskEdit::DeleteSelection()
{
    if (!m_editor->hasSelectedText())
        return;
    // The bounds are taken before setShown, because replacing the text ends the selection.
    const int start = m_editor->selectionStart();
    const int end = start + int(m_editor->selectedText().size());
    QString shown = EditText();
    // Positions are blanked, not removed, so everything after the selection keeps its index.
    for (int i = start; i < end && i < shown.size(); ++i)
        if (m_mask.IsEditPos(i))
            shown[i] = m_mask.Blank();
    setShown(shown);
    SetModified(true);
    SetEditCursor(start);
}

void TCustomLustrelMaskEdit::CutToClipboard()
{
    if (!IsMasked()) {
        TLustrelEdit::CutToClipboard();
        return;
    }
    if (!m_editor->hasSelectedText())
        return;
    // The text is copied as shown, literals and blanks included, and also when the field cannot be
    // modified; just the deletion depends on that.
    if (QClipboard *cb = QGuiApplication::clipboard())
        cb->setText(m_editor->selectedText());
    if (EditCanModify())
        DeleteSelection();
}

void TCustomLustrelMaskEdit::PasteFromClipboard()
{
    if (!IsMasked()) {
        TLustrelEdit::PasteFromClipboard();
        return;
    }
    QClipboard *cb = QGuiApplication::clipboard();
    if (!cb || !EditCanModify())
        return;
    if (m_editor->hasSelectedText())
        DeleteSelection();
    // Goes through the same path as typing, so "12/34" and "1234" both fill "00/00".
    InputString(cb->text());
}

// Returns true when the key was dealt with; false leaves it to the edit part.
bool TCustomLustrelMaskEdit::ArrowKeys(quint16 key, TShiftState shift)
{
    if (shift & (ssShift | ssCtrl))
        return false; // selecting: the edit part does it
    const int pos = m_editor->cursorPosition();
    switch (key) {
    case VK_LEFT: {
        int i = pos - 1;
        // Steps over literals: in "12/34", Left from 3 skips the slash at 2 and lands on 1.
        while (i > 0 && !m_mask.IsEditPos(i))
            --i;
        SetEditCursor(m_mask.IsEditPos(i) ? i : GetFirstEditChar());
        return true;
    }
    case VK_RIGHT: {
        int i = pos + 1;
        while (i < m_mask.Length() && !m_mask.IsEditPos(i))
            ++i;
        // The cursor may stand just behind the last edit position, but not further among trailing
        // literals.
        SetEditCursor(std::min(i, GetLastEditChar() + 1));
        return true;
    }
    case VK_HOME: SetEditCursor(GetFirstEditChar()); return true;
    case VK_END: SetEditCursor(GetLastEditChar() + 1); return true;
    default: return false;
    }
}

// Returns true even when nothing could be deleted, so the key is used up and the edit part does
// not shorten the text itself. For example, Backspace at 5 in "12/34" with wholeField gives
// "12/__" and cursor 3; without it, "12/3_" and cursor 4.
bool TCustomLustrelMaskEdit::DeleteKeys(quint16 key, bool wholeField)
{
    if (!EditCanModify())
        return true;
    if (m_editor->hasSelectedText()) {
        DeleteSelection();
        return true;
    }
    QString shown = EditText();
    const int len = std::min(m_mask.Length(), int(shown.size()));
    int pos = m_editor->cursorPosition();
    if (key == VK_BACK) {
        int i = std::min(pos, len) - 1;
        while (i >= 0 && !m_mask.IsEditPos(i))
            --i;
        if (i < 0)
            return true;
        shown[i] = m_mask.Blank();
        // Ctrl+Backspace: the whole field back to the literal before it, like a word.
        while (wholeField && i > 0 && m_mask.IsEditPos(i - 1))
            shown[--i] = m_mask.Blank();
        setShown(shown);
        SetEditCursor(i);
    } else {
        // On a literal, Delete takes the next edit position to the right. Characters further right
        // do not move up.
        while (pos < len && !m_mask.IsEditPos(pos))
            ++pos;
        if (pos >= len)
            return true;
        shown[pos] = m_mask.Blank();
        for (int i = pos + 1; wholeField && i < len && m_mask.IsEditPos(i); ++i)
            shown[i] = m_mask.Blank();
        setShown(shown);
        SetEditCursor(pos);
    }
    SetModified(true);
    return true;
}

void TCustomLustrelMaskEdit::ClearSelection()
{
    if (IsMasked())
        DeleteSelection(); // blanks the positions, literals stay
    else
        TLustrelEdit::ClearSelection();
}

bool TCustomLustrelMaskEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && event->type() == QEvent::InputMethod && IsMasked()) {
        // A composed text (compose key, IBus) is typed character by character like keys;
        // the composition itself is not shown inside the mask.
        const QString commit = static_cast<QInputMethodEvent *>(event)->commitString();
        // KeyPress can run handlers that destroy the control, so the guard is tested after every
        // character before the next one is sent.
        guarded([&] {
            QPointer<TCustomLustrelMaskEdit> self(this);
            for (QChar c : commit) {
                KeyPress(c);
                if (!self)
                    return;
            }
        });
        return true;
    }
    return TLustrelEdit::eventFilter(watched, event);
}

// Inherited handling goes first and may zero the key to claim it. Zeroing the key here likewise
// marks it as dealt with, which keeps the edit part from changing the text around the mask.
void TCustomLustrelMaskEdit::KeyDown(quint16 &key, TShiftState shift)
{
    if (!m_settingCursor)
        TLustrelEdit::KeyDown(key, shift);
    if (!IsMasked() || key == 0)
        return;
    const TShiftState mods = shift & TShiftState(ssShift | ssCtrl | ssAlt);
    if (mods & ssAlt)
        return;
    if (mods == TShiftState(ssCtrl)) {
        switch (key) {
        // Copying leaves the text as it is, so the edit part can do it unaided.
        case 'C': m_editor->copy(); key = 0; return;
        case 'X': CutToClipboard(); key = 0; return;
        case 'V': PasteFromClipboard(); key = 0; return;
        case 'Z': key = 0; return; // no undo that could break the mask
        case VK_INSERT: m_editor->copy(); key = 0; return;
        case VK_BACK: case VK_DELETE: DeleteKeys(key, true); key = 0; return;
        default: return;
        }
    }
    if (mods == TShiftState(ssShift) && key == VK_INSERT) {
        PasteFromClipboard();
        key = 0;
        return;
    }
    // Must be tested before the plain Delete case below, which would blank the selection without
    // copying it.
    if (mods == TShiftState(ssShift) && key == VK_DELETE) {
        CutToClipboard();
        key = 0;
        return;
    }
    switch (key) {
    case VK_LEFT: case VK_RIGHT: case VK_HOME: case VK_END:
        if (ArrowKeys(key, shift))
            key = 0;
        return;
    case VK_BACK: case VK_DELETE:
        // Ctrl alone returned earlier, so the flag is set here just for Ctrl together with Shift.
        if (DeleteKeys(key, mods.testFlag(ssCtrl)))
            key = 0;
        return;
    case VK_ESCAPE:
        // With nothing to undo, Escape keeps its key code and can still serve others.
        if (Modified()) {
            Reset();
            key = 0;
        }
        return;
    default: return;
    }
}

void TCustomLustrelMaskEdit::KeyPress(QChar &key)
{
    // Inherited handling may replace the character or clear it; what it leaves in key is what the
    // mask tests.
    TLustrelEdit::KeyPress(key);
    if (!IsMasked() || key.isNull())
        return;
    if (!InputChar(key))
        QApplication::beep();
    // Cleared whether accepted or refused, so the edit part does not insert the character a second
    // time.
    key = QChar();
}

void TCustomLustrelMaskEdit::DoEnter()
{
    // A fresh entry remembers the text for Reset and starts unmodified. After a failed validation
    // this is skipped, and the cursor stays at the position found invalid.
    if (IsMasked() && !m_reentering) {
        m_oldText = EditText();
        SetModified(false);
        placeCursor();
    }
    m_reentering = false;
    TLustrelEdit::DoEnter();
}

void TCustomLustrelMaskEdit::DoExit()
{
    // The m_reentering test avoids a second error if focus is lost again before the queued return
    // has run. When ValidateEdit throws, the inherited DoExit is not reached.
    if (IsMasked() && !(ComponentState() & csDesigning) && !m_reentering)
        ValidateEdit();
    TLustrelEdit::DoExit();
}
