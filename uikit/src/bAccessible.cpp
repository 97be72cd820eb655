/*
 * Makes the toolkit's own controls readable to screen readers through a table of AccessibleInfo
 * records keyed by class name. When the application object is created, the table is filled and a
 * factory is handed to Qt; for a control whose class or ancestor is registered, the factory
 * returns a KitAccessible that answers Qt's questions through the record's callbacks. Names take
 * their own path, accessibleName, which tries several sources in turn and ends with a nearby
 * label. The notify functions work the other way and tell Qt that a control has changed.
 */
#include "LustrelKit/bAccessible.h"

#include "LustrelKit/bAnimation.h"
#include "LustrelKit/bAutoCompleteEdit.h"
#include "LustrelKit/bAvatar.h"
#include "LustrelKit/bButtons.h"
#include "LustrelKit/bContainer.h"
#include "LustrelKit/bControlBar.h"
#include "LustrelKit/bControlFrame.h"
#include "LustrelKit/bDivider.h"
#include "LustrelKit/bEdit.h"
#include "LustrelKit/bGroupBox.h"
#include "LustrelKit/bLabel.h"
#include "LustrelKit/bMainMenuShader.h"
#include "LustrelKit/bProgressBar.h"
#include "LustrelKit/bSpecialButtons.h"
#include "LustrelKit/bWebLink.h"

#include "qlnplatform/Forms.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QHash>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>
#include <climits>
#include <mutex>

namespace kit {

namespace {

// A function-local static is built on first use, so a registration made while other static objects
// are still being constructed finds a ready table.
QHash<QByteArray, AccessibleInfo> &registry()
{
    static QHash<QByteArray, AccessibleInfo> r;
    return r;
}

// The nearest caption-bearing label left of or above the control, the way the system
// names an edit that has no name of its own.
QString labelBeside(TControl *control)
{
    TWinControl *parent = control->Parent();
    if (!parent)
        return QString();
    const TRect c = control->BoundsRect();
    // A label that passes neither position test keeps INT_MAX as its distance and can't beat this
    // start value, so the result stays empty when no label is close enough.
    int best = INT_MAX;
    QString text;
    for (int i = 0; i < parent->ControlCount(); ++i) {
        auto *label = dynamic_cast<TCustomLabel *>(parent->Controls(i));
        // A web link may pass the label cast, but it is a control in its own right and doesn't
        // name its neighbour.
        if (!label || label == control || !label->Visible() || label->InheritsFrom("TLustrelWebLink"))
            continue;
        const QString caption = stripAccelerator(label->Caption()).trimmed();
        if (caption.isEmpty())
            continue;
        const TRect l = label->BoundsRect();
        // The distance is the gap in pixels, with up to 2 pixels of overlap allowed. For a control
        // with Left 100 and Top 50, a label on the same row with Right 90 scores 10, and one above
        // it with Bottom 40 scores 11, so the extra 1 settles equal gaps in favour of the label
        // beside. Beyond 120 pixels to the left or 30 above, a label is ignored.
        int distance = INT_MAX;
        const bool rowsOverlap = l.Top < c.Bottom && c.Top < l.Bottom;
        // The 20 pixels of slack let a label above the control still count when it ends a little
        // left of the control's edge.
        const bool columnsOverlap = l.Left < c.Right && c.Left - 20 < l.Right;
        if (rowsOverlap && l.Right <= c.Left + 2 && c.Left - l.Right <= 120)
            distance = c.Left - l.Right;
        else if (columnsOverlap && l.Bottom <= c.Top + 2 && c.Top - l.Bottom <= 30)
            distance = c.Top - l.Bottom + 1; // a label beside wins over one above
        // The strict comparison keeps the earlier label in the parent's order when two are equally
        // near.
        if (distance < best) {
            best = distance;
            text = caption;
        }
    }
    return text;
}

// Holds its own copy of the record, so a later change to the table doesn't reach an interface that
// already exists. The control is held through a QPointer because Qt may still ask after the
// control is gone; the overrides test it before they call back into the control.
class KitAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    KitAccessible(TControl *control, const AccessibleInfo *info)
        : QAccessibleWidget(control, info->role), m_control(control), m_info(*info)
    {
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // The value interface is offered just for records with a range callback, so a button isn't
        // taken for something with a minimum and maximum. The cast must come before the conversion
        // to void*, since the second base class sits at a different address than the object
        // itself.
        if (t == QAccessible::ValueInterface && m_info.range)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override
    {
        if (!m_control)
            return QString();
        switch (t) {
        case QAccessible::Name: return accessibleName(m_control);
        case QAccessible::Value: return m_info.value ? m_info.value(m_control) : QString();
        // The hint stands in as description when the widget has none of its own.
        case QAccessible::Description: {
            const QString d = QAccessibleWidget::text(t);
            return d.isEmpty() ? m_control->Hint() : d;
        }
        default: return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        // The base state comes first and the callback then adjusts it in place; the edit's
        // callback relies on this when it combines its own focus test with the flag already set.
        QAccessible::State s = QAccessibleWidget::state();
        if (m_control && m_info.state)
            m_info.state(m_control, s);
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (m_info.action && !m_info.actionName.isEmpty())
            names << m_info.actionName;
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override
    {
        // The record's own action ends here even when the control is disabled. It must not fall
        // through to the base class, which would be asked to run an action that was meant to be
        // refused.
        if (m_control && m_info.action && name == m_info.actionName) {
            if (m_control->Enabled())
                m_info.action(m_control);
            return;
        }
        QAccessibleWidget::doAction(name);
    }

    QStringList keyBindingsForAction(const QString &name) const override
    {
        if (name == m_info.actionName && m_control) {
            const QString c = m_control->Caption();
            // The first ampersand in the caption decides: "&Yes" gives Alt+Y, while a first "&&"
            // stands for a literal ampersand and gives no shortcut.
            const int amp = c.indexOf(QLatin1Char('&'));
            if (amp >= 0 && amp + 1 < c.size() && c[amp + 1] != QLatin1Char('&'))
                return {QStringLiteral("Alt+") + c[amp + 1].toUpper()};
            return {};
        }
        return QAccessibleWidget::keyBindingsForAction(name);
    }

    QVariant currentValue() const override
    {
        double cur = 0, lo = 0, hi = 0;
        // The callback fills the three numbers together and each getter picks one. An invalid
        // QVariant means the control is gone, has no range or couldn't supply one.
        return m_control && m_info.range && m_info.range(m_control, cur, lo, hi) ? QVariant(cur) : QVariant();
    }
    // Values are read-only for a reader, so a request to set one is dropped.
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override
    {
        double cur = 0, lo = 0, hi = 0;
        return m_control && m_info.range && m_info.range(m_control, cur, lo, hi) ? QVariant(hi) : QVariant();
    }
    QVariant minimumValue() const override
    {
        double cur = 0, lo = 0, hi = 0;
        return m_control && m_info.range && m_info.range(m_control, cur, lo, hi) ? QVariant(lo) : QVariant();
    }
    QVariant minimumStepSize() const override { return QVariant(1.0); }

private:
    QPointer<TControl> m_control;
    AccessibleInfo m_info;
};

QAccessibleInterface *factory(const QString &key, QObject *object)
{
    // Returning null for a foreign object or an unregistered class leaves Qt free to try the next
    // class name or its own interfaces.
    auto *control = dynamic_cast<TControl *>(object);
    if (!control)
        return nullptr;
    // Asked once per class of the chain, most derived first: answer for the first
    // registered one, so a descendant gets its nearest ancestor's info.
    const AccessibleInfo *info = nullptr;
    {
        auto it = registry().constFind(key.toLatin1());
        if (it != registry().constEnd())
            info = &it.value();
    }
    if (!info)
        return nullptr;
    // The pointer into the table is used just long enough for the constructor to copy the record,
    // so later insertions can't leave the interface with a dangling one.
    return new KitAccessible(control, info);
}

// A password edit is read out as its mask: "abcd" with the mask character * becomes "****", which
// gives away the length but not the text.
QString editText(TControl *c)
{
    auto *e = static_cast<TLustrelAutoCompleteEdit *>(c);
    if (!e->PasswordChar().isNull())
        return QString(e->Text().size(), e->PasswordChar());
    return e->Text();
}

// The static casts in the callbacks rely on the class name given at registration: a record reaches
// controls of that class and its descendants, so name and cast must change together. The order of
// the registrations doesn't matter, because a lookup starts at the most derived class.
void registerKitControls()
{
    AccessibleInfo button;
    button.role = QAccessible::Button;
    button.actionName = QAccessibleActionInterface::pressAction();
    button.action = [](TControl *c) { c->Click(); };
    button.state = [](TControl *c, QAccessible::State &s) {
        auto *b = static_cast<TLustrelButton *>(c);
        s.pressed = b->Pressed();
        s.defaultButton = b->Default();
    };
    registerAccessible("TLustrelButton", button);

    AccessibleInfo flat;
    flat.role = QAccessible::Button;
    flat.actionName = QAccessibleActionInterface::pressAction();
    flat.action = [](TControl *c) { c->Click(); };
    flat.state = [](TControl *c, QAccessible::State &s) {
        auto *b = static_cast<TLustrelFlatButtonBase *>(c);
        // grouped buttons stay down: a toggle button for the reader
        if (b->GroupIndex() != 0) {
            s.checkable = true;
            s.checked = b->Down();
        }
        s.pressed = b->State() == bsDown;
        s.hotTracked = b->Hot();
    };
    registerAccessible("TLustrelFlatButtonBase", flat);

    AccessibleInfo check;
    check.role = QAccessible::CheckBox;
    check.actionName = QAccessibleActionInterface::toggleAction();
    check.action = [](TControl *c) {
        auto *b = static_cast<TLustrelCheckBox *>(c);
        // Enabled is already checked in doAction, so the callback has just ReadOnly left to
        // respect.
        if (!b->ReadOnly())
            b->SetChecked(!b->Checked());
    };
    check.state = [](TControl *c, QAccessible::State &s) {
        auto *b = static_cast<TLustrelCheckBox *>(c);
        s.checkable = true;
        s.checked = b->State() == cbChecked;
        // A grayed box reports mixed and not checked, since the two flags come from different
        // values of the same state.
        s.checkStateMixed = b->State() == cbGrayed;
        s.readOnly = b->ReadOnly();
    };
    registerAccessible("TLustrelCheckBox", check);

    AccessibleInfo radio;
    radio.role = QAccessible::RadioButton;
    radio.actionName = QAccessibleActionInterface::pressAction();
    radio.action = [](TControl *c) {
        auto *r = static_cast<TLustrelRadio *>(c);
        // A press can switch a radio button on but not off, unlike the toggle of the check box.
        if (!r->ReadOnly())
            r->SetChecked(true);
    };
    radio.state = [](TControl *c, QAccessible::State &s) {
        auto *r = static_cast<TLustrelRadio *>(c);
        s.checkable = true;
        s.checked = r->Checked();
        s.readOnly = r->ReadOnly();
    };
    registerAccessible("TLustrelRadio", radio);

    AccessibleInfo edit;
    edit.role = QAccessible::EditableText;
    // The caption of an edit mirrors its content, so using it as the name would read the typed
    // text, or a password, as the label. The name comes from the hint or a label nearby instead.
    edit.captionIsName = false;
    edit.value = editText;
    edit.state = [](TControl *c, QAccessible::State &s) {
        auto *e = static_cast<TLustrelAutoCompleteEdit *>(c);
        s.editable = true;
        s.passwordEdit = !e->PasswordChar().isNull();
        s.readOnly = e->Editor() && e->Editor()->isReadOnly();
        // Keyboard focus sits in the inner line edit, so focus on this control itself is not
        // enough to tell whether the user is typing here.
        s.focused = s.focused || (e->Editor() && e->Editor()->hasFocus());
        s.supportsAutoCompletion = e->AutoCompleteEnabled();
    };
    registerAccessible("TLustrelAutoCompleteEdit", edit);

    AccessibleInfo label;
    label.role = QAccessible::StaticText;
    registerAccessible("TCustomLabel", label);

    AccessibleInfo link;
    link.role = QAccessible::Link;
    link.actionName = QAccessibleActionInterface::pressAction();
    link.action = [](TControl *c) {
        auto *l = static_cast<TLustrelWebLink *>(c);
        l->OpenLink(l->URL(), false);
    };
    link.value = [](TControl *c) { return static_cast<TLustrelWebLink *>(c)->URL(); };
    link.state = [](TControl *, QAccessible::State &s) { s.linked = true; };
    registerAccessible("TLustrelWebLink", link);

    AccessibleInfo progress;
    progress.role = QAccessible::ProgressBar;
    progress.range = [](TControl *c, double &cur, double &lo, double &hi) {
        auto *p = static_cast<TLustrelProgressBar *>(c);
        cur = p->Position();
        lo = p->Min();
        hi = p->Max();
        return true;
    };
    progress.value = [](TControl *c) {
        auto *p = static_cast<TLustrelProgressBar *>(c);
        const int span = p->Max() - p->Min();
        // With Min 50, Max 250 and Position 100 this is 50 * 100 / 200, or 25%. The 64-bit product
        // keeps large ranges from overflowing, an empty range counts as 0%, and the clamp covers a
        // position outside the range.
        const int pct = span > 0 ? int(qint64(p->Position() - p->Min()) * 100 / span) : 0;
        return QStringLiteral("%1%").arg(std::clamp(pct, 0, 100));
    };
    registerAccessible("TLustrelProgressBar", progress);

    AccessibleInfo animation;
    animation.role = QAccessible::Animation;
    animation.state = [](TControl *c, QAccessible::State &s) {
        s.animated = static_cast<TLustrelAnimation *>(c)->Active();
    };
    registerAccessible("TLustrelAnimation", animation);

    AccessibleInfo picture;
    picture.role = QAccessible::Graphic;
    registerAccessible("TAvatar", picture);

    AccessibleInfo group;
    group.role = QAccessible::Grouping;
    registerAccessible("TLustrelGroupBox", group);

    // Layout panels carry no text a reader should say.
    AccessibleInfo pane;
    pane.role = QAccessible::Pane;
    pane.captionIsName = false;
    registerAccessible("TLustrelContainer", pane);
    registerAccessible("TLustrelControlFrame", pane);

    AccessibleInfo bar;
    bar.role = QAccessible::ToolBar;
    bar.captionIsName = false;
    registerAccessible("TLustrelBar", bar);

    AccessibleInfo separator;
    separator.role = QAccessible::Separator;
    separator.captionIsName = false;
    registerAccessible("TDottedDivider", separator);
    registerAccessible("TLustrelBevel", separator);
    registerAccessible("TMainMenuShader", separator);

    AccessibleInfo window;
    window.role = QAccessible::Window;
    registerAccessible("TCustomForm", window);
    // Starts from the window's record, which the table has already copied, so changing the role
    // here leaves plain forms as they are.
    AccessibleInfo dialog = window;
    dialog.role = QAccessible::Dialog;
    registerAccessible("TLustrelModalForm", dialog);
}

} // namespace

// Registering a class name again replaces its record. The constant result allows the call to
// initialise a static variable.
bool registerAccessible(const char *className, const AccessibleInfo &info)
{
    registry().insert(QByteArray(className), info);
    return true;
}

// Walks from the control's own class up to its ancestors and stops at the first registered one,
// the same choice Qt's repeated factory calls lead to. The pointer refers to the table entry
// itself, so don't keep it across a later registration.
const AccessibleInfo *accessibleInfo(const TControl *control)
{
    if (!control)
        return nullptr;
    for (const QMetaObject *mo = control->metaObject(); mo; mo = mo->superClass()) {
        auto it = registry().constFind(QByteArray(mo->className()));
        if (it != registry().constEnd())
            return &it.value();
    }
    return nullptr;
}

// Turns a caption with shortcut marks into plain text: "Save && E&xit" becomes "Save & Exit". A
// lone ampersand at the end is dropped.
QString stripAccelerator(const QString &caption)
{
    QString out;
    out.reserve(caption.size());
    for (int i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&'))
                out += QLatin1Char('&');
            // Steps onto the character after the mark. If that is the second ampersand of a pair,
            // it has already been written once and is skipped; otherwise it is the shortcut letter
            // and is kept.
            ++i;
            if (i < caption.size() && caption[i] != QLatin1Char('&'))
                out += caption[i];
            continue;
        }
        out += caption[i];
    }
    return out;
}

// The sources are tried from the most specific to the vaguest: the record's callback, the name set
// on the widget, the caption, the hint and last a label nearby. An empty answer moves on to the
// next source.
QString accessibleName(TControl *control)
{
    if (!control)
        return QString();
    const AccessibleInfo *info = accessibleInfo(control);
    if (info && info->name) {
        const QString n = info->name(control);
        if (!n.isEmpty())
            return n;
    }
    if (!control->accessibleName().isEmpty())
        return control->accessibleName();
    // A form's title is taken as it stands, so "R&D" keeps its ampersand. It is returned even when
    // empty, so a form isn't named after its hint or a label.
    if (dynamic_cast<TCustomForm *>(control))
        return control->Caption();
    if (!info || info->captionIsName) {
        const QString caption = stripAccelerator(control->Caption()).trimmed();
        if (!caption.isEmpty())
            return caption;
    }
    if (!control->Hint().trimmed().isEmpty())
        return control->Hint().trimmed();
    return labelBeside(control);
}

// The argument marks which flags have changed, not their new values; Qt reads those from the
// interface. Without an active client the event isn't built at all.
void notifyAccessibleState(TControl *control, QAccessible::State changed)
{
    if (!control || !QAccessible::isActive())
        return;
    QAccessibleStateChangeEvent e(control, changed);
    QAccessible::updateAccessibility(&e);
}

void notifyAccessibleName(TControl *control)
{
    if (!control || !QAccessible::isActive())
        return;
    QAccessibleEvent e(control, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&e);
}

void notifyAccessibleValue(TControl *control)
{
    if (!control || !QAccessible::isActive())
        return;
    const AccessibleInfo *info = accessibleInfo(control);
    // Controls with a range send the number along with the event, so the listener gets the new
    // position directly.
    if (info && info->range) {
        double cur = 0, lo = 0, hi = 0;
        info->range(control, cur, lo, hi);
        QAccessibleValueChangeEvent e(control, cur);
        QAccessible::updateAccessibility(&e);
        return;
    }
    QAccessibleEvent e(control, QAccessible::ValueChanged);
    QAccessible::updateAccessibility(&e);
}

void drawKeyboardFocus(TCanvas &canvas, const TRect &rect)
{
    TRect r = rect;
    // Insets a copy of the rectangle by 2 pixels on each side; one that is 4 pixels wide or less
    // has nothing left to draw in.
    InflateRect(r, -2, -2);
    if (r.IsEmpty())
        return;
    // The colours are fixed before drawing so that the focus frame doesn't depend on what the
    // control painted last. The canvas keeps them afterwards, so set the brush and font again
    // before drawing more.
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(clWhite);
    canvas.Font()->SetColor(clBlack);
    canvas.DrawFocusRect(r);
}

void installAccessibility()
{
    static std::once_flag once;
    // Runs once however often it is called. The table is filled before the factory is installed,
    // so Qt's first question already finds the built-in classes.
    std::call_once(once, [] {
        registerKitControls();
        QAccessible::installFactory(factory);
    });
}

} // namespace kit

namespace {
void installAtStartup() { kit::installAccessibility(); }
} // namespace
// Qt calls the function when the application object is constructed, so programs get the
// accessibility support without calling anything.
Q_COREAPP_STARTUP_FUNCTION(installAtStartup)
