// The edit with auto-completion from its own string list.

#include "LustrelKit/bAutoCompleteEdit.h"

#include "qlnplatform/Forms.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringListModel>

// ---------------------------------------------------------------------------------------
// TAutoCompleteSource

TAutoCompleteSource::TAutoCompleteSource(TLustrelAutoCompleteEdit *edit, int index)
    : m_edit(edit), m_index(index)
{
}

TAutoCompleteSource::~TAutoCompleteSource() = default;

// Hands out up to n strings from the current position and moves past them. AC_S_OK means exactly n
// were delivered: from 20 items, two calls with 16 give 16 and AC_S_OK, then 4 and AC_S_FALSE. The
// strings come straight from the edit's live list, and without an edit the source counts as empty.
int TAutoCompleteSource::Next(int n, QStringList &out, int *fetched)
{
    out.clear();
    if (fetched)
        *fetched = 0;
    if (n < 0)
        return AC_E_INVALIDARG; // the enumeration's counts are unsigned
    const int count = m_edit ? m_edit->AutoCompleteItems()->Count() : 0;
    while (int(out.size()) < n && m_index < count)
        out << m_edit->AutoCompleteItems()->Strings(m_index++);
    if (fetched)
        *fetched = int(out.size());
    return int(out.size()) == n ? AC_S_OK : AC_S_FALSE;
}

int TAutoCompleteSource::Skip(int n)
{
    if (n < 0)
        return AC_E_INVALIDARG; // no way back: the enumeration's counts are unsigned
    const int count = m_edit ? m_edit->AutoCompleteItems()->Count() : 0;
    // With 10 items and position 4, skipping 8 asks for more than the 6 left, so the position
    // stops at 10. Comparing with the remainder avoids adding a large n to the position.
    if (n > count - m_index) { // no overflow for a large n
        m_index = count;
        return AC_S_FALSE;
    }
    m_index += n;
    return AC_S_OK;
}

int TAutoCompleteSource::Reset()
{
    m_index = 0;
    return AC_S_OK;
}

// The copy reads from the same edit but moves on its own from the current position.
std::unique_ptr<TAutoCompleteSource> TAutoCompleteSource::Clone() const
{
    return std::make_unique<TAutoCompleteSource>(m_edit.data(), m_index);
}

// ---------------------------------------------------------------------------------------
// TLustrelAutoCompleteEdit

TLustrelAutoCompleteEdit::TLustrelAutoCompleteEdit(TComponent *AOwner) : TWinControl(AOwner)
{
    SetBounds(Left(), Top(), 121, 21);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    // The inner line edit does the typing and painting of the text, while this control presents it
    // to the form. Its events come through eventFilter, and the focus proxy passes focus given to
    // this control on to it.
    m_editor = new QLineEdit(this);
    m_editor->setFrame(false);
    m_editor->setFocusPolicy(Qt::ClickFocus);
    m_editor->setGeometry(contentsRect());
    m_editor->installEventFilter(this);
    setFocusProxy(m_editor);
    setFocusPolicy(Qt::StrongFocus);
    QObject::connect(m_editor, &QLineEdit::textChanged, this, [this](const QString &text) {
        // SetCaption can lead back through TextChanged to the line edit. The flag breaks that
        // circle in both directions.
        if (m_syncing)
            return;
        m_syncing = true;
        guarded([&] { SetCaption(text); });
        m_syncing = false;
        // Called after the flag is cleared, so an OnChange handler that sets a new caption still
        // gets it into the line edit.
        guarded([this] { Change(); });
    });
    // Qt sends textEdited for the user's changes but not for setText, so text set by the program
    // doesn't count as a modification.
    QObject::connect(m_editor, &QLineEdit::textEdited, this,
                     [this](const QString &text) { editorTextEdited(text); });
    // Adding many strings one by one is one change for the list: it is rebuilt once the
    // caller is done (or before the next key needs it).
    m_items.OnChange = [this](TObject *) { suggestionsChanged(); };
    FontChanged();
    ColorChanged();
}

TLustrelAutoCompleteEdit::~TLustrelAutoCompleteEdit()
{
    // The list and the child widgets outlive this body for a moment. Cutting the callback and the
    // filters first keeps their teardown from calling into a half-destroyed edit.
    m_items.OnChange = nullptr;
    if (m_editor)
        m_editor->removeEventFilter(this);
    if (m_completer && m_completer->popup())
        m_completer->popup()->removeEventFilter(this);
}

void TLustrelAutoCompleteEdit::SetAutoCompleteItems(const TStringList *value)
{
    if (value)
        m_items.Assign(const_cast<TStringList *>(value));
    else
        m_items.Clear();
}

void TLustrelAutoCompleteEdit::SetAutoCompleteItems(const QStringList &value)
{
    // The strings are collected in a temporary list, so m_items is filled by a single Assign.
    TStringList list;
    for (const QString &s : value)
        list.Add(s);
    m_items.Assign(&list);
}

void TLustrelAutoCompleteEdit::SetAutoCompleteOptions(TAutoCompleteOptions value)
{
    if (value == m_options)
        return;
    m_options = value;
    // The completer is created when options are first set; later changes just reconfigure it.
    if (!m_completer)
        CreateAutoComplete();
    UpdateAutoComplete();
}

void TLustrelAutoCompleteEdit::SetAutoCompleteEnabled(bool value)
{
    m_enabled = value;
    if (!m_completer && value)
        CreateAutoComplete();
    // Switching off detaches the completer but keeps it and its model, so switching on again needs
    // no rebuild.
    if (m_completer && m_editor)
        m_editor->setCompleter(m_enabled ? m_completer : nullptr);
}

void TLustrelAutoCompleteEdit::CreateAutoComplete()
{
    // Does nothing in the designer, without options or when a completer exists, so callers may
    // call it freely.
    if ((ComponentState() & csDesigning) || m_options == TAutoCompleteOptions() || m_completer)
        return;
    m_model = new QStringListModel(this);
    // The completer belongs to this control and not to the line edit. QLineEdit deletes a replaced
    // completer when it is its parent, which would leave m_completer dangling after a detach.
    m_completer = new QCompleter(m_model, this);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setFilterMode(Qt::MatchStartsWith);
    m_completer->setMaxVisibleItems(10);
    // Ours first: the completer's own filter would hand Enter on to the edit.
    m_completer->popup()->installEventFilter(this);
    if (m_enabled)
        m_editor->setCompleter(m_completer);
    // List changes made before the model existed were ignored by suggestionsChanged, so the model
    // must be filled here.
    RefreshSuggestions();
}

std::unique_ptr<TAutoCompleteSource> TLustrelAutoCompleteEdit::GetAutoCompleteSource()
{
    return std::make_unique<TAutoCompleteSource>(this);
}

// Gathers a burst of changes into one rebuild: a hundred Add calls set the flag once and queue one
// call. Without a model there is nothing to update yet.
void TLustrelAutoCompleteEdit::suggestionsChanged()
{
    if (!m_model || m_refreshPending)
        return;
    m_refreshPending = true;
    // The queued call checks the flag again because flushSuggestions may have done the work in the
    // meantime. With this control as context, Qt drops the call if the control is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { if (m_refreshPending) RefreshSuggestions(); }, Qt::QueuedConnection);
}

void TLustrelAutoCompleteEdit::flushSuggestions()
{
    if (m_refreshPending)
        RefreshSuggestions();
}

void TLustrelAutoCompleteEdit::RefreshSuggestions()
{
    // Cleared at the start, so the next list change queues a new rebuild.
    m_refreshPending = false;
    if (!m_model)
        return;
    std::unique_ptr<TAutoCompleteSource> source = GetAutoCompleteSource();
    QStringList all, chunk;
    source->Reset();
    // Reads the list in chunks of 16 until one comes back short. For 40 items the loop adds 16 and
    // 16, and the line after it adds the last 8; for 32 items that last chunk is empty.
    while (source->Next(16, chunk) == AC_S_OK)
        all += chunk;
    all += chunk;
    m_model->setStringList(all);
}

void TLustrelAutoCompleteEdit::UpdateAutoComplete()
{
    if (!m_completer || (ComponentState() & csDesigning))
        return;
    // Suggesting wins when both flags are set, so inline completion is used for acoAutoAppend
    // without acoAutoSuggest.
    if (m_options & acoAutoSuggest)
        m_completer->setCompletionMode(QCompleter::PopupCompletion);
    else if (m_options & acoAutoAppend)
        m_completer->setCompletionMode(QCompleter::InlineCompletion);
    else
        m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->popup()->setLayoutDirection((m_options & acoRTLReading) ? Qt::RightToLeft
                                                                         : Qt::LeftToRight);
    if (m_options == TAutoCompleteOptions())
        m_editor->setCompleter(nullptr);
    else if (m_enabled)
        m_editor->setCompleter(m_completer);
}

void TLustrelAutoCompleteEdit::editorTextEdited(const QString &)
{
    m_modified = true;
}

// Handles the completion keys for both the line edit and the open list. True means the key is used
// up and must go no further; false leaves it to the normal key handling.
bool TLustrelAutoCompleteEdit::EditExWndProc(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !m_enabled || !m_completer)
        return false;
    flushSuggestions(); // the list this key may open or pick from is the current one
    auto *ke = static_cast<QKeyEvent *>(event);
    QAbstractItemView *popup = m_completer->popup();
    const bool listOpen = popup && popup->isVisible();
    // Enter with an open list closes it and takes the highlighted entry. The key is used up even
    // when no entry is highlighted, so it doesn't also reach the form.
    if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) && listOpen) {
        const QModelIndex current = popup->currentIndex();
        popup->hide();
        if (current.isValid())
            m_editor->setText(current.data(Qt::DisplayRole).toString());
        return true;
    }
    if (watched == m_editor && ke->key() == Qt::Key_Down && !listOpen &&
        (m_options & acoUpDownKeyDropsList) && !(ke->modifiers() & Qt::AltModifier)) {
        // The line edit sets the prefix when the user types. Opened by the Down key, the list
        // needs it set by hand, or it would show matches for an older text.
        m_completer->setCompletionPrefix(m_editor->text());
        m_completer->complete();
        return true;
    }
    if (watched == m_editor && ke->key() == Qt::Key_Tab && listOpen && (m_options & acoUseTab)) {
        popup->hide();
        m_editor->setText(m_completer->currentCompletion());
        return true;
    }
    return false;
}

bool TLustrelAutoCompleteEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (m_completer && watched == m_completer->popup())
        return EditExWndProc(watched, event);
    if (watched != m_editor)
        return TWinControl::eventFilter(watched, event);
    bool handled = false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        guarded([&] {
            // Completion gets the key first, then KeyDown, then KeyPress; each of them can stop
            // the key before the line edit sees it.
            if (EditExWndProc(watched, event)) {
                handled = true;
                return;
            }
            auto *ke = static_cast<QKeyEvent *>(event);
            quint16 key = platform::virtualKey(ke->key(), ke->modifiers());
            const TShiftState shift =
                platform::shiftState(ke->modifiers(), QGuiApplication::mouseButtons());
            // A key handler may destroy this edit. The pointer is tested before any member is
            // touched again, and the event then counts as handled.
            QPointer<TLustrelAutoCompleteEdit> self(this);
            if (key) {
                KeyDown(key, shift);
                // KeyDown gets the key by reference, and a handler that sets it to 0 has swallowed
                // it.
                if (!self || key == 0) {
                    handled = true;
                    return;
                }
            }
            const QString text = ke->text();
            // KeyPress is for printable characters typed without Ctrl or Alt, so Backspace or
            // Ctrl+C don't arrive there.
            if (!text.isEmpty() && text[0].isPrint() &&
                !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                QChar ch = text[0];
                KeyPress(ch);
                if (!self || ch.isNull()) {
                    handled = true;
                    return;
                }
                // A handler may exchange the character: if it turns "a" into "A", the new one is
                // inserted here and the original event is stopped, otherwise both would appear.
                if (ch != text[0]) {
                    m_editor->insert(QString(ch));
                    handled = true;
                }
            }
        });
        break;
    }
    case QEvent::KeyRelease: {
        auto *ke = static_cast<QKeyEvent *>(event);
        quint16 key = platform::virtualKey(ke->key(), ke->modifiers());
        if (key) {
            guarded([&] {
                KeyUp(key, platform::shiftState(ke->modifiers(), QGuiApplication::mouseButtons()));
            });
            handled = key == 0;
        }
        break;
    }
    // Entering and leaving come from the application's focus tracking.
    default: break;
    }
    return handled;
}

void TLustrelAutoCompleteEdit::keyPressEvent(QKeyEvent *e)
{
    // Keys come through the edit part's filter; what the edit leaves goes to the form.
    e->ignore();
}

void TLustrelAutoCompleteEdit::keyReleaseEvent(QKeyEvent *e) { e->ignore(); }

void TLustrelAutoCompleteEdit::Resize()
{
    layoutEditor();
    TWinControl::Resize();
}

void TLustrelAutoCompleteEdit::layoutEditor()
{
    if (m_editor)
        m_editor->setGeometry(contentsRect());
}

void TLustrelAutoCompleteEdit::Change()
{
    if (OnChange)
        OnChange(this);
}

void TLustrelAutoCompleteEdit::TextChanged()
{
    // Carries a caption set by the program into the line edit, the reverse of the textChanged
    // handler. Equal texts are left alone because setText would move the cursor.
    if (m_editor && !m_syncing && m_editor->text() != Caption()) {
        m_syncing = true;
        m_editor->setText(Caption());
        m_syncing = false;
        // The textChanged handler returned early because of the flag, so the change is announced
        // here.
        Change();
    }
    TWinControl::TextChanged();
}

void TLustrelAutoCompleteEdit::FontChanged()
{
    TWinControl::FontChanged();
    if (m_editor) {
        m_editor->setFont(Font()->ToQFont());
        setEditorTextColor(Font()->Color());
    }
}

void TLustrelAutoCompleteEdit::setEditorTextColor(TColor color)
{
    if (!m_editor)
        return;
    // Works on a copy of the current palette, so the background set by ColorChanged is kept.
    QPalette pal = m_editor->palette();
    pal.setColor(QPalette::Text, ColorToQColor(color));
    m_editor->setPalette(pal);
}

void TLustrelAutoCompleteEdit::ColorChanged()
{
    TWinControl::ColorChanged();
    if (m_editor) {
        QPalette pal = m_editor->palette();
        pal.setColor(QPalette::Base, ColorToQColor(Color()));
        m_editor->setPalette(pal);
    }
}

void TLustrelAutoCompleteEdit::EnabledChanged()
{
    TWinControl::EnabledChanged();
    if (m_editor)
        m_editor->setEnabled(Enabled());
}

int TLustrelAutoCompleteEdit::MaxLength() const
{
    const int n = m_editor->maxLength();
    // 32767 is QLineEdit's default limit and is shown as 0, meaning no limit; SetMaxLength
    // translates the other way.
    return n == 32767 ? 0 : n;
}

void TLustrelAutoCompleteEdit::SetMaxLength(int value)
{
    m_editor->setMaxLength(value <= 0 ? 32767 : value);
}

void TLustrelAutoCompleteEdit::SetPasswordChar(QChar value)
{
    m_passwordChar = value;
    m_editor->setEchoMode(value.isNull() ? QLineEdit::Normal : QLineEdit::Password);
}

int TLustrelAutoCompleteEdit::SelStart() const
{
    // QLineEdit reports -1 as the start when nothing is selected, so the cursor position is used
    // then.
    return m_editor->hasSelectedText() ? m_editor->selectionStart() : m_editor->cursorPosition();
}

void TLustrelAutoCompleteEdit::SetSelStart(int value)
{
    m_editor->deselect();
    m_editor->setCursorPosition(value);
}

int TLustrelAutoCompleteEdit::SelLength() const
{
    return m_editor->hasSelectedText() ? int(m_editor->selectedText().size()) : 0;
}

// Selects from the current start. Set SelStart first and the length second, because SetSelStart
// drops the selection.
void TLustrelAutoCompleteEdit::SetSelLength(int value)
{
    const int start = SelStart();
    m_editor->setSelection(start, value);
}

QString TLustrelAutoCompleteEdit::SelText() const { return m_editor->selectedText(); }
void TLustrelAutoCompleteEdit::SelectAll() { m_editor->selectAll(); }
void TLustrelAutoCompleteEdit::ClearSelection() { m_editor->del(); }
void TLustrelAutoCompleteEdit::CopyToClipboard() { m_editor->copy(); }
void TLustrelAutoCompleteEdit::CutToClipboard() { m_editor->cut(); }
void TLustrelAutoCompleteEdit::PasteFromClipboard() { m_editor->paste(); }
