// The skinned combo box: a system combo box for the text, the list and the keys, inside
// the kit's rounded input frame with a flat arrow.

#include "LustrelKit/bComboBox.h"

#include "LustrelKit/LustrelMedia.h"
#include "LustrelKit/LustrelTools.h"

#include "qlnplatform/Forms.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionComboBox>
#include <QTimer>

namespace {

// Clockwise from the top left corner. The constructor stores the images in this order and
// CheckCache picks them by the ci indexes, so the two must agree.
const char *const kImageNames[8] = {"bEditTopLeft",  "bEditTop", "bEditTopRight", "bEditRight",
                                    "bEditBotRight", "bEditBot", "bEditBotLeft",  "bEditLeft"};

// These two styles have a line edit. Elsewhere the code tells them apart by whether
// m_combo->lineEdit() is null.
bool isEditableStyle(TComboBoxStyle s) { return s == csDropDown || s == csSimple; }
bool isOwnerDrawStyle(TComboBoxStyle s) { return s == csOwnerDrawFixed || s == csOwnerDrawVariable; }

// Works on a copy for display; the strings in the item list keep their own spelling.
QString applyCase(const QString &text, TEditCharCase charCase)
{
    switch (charCase) {
    case ecUpperCase: return text.toUpper();
    case ecLowerCase: return text.toLower();
    case ecNormal: break;
    }
    return text;
}

// The text area and the arrow of every kit combo: the system style measures the rest.
class ComboStyle : public QProxyStyle
{
public:
    // Must agree with TextRect and ButtonRect, which the painting uses. At 145 by 21 the text area
    // starts at 4, 4 and is 119 by 13, and the arrow starts at 127, 4 and is 15 by 13, in both
    // places.
    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex *opt, SubControl sc,
                         const QWidget *widget) const override
    {
        if (cc == CC_ComboBox && widget && widget->property("lustrelCombo").toBool()) {
            const QRect r = opt->rect;
            const int W = r.width(), H = r.height();
            switch (sc) {
            case SC_ComboBoxEditField: return QRect(4, 4, std::max(0, W - 26), std::max(0, H - 8));
            case SC_ComboBoxArrow: return QRect(W - 18, 4, 15, std::max(0, H - 8));
            case SC_ComboBoxFrame:
            case SC_ComboBoxListBoxPopup: return r;
            default: break;
            }
        }
        return QProxyStyle::subControlRect(cc, opt, sc, widget);
    }
};

QStyle *comboStyle()
{
    // setStyle does not take ownership, so one style is shared by the combos and owned by the
    // application; the QPointer turns null when it goes.
    static QPointer<QStyle> style;
    if (!style) {
        style = new ComboStyle;
        style->setParent(qApp); // outlives every combo
    }
    return style;
}

} // namespace

namespace kit {

// The items as the system combo box's model; reset on every change of the list.
class ComboItemsModel : public QAbstractListModel
{
public:
    // Holds pointers to the owner and its list without owning either, so the model must not be
    // used after them.
    ComboItemsModel(TLustrelComboBox *owner, TStringList *items)
        : QAbstractListModel(nullptr), m_owner(owner), m_items(items)
    {
    }
    int rowCount(const QModelIndex &parent) const override
    {
        // A flat list: an item has no children, so a valid parent has no rows.
        return parent.isValid() ? 0 : m_items->Count();
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_items->Count())
            return {};
        // The case change happens on the way out, so switching CharCase needs only a reset, not a
        // rewrite of the items.
        if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::AccessibleTextRole)
            return applyCase(m_items->Strings(index.row()), m_owner->CharCase());
        return {};
    }
    // The combo box loses its current item on a reset, so the callers set the index again straight
    // afterwards.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    TLustrelComboBox *m_owner;
    TStringList *m_items;
};

// The system combo box inside the control: its painting and its list go through the owner.
class ComboWidget : public QComboBox
{
public:
    explicit ComboWidget(TLustrelComboBox *owner) : QComboBox(owner), m_owner(owner)
    {
        // ComboStyle looks for this property by name; without it the system's own measures would
        // apply.
        setProperty("lustrelCombo", true);
        setStyle(comboStyle());
        setFrame(false);
        // Text typed by the user is not added to the list by Enter.
        setInsertPolicy(QComboBox::NoInsert);
        setFocusPolicy(Qt::ClickFocus);
        setAutoFillBackground(false);
    }
    void showPopup() override
    {
        // A list already open is left alone, so DropDown is not called twice for one opening.
        if (view()->isVisible())
            return;
        QPointer<ComboWidget> self(this);
        // Runs before the list shows, so a handler can still fill the items. It may also destroy
        // the control, hence the check that follows.
        m_owner->guarded([this] { m_owner->DropDown(); });
        if (!self)
            return;
        m_owner->m_dropped = true;
        QComboBox::showPopup();
    }
    void hidePopup() override
    {
        QComboBox::hidePopup();
        // Hiding can be asked for more than once; clearing the flag before the call gives one
        // CloseUp for each opening.
        if (m_owner->m_dropped) {
            m_owner->m_dropped = false;
            m_owner->guarded([this] { m_owner->CloseUp(); });
        }
        update();
    }

protected:
    // Nothing of QComboBox's own painting is used; the owner draws the text area and the frame.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_owner->paintCombo(p);
    }

private:
    TLustrelComboBox *m_owner;
};

// Owner-drawn items: DrawItem and MeasureItem of the control.
class ComboItemDelegate : public QAbstractItemDelegate
{
public:
    explicit ComboItemDelegate(TLustrelComboBox *owner) : QAbstractItemDelegate(owner), m_owner(owner) {}
    // Translates Qt's item state into the control's flags; a row that is not enabled gets both
    // odDisabled and odGrayed.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        TOwnerDrawState state;
        if (option.state & QStyle::State_Selected)
            state |= odSelected;
        if (option.state & QStyle::State_HasFocus)
            state |= odFocused;
        if (!(option.state & QStyle::State_Enabled))
            state |= odDisabled | odGrayed;
        m_owner->paintItem(painter, index.row(), TRect::FromQRect(option.rect), state);
    }
    // The width is the view's; the height comes from the owner, which asks MeasureItem in the
    // variable style.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(option.rect.width(), m_owner->itemHeightOf(index.row()));
    }

private:
    TLustrelComboBox *m_owner;
};

} // namespace kit

TLustrelComboBox::TLustrelComboBox(TComponent *AOwner) : TWinControl(AOwner)
{
    for (int i = 0; i < 8; ++i)
        m_images[size_t(i)] = LoadImage(QString::fromLatin1(kImageNames[i]));
    // The model reads m_items directly, so later changes to the list need only a reset, which
    // itemsChanged does.
    m_model = new kit::ComboItemsModel(this, &m_items);
    m_model->setParent(this);
    m_combo = new kit::ComboWidget(this);
    m_combo->setModel(m_model);
    m_systemDelegate = m_combo->itemDelegate(); // a child of the view, kept when replaced
    m_combo->setMaxVisibleItems(m_dropDownCount);
    // The inner widgets get the keys and the mouse, so the control sees them through eventFilter.
    // The line edit gets its filter in rebuildEditor, as it comes and goes with the style.
    m_combo->installEventFilter(this);
    m_combo->view()->installEventFilter(this);
    m_combo->setGeometry(rect());
    // Focus given to the control lands on the inner combo box.
    setFocusProxy(m_combo);
    SetTabStop(true);
    SetParentColor(false);
    // The system control's colour after its window is made.
    SetColor(clWhite);
    SetBounds(Left(), Top(), 145, 21);

    // activated comes from the user's choice, not from setCurrentIndex, so setting the index in
    // code does not run Click, Change or Select.
    QObject::connect(m_combo, qOverload<int>(&QComboBox::activated), this,
                     [this](int index) { userSelected(index); });
    // The edit reports the text it had before a nested change last, so read it afresh.
    QObject::connect(m_combo, &QComboBox::currentTextChanged, this, [this](const QString &) {
        // m_syncing keeps the two directions apart: the caption set here would otherwise run
        // TextChanged into writing the same text back to the combo box.
        if (m_syncing)
            return;
        m_syncing = true;
        guarded([&] { SetCaption(m_combo->currentText()); });
        m_syncing = false;
    });
    // Connected last, when the model and the combo box that itemsChanged works on exist.
    m_items.OnChange = [this](TObject *) { itemsChanged(); };
    rebuildEditor();
    FontChanged();
}

TLustrelComboBox::~TLustrelComboBox()
{
    // The list outlives the combo box by a little, so its change notice is cut first; m_combo is
    // set to null at the end so that the members testing it do nothing afterwards.
    m_items.OnChange = nullptr;
    m_dropped = false; // no CloseUp from a dying control
    if (m_combo) {
        m_combo->removeEventFilter(this);
        m_combo->view()->removeEventFilter(this);
        if (m_combo->lineEdit())
            m_combo->lineEdit()->removeEventFilter(this);
    }
    delete m_combo;
    m_combo = nullptr;
}

QImage TLustrelComboBox::LoadImage(const QString &name) const { return LoadSkinImage(name); }

QComboBox *TLustrelComboBox::ComboWidget() const { return m_combo; }

// Null in the styles without an edit, so callers have to test it.
QLineEdit *TLustrelComboBox::EditWidget() const { return m_combo ? m_combo->lineEdit() : nullptr; }

TRect TLustrelComboBox::TextRect() const { return TRect(4, 4, Width() - 22, Height() - 4); }

TRect TLustrelComboBox::ButtonRect() const { return TRect(Width() - 18, 4, Width() - 3, Height() - 4); }

void TLustrelComboBox::updateBackground()
{
    // The frame's corners show the parent: no fill under the control.
    setAutoFillBackground(false);
}

// ---------------------------------------------------------------------------------------
// Properties

void TLustrelComboBox::SetAutoComplete(bool value)
{
    m_autoComplete = value;
    rebuildEditor();
}

void TLustrelComboBox::SetStyle(TComboBoxStyle value)
{
    if (value == m_style)
        return;
    m_style = value;
    rebuildEditor();
}

void TLustrelComboBox::SetCharCase(TEditCharCase value)
{
    if (value == m_charCase)
        return;
    m_charCase = value;
    // The reset makes the view read the texts again in the new case and loses the selection, which
    // m_wantedIndex restores.
    m_model->reset();
    m_combo->setCurrentIndex(m_wantedIndex);
    applyCharCase();
    m_combo->update();
}

void TLustrelComboBox::SetDropDownCount(int value)
{
    // The property keeps the value as given; the combo box gets at least 1.
    m_dropDownCount = value;
    m_combo->setMaxVisibleItems(std::max(1, value));
}

void TLustrelComboBox::SetItemHeight(int value)
{
    // Zero and negative heights are ignored and the old one stays.
    if (value <= 0)
        return;
    m_itemHeight = value;
    // Makes the view ask for the row heights again.
    m_combo->view()->doItemsLayout();
}

int TLustrelComboBox::ItemIndex() const { return m_combo->currentIndex(); }

void TLustrelComboBox::SetItemIndex(int value)
{
    // Anything outside the list means no selection: with three items -1 to 2 are accepted, and 3
    // becomes -1.
    if (value < -1 || value >= m_items.Count())
        value = -1;
    m_wantedIndex = value;
    m_combo->setCurrentIndex(value);
    showTextStart();
    m_combo->update();
}

void TLustrelComboBox::showTextStart()
{
    // Text set from code shows from its start, as the system edit does.
    QLineEdit *e = m_combo->lineEdit();
    // An edit with the focus is left alone, so the user's cursor does not jump.
    if (e && !e->hasFocus())
        e->setCursorPosition(0);
}

void TLustrelComboBox::SetMaxLength(int value)
{
    // 0 means no limit, passed to the edit as 32767, QLineEdit's own default; negative values
    // count as 0.
    m_maxLength = std::max(0, value);
    if (QLineEdit *e = m_combo->lineEdit())
        e->setMaxLength(m_maxLength == 0 ? 32767 : m_maxLength);
}

void TLustrelComboBox::SetSorted(bool value) { m_items.SetSorted(value); }

void TLustrelComboBox::SetItems(const TStrings *value)
{
    // Null empties the list. The cast is there because Assign takes a non-const source.
    if (value)
        m_items.Assign(const_cast<TStrings *>(value));
    else
        m_items.Clear();
}

bool TLustrelComboBox::DroppedDown() const { return m_combo->view()->isVisible(); }

void TLustrelComboBox::SetDroppedDown(bool value)
{
    if (value == DroppedDown())
        return;
    // Goes through ComboWidget's overrides, so opening and closing from code also call DropDown
    // and CloseUp.
    if (value)
        m_combo->showPopup();
    else
        m_combo->hidePopup();
}

int TLustrelComboBox::SelStart() const
{
    const QLineEdit *e = m_combo->lineEdit();
    if (!e)
        return 0;
    // With a selection the cursor may stand at its end, so the selection's start is returned
    // instead.
    return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
}

void TLustrelComboBox::SetSelStart(int value)
{
    if (QLineEdit *e = m_combo->lineEdit())
        e->setCursorPosition(value);
}

int TLustrelComboBox::SelLength() const
{
    const QLineEdit *e = m_combo->lineEdit();
    return e ? int(e->selectedText().size()) : 0;
}

void TLustrelComboBox::SetSelLength(int value)
{
    // The selection runs from the current SelStart, which stays where it is.
    if (QLineEdit *e = m_combo->lineEdit())
        e->setSelection(SelStart(), value);
}

QString TLustrelComboBox::SelText() const
{
    const QLineEdit *e = m_combo->lineEdit();
    return e ? e->selectedText() : QString();
}

void TLustrelComboBox::SelectAll()
{
    if (QLineEdit *e = m_combo->lineEdit())
        e->selectAll();
}

void TLustrelComboBox::Clear()
{
    // itemsChanged keeps typed text when the list changes, so emptying the list is not enough: the
    // index and the text are cleared as steps of their own.
    m_items.Clear();
    SetItemIndex(-1);
    SetText(QString());
}

// ---------------------------------------------------------------------------------------
// The system combo box

void TLustrelComboBox::rebuildEditor()
{
    const bool editable = isEditableStyle(m_style);
    // Taken before setEditable, which creates or deletes the line edit and with it the shown text.
    const QString text = Caption();
    // The switch below makes the combo box report texts in passing; they must not reach the
    // caption.
    m_syncing = true;
    if (QLineEdit *old = m_combo->lineEdit())
        old->removeEventFilter(this);
    m_combo->setEditable(editable);
    if (isOwnerDrawStyle(m_style)) {
        // Made on first need and used again when an owner-drawn style comes back.
        if (!m_ownerDrawDelegate)
            m_ownerDrawDelegate = new kit::ComboItemDelegate(this);
        m_combo->setItemDelegate(m_ownerDrawDelegate);
    } else if (m_systemDelegate) {
        m_combo->setItemDelegate(m_systemDelegate);
    }
    if (QLineEdit *e = m_combo->lineEdit()) {
        e->installEventFilter(this);
        e->setFrame(false);
        e->setMaxLength(m_maxLength == 0 ? 32767 : m_maxLength);
        // This method runs again for the same edit, and a second connection would handle each
        // typed character twice.
        if (m_connectedEdit != e) {
            m_connectedEdit = e;
            QObject::connect(e, &QLineEdit::textEdited, this,
                             [this](const QString &t) { editTextEdited(t); });
        }
        // Without a completer the edit does not finish words from the list.
        if (!m_autoComplete)
            m_combo->setCompleter(nullptr);
        else if (QCompleter *c = m_combo->completer())
            c->setCaseSensitivity(Qt::CaseInsensitive);
        e->setText(text);
        showTextStart();
    } else {
        // A list without an edit can show only its items: the one that matches the caption or,
        // failing that, the last index asked for.
        const int i = m_items.IndexOf(text);
        m_combo->setCurrentIndex(i >= 0 ? i : m_wantedIndex);
    }
    m_syncing = false;
    // A new line edit has the default palette, so the colour is applied again; this also drops the
    // cached frame.
    ColorChanged();
    m_combo->update();
}

// Runs on each change of m_items. With A and B in the list and B selected, putting X in front
// moves the index from 1 to 2, and deleting B makes it -1.
void TLustrelComboBox::itemsChanged()
{
    // Keep the selected item (by its text) and, in the editable styles, what is typed.
    const int oldIndex = m_combo->currentIndex();
    const QString text = Caption();
    const int index = oldIndex >= 0 ? int(m_items.toQStringList().indexOf(text)) : -1;
    m_syncing = true;
    m_model->reset();
    m_combo->setCurrentIndex(index);
    // The reset and the new index may both have rewritten the edit, so the earlier text is put
    // back.
    if (QLineEdit *e = m_combo->lineEdit()) {
        if (e->text() != text)
            e->setText(text);
        showTextStart();
    }
    m_wantedIndex = index;
    m_syncing = false;
    // Without an edit the caption has to be the shown item, so when the selected item is gone the
    // caption follows to the empty text.
    if (!m_combo->lineEdit() && Caption() != m_combo->currentText()) {
        m_syncing = true;
        SetCaption(m_combo->currentText());
        m_syncing = false;
    }
    m_combo->update();
}

// Reached from the activated signal and from the keys that pick an item in forwardKey. Index and
// caption are set before Click, Change and Select, so handlers see the new choice; each may
// destroy the control, hence the checks between them.
void TLustrelComboBox::userSelected(int index)
{
    m_wantedIndex = index;
    QPointer<TLustrelComboBox> self(this);
    guarded([&] {
        if (index >= 0 && index < m_items.Count()) {
            // Without the flag TextChanged would look the text up again and, in a list with equal
            // items, could move the choice to the first of them.
            m_syncing = true;
            SetCaption(m_combo->itemText(index));
            m_syncing = false;
        }
        Click();
        if (!self)
            return;
        Change();
        if (!self)
            return;
        Select();
    });
}

void TLustrelComboBox::editTextEdited(const QString &)
{
    // Done first, so that the search, the caption and the handlers see the text in its final case.
    applyCharCase();
    QLineEdit *e = m_combo->lineEdit();
    if (!e)
        return;
    // The list follows the typed text: the item spelled exactly so, or none.
    const QString typed = e->text();
    const int match = int(m_items.toQStringList().indexOf(typed));
    if (match != m_combo->currentIndex()) {
        // setCurrentIndex writes the item's text into the edit, or empties it for -1, and moves
        // the cursor, so the typed text and the cursor are put back.
        const int cursor = e->cursorPosition();
        m_syncing = true;
        m_combo->setCurrentIndex(match);
        if (e->text() != typed)
            e->setText(typed);
        e->setCursorPosition(cursor);
        m_syncing = false;
    }
    m_wantedIndex = match;
    // With the flag set, the new caption does not come back to the edit through TextChanged.
    if (Caption() != typed) {
        m_syncing = true;
        guarded([&] { SetCaption(typed); });
        m_syncing = false;
    }
    // Comes last, when text, caption and ItemIndex agree.
    guarded([this] { Change(); });
}

void TLustrelComboBox::applyCharCase()
{
    QLineEdit *e = m_combo->lineEdit();
    if (!e || m_charCase == ecNormal)
        return;
    const QString now = e->text();
    const QString wanted = applyCase(now, m_charCase);
    // Leaves the edit untouched when the case is already right, so a selection is not lost for
    // nothing.
    if (wanted == now)
        return;
    // setText puts the cursor at the end, which would disturb typing in the middle of a word.
    const int cursor = e->cursorPosition();
    e->setText(wanted);
    e->setCursorPosition(cursor);
}

void TLustrelComboBox::TextChanged()
{
    // Carries a caption set from code to the combo box. When the change came from the combo box
    // itself, the flag is set and only the base class is told.
    if (!m_syncing && m_combo) {
        m_syncing = true;
        if (QLineEdit *e = m_combo->lineEdit()) {
            e->setText(applyCase(Caption(), m_charCase));
            showTextStart();
        } else {
            // A drop-down list shows only its items: the text picks one.
            const int i = m_items.IndexOf(Caption());
            // A text that is not in the list leaves the current item as it is.
            if (i >= 0) {
                m_combo->setCurrentIndex(i);
                m_wantedIndex = i;
            }
        }
        m_syncing = false;
        const QString shown = m_combo->currentText();
        // The caption is brought back to what really shows: "abc" becomes "ABC" under ecUpperCase,
        // and in a plain list a text that matches no item gives way to the one shown.
        if (shown != Caption()) {
            m_syncing = true;
            SetCaption(shown);
            m_syncing = false;
        }
    }
    TWinControl::TextChanged();
}

void TLustrelComboBox::Change()
{
    if (OnChange)
        OnChange(this);
}

void TLustrelComboBox::Select()
{
    if (OnSelect)
        OnSelect(this);
}

void TLustrelComboBox::DropDown()
{
    if (OnDropDown)
        OnDropDown(this);
}

void TLustrelComboBox::CloseUp()
{
    if (OnCloseUp)
        OnCloseUp(this);
}

void TLustrelComboBox::MeasureItem(int Index, int &Height)
{
    // Height comes in with the default, so a handler changes only the rows it cares about.
    if (OnMeasureItem)
        OnMeasureItem(this, Index, Height);
}

int TLustrelComboBox::itemHeightOf(int index)
{
    int h = m_itemHeight;
    if (m_style == csOwnerDrawVariable)
        guarded([&] { MeasureItem(index, h); });
    // A handler may set any height; a row still gets at least one pixel.
    return std::max(1, h);
}

void TLustrelComboBox::DrawItem(int Index, const TRect &Rect, TOwnerDrawState State)
{
    // A handler replaces the default drawing completely, background included.
    if (OnDrawItem) {
        OnDrawItem(this, Index, Rect, State);
        return;
    }
    // The canvas has a painter only between SetPainter and Release, so this is to be called by way
    // of paintItem.
    TCanvas &c = m_canvas;
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor((State & odSelected) ? clHighlight : Color());
    c.FillRect(Rect);
    // Checked after the fill, so index -1, when nothing is selected, still gives a clean
    // background.
    if (Index < 0 || Index >= m_items.Count())
        return;
    // Selection wins over the disabled state when both are set.
    c.Font()->SetColor((State & odSelected) ? clHighlightText
                                            : (State & odDisabled) ? clGrayText : Font()->Color());
    c.Brush()->SetStyle(bsClear);
    const QString text = applyCase(m_items.Strings(Index), m_charCase);
    TRect r(Rect.Left + 2, Rect.Top, Rect.Right - 2, Rect.Bottom);
    c.DrawText(text, r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void TLustrelComboBox::paintItem(QPainter *painter, int index, const TRect &rect, TOwnerDrawState state)
{
    // The canvas is shared by the rows and the text area, so font and brush are set afresh each
    // time; otherwise one item would start with what the last handler left.
    m_canvas.SetPainter(painter);
    m_canvas.SetFont(*Font());
    m_canvas.Brush()->SetColor(Color());
    m_canvas.Brush()->SetStyle(bsSolid);
    guarded([&] { DrawItem(index, rect, state); });
    m_canvas.Release();
}

// ---------------------------------------------------------------------------------------
// Painting

void TLustrelComboBox::DrawButton(TCanvas &canvas, const TRect &r)
{
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(Color());
    canvas.FillRect(r);
    canvas.Pen()->SetStyle(psSolid);
    // A light grey line on the left side parts the button from the text.
    canvas.Pen()->SetColor(TColor(0xCCCCCC));
    canvas.MoveTo(r.Left, r.Top);
    canvas.LineTo(r.Left, r.Bottom);
    // No outline, so the arrow is only its fill; the pen is set back to solid at the end for
    // whatever is drawn next.
    canvas.Pen()->SetStyle(psClear);
    canvas.Brush()->SetColor(Enabled() ? TColor(0xAAAAAA) : TColor(0xCCCCCC));
    // For a button at 127, 4 the corners are 131, 9 and 139, 9 and the tip is 135, 13. The arrow
    // has a fixed size and does not grow with the control.
    canvas.Polygon(std::vector<TPoint>{TPoint(r.Left + 4, r.Top + 5), TPoint(r.Left + 12, r.Top + 5),
                                       TPoint(r.Left + 8, r.Top + 9)});
    canvas.Pen()->SetStyle(psSolid);
}

// Only the size is compared here. The colour and the arrow's shade are drawn into the image too,
// so a change of either has to go through invalidateCache.
void TLustrelComboBox::CheckCache()
{
    const int W = Width(), H = Height();
    if (!m_cache.isNull() && m_cache.size() == QSize(W, H))
        return;
    if (W <= 0 || H <= 0)
        return;
    // Transparent outside the rounded outline: the parent shows there as it paints now.
    m_cache = QImage(W, H, QImage::Format_ARGB32_Premultiplied);
    m_cache.fill(Qt::transparent);
    TCanvas c(&m_cache);
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(Color());
    // Leaves a band of 4 pixels on each side for the corner and edge images.
    c.FillRect(TRect(4, 4, W - 4, H - 4));
    const auto &img = m_images;
    bDrawImage(&c, 0, 0, 4, 4, img[ciTopLeft]);
    bDrawImage(&c, W - 4, 0, 4, 4, img[ciTopRight]);
    bDrawImage(&c, 0, H - 4, 4, 4, img[ciBotLeft]);
    bDrawImage(&c, W - 4, H - 4, 4, 4, img[ciBotRight]);
    auto edge = [&](const TRect &dest, const QImage &image) {
        // Skips an edge with no image or no room: at a width of 8 the corners already meet and the
        // top strip is empty.
        if (!image.isNull() && !dest.IsEmpty())
            bDrawImageStretch(&c, dest, image.width(), image.height(), image);
    };
    edge(TRect(4, 0, W - 4, 4), img[ciTop]);
    edge(TRect(4, H - 4, W - 4, H), img[ciBot]);
    edge(TRect(0, 4, 4, H - 4), img[ciLeft]);
    edge(TRect(W - 4, 4, W, H - 4), img[ciRight]);
    // Comes after the edges because the button ends at W - 3 and so covers one column of the right
    // strip.
    DrawButton(c, ButtonRect());
    c.Release();
}

void TLustrelComboBox::invalidateCache()
{
    m_cache = QImage();
    if (m_combo)
        m_combo->update();
}

void TLustrelComboBox::paintCombo(QPainter &p)
{
    // The system's part first: the text area.
    const TRect text = TextRect();
    if (!text.IsEmpty()) {
        p.fillRect(text.ToQRect(), ColorToQColor(Color()));
        // With a line edit the text is painted by that child widget; only the styles without one
        // draw the current item here.
        if (!m_combo->lineEdit()) {
            TOwnerDrawState state = odComboBoxEdit;
            // The highlight shows while the list is closed; once it is open, the row in the list
            // carries it.
            if (m_combo->hasFocus() && !DroppedDown())
                state |= odSelected | odFocused;
            if (!Enabled())
                state |= odDisabled | odGrayed;
            paintItem(&p, m_combo->currentIndex(), text, state);
            if ((state & odFocused) && !(state & odNoFocusRect)) {
                // paintItem has released the canvas, so it needs the painter again for the focus
                // rectangle.
                m_canvas.SetPainter(&p);
                m_canvas.DrawFocusRect(text);
                m_canvas.Release();
            }
        }
    }
    // Then the frame, with the text area left out.
    CheckCache();
    p.save();
    // The cached frame is filled in the middle, so without the clip it would cover the text just
    // painted.
    QRegion clip(rect());
    clip -= QRegion(text.ToQRect());
    p.setClipRegion(clip);
    p.drawImage(0, 0, m_cache);
    p.restore();
}

void TLustrelComboBox::Resize()
{
    m_cache = QImage();
    // The inner combo box always fills the whole control; the frame is painted inside it.
    if (m_combo)
        m_combo->setGeometry(0, 0, Width(), Height());
    TWinControl::Resize();
}

void TLustrelComboBox::EnabledChanged()
{
    TWinControl::EnabledChanged();
    if (m_combo)
        m_combo->setEnabled(Enabled());
    // The arrow is lighter when disabled and is part of the cached image.
    invalidateCache();
}

void TLustrelComboBox::ColorChanged()
{
    TWinControl::ColorChanged();
    if (!m_combo)
        return;
    // The line edit is null in some styles, hence the test in the loop. It has its own palette and
    // does not follow the combo box's by itself.
    for (QWidget *w : {static_cast<QWidget *>(m_combo), static_cast<QWidget *>(m_combo->lineEdit())}) {
        if (!w)
            continue;
        QPalette pal = w->palette();
        pal.setColor(QPalette::Base, ColorToQColor(Color()));
        w->setPalette(pal);
    }
    invalidateCache();
}

void TLustrelComboBox::FontChanged()
{
    TWinControl::FontChanged();
    if (!m_combo)
        return;
    const QColor text = ColorToQColor(Font()->Color());
    // The list is included so that its rows match the text area.
    for (QWidget *w : {static_cast<QWidget *>(m_combo), static_cast<QWidget *>(m_combo->lineEdit()),
                       static_cast<QWidget *>(m_combo->view())}) {
        if (!w)
            continue;
        w->setFont(Font()->ToQFont());
        QPalette pal = w->palette();
        pal.setColor(QPalette::Text, text);
        pal.setColor(QPalette::WindowText, text);
        w->setPalette(pal);
    }
    m_combo->update();
}

// ---------------------------------------------------------------------------------------
// Keys and mouse: the control's events see them before the system combo box does.

bool TLustrelComboBox::forwardKey(QObject *watched, QKeyEvent *ke)
{
    // True keeps the key from the system combo box. A key passes KeyDown, then the list's own
    // keys, then KeyPress, and stops at the first that uses it; a handler does so by setting the
    // key to 0 or the character to null.
    bool handled = false;
    QPointer<TLustrelComboBox> self(this);
    guarded([&] {
        quint16 key = platform::virtualKey(ke->key(), ke->modifiers());
        const TShiftState shift = platform::shiftState(ke->modifiers(), QGuiApplication::mouseButtons());
        if (ke->type() == QEvent::KeyRelease) {
            if (key) {
                KeyUp(key, shift);
                handled = key == 0;
            }
            return;
        }
        if (key) {
            KeyDown(key, shift);
            // A handler may have destroyed the control; the key then counts as used and no member
            // is touched again.
            if (!self || key == 0) {
                handled = true;
                return;
            }
        }
        const bool inList = watched == m_combo->view();
        // The row is held inside the list: with five items, Down on row 4 stays on 4, and Up with
        // no current row gives 0.
        if (inList && m_autoCloseUp && (key == VK_UP || key == VK_DOWN)) {
            // The keys pick the item at once and close the list.
            const int row = std::clamp(m_combo->view()->currentIndex().row() + (key == VK_UP ? -1 : 1),
                                       0, std::max(0, m_items.Count() - 1));
            if (m_items.Count() > 0) {
                // This does not emit activated, so userSelected is called by hand; closing the
                // list runs CloseUp first, which may destroy the control.
                m_combo->setCurrentIndex(row);
                m_combo->hidePopup();
                if (self)
                    userSelected(row);
            }
            handled = true;
            return;
        }
        const QString text = ke->text();
        // Ctrl and Alt combinations are commands rather than text, so they do not reach KeyPress.
        const bool printable = !text.isEmpty() && text[0].isPrint()
            && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (printable) {
            QChar ch = text[0];
            KeyPress(ch);
            if (!self || ch.isNull()) {
                handled = true;
                return;
            }
            QLineEdit *e = m_combo->lineEdit();
            // An unchanged character with the list closed is left to the edit, which inserts it
            // itself.
            if (e && (ch != text[0] || inList)) {
                // A changed character, or typing while the list is open: into the edit.
                e->insert(QString(ch));
                editTextEdited(e->text());
                handled = true;
            }
            // Opening is put off until this key has been dealt with, and the state is tested again
            // because the list may be open by then.
            if (m_autoDropDown && !DroppedDown())
                QTimer::singleShot(0, this, [this] {
                    if (!DroppedDown())
                        m_combo->showPopup();
                });
        } else if (inList && m_combo->lineEdit()
                   && (key == VK_BACK || key == VK_DELETE || key == VK_LEFT || key == VK_RIGHT
                       || key == VK_HOME || key == VK_END)) {
            // While the list is open it receives the keys, so those that edit the text are sent on
            // to the line edit as a copy.
            QKeyEvent copy(ke->type(), ke->key(), ke->modifiers(), ke->text());
            QCoreApplication::sendEvent(m_combo->lineEdit(), &copy);
            handled = true;
        }
    });
    return handled;
}

bool TLustrelComboBox::forwardMouse(QObject *watched, QEvent *event)
{
    auto *me = static_cast<QMouseEvent *>(event);
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w)
        return false;
    // The handlers expect positions relative to the control, not to the inner widget the event
    // came to.
    const QPoint p = w->mapTo(this, me->position().toPoint());
    const TShiftState shift = platform::shiftState(me->modifiers(), me->buttons());
    // Moves carry no button; they pass through with this default, which MouseMove does not use.
    TMouseButton button = mbLeft;
    if (me->button() == Qt::RightButton)
        button = mbRight;
    else if (me->button() == Qt::MiddleButton)
        button = mbMiddle;
    guarded([&] {
        switch (event->type()) {
        case QEvent::MouseButtonPress: MouseDown(button, shift, p.x(), p.y()); break;
        case QEvent::MouseButtonDblClick:
            // A double click is reported as a press with ssDouble and then as DblClick.
            MouseDown(button, shift | ssDouble, p.x(), p.y());
            DblClick();
            break;
        case QEvent::MouseButtonRelease: MouseUp(button, shift, p.x(), p.y()); break;
        case QEvent::MouseMove: MouseMove(shift, p.x(), p.y()); break;
        default: break;
        }
    });
    // The handlers only watch: the system combo box still gets the event and opens its list on a
    // click.
    return false;
}

bool TLustrelComboBox::eventFilter(QObject *watched, QEvent *event)
{
    // The combo box is null once the destructor has deleted it.
    if (!m_combo)
        return TWinControl::eventFilter(watched, event);
    const bool ours = watched == m_combo || watched == m_combo->lineEdit() || watched == m_combo->view();
    if (!ours)
        return TWinControl::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: return forwardKey(watched, static_cast<QKeyEvent *>(event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        // The mouse over the open list is not reported as the mouse of the control.
        if (watched != m_combo->view())
            return forwardMouse(watched, event);
        break;
    default: break;
    }
    return false;
}

void TLustrelComboBox::keyPressEvent(QKeyEvent *e)
{
    // Keys came through the filter; what the combo box leaves goes on to the form.
    e->ignore();
}

void TLustrelComboBox::keyReleaseEvent(QKeyEvent *e) { e->ignore(); }
