/*
 * Provides the base form for an application module's screens, creates screens from their
 * registered ids and marks fields by their hint text. Creation turns an id into a class name
 * through the module, builds the object, checks access and then attaches the module, which
 * triggers the screen's initialisation. Until the module is attached a screen has no SOAP client
 * and cannot show help. Marking walks the tree of owned components, colours the matching labels
 * and moves the focus, using a link from label to control that is kept as a dynamic property on
 * the label.
 */
#include "qlnlib/qln_screen.h"

#include "qlnlib/qln_app.h"
#include "qlnlib/qlnintf.h"
#include "window_hooks.h"

#include "qlnplatform/SysUtils.h"

#include <QAction>
#include <QEvent>
#include <QVariant>
#include <QWindow>

TQLNScreen::TQLNScreen(TComponent *AOwner) : TLustrelForm(AOwner)
{
    SetClientWidth(320);
    SetClientHeight(240);
    SetColor(clBtnFace);
    Font()->SetName(QStringLiteral("MS Shell Dlg 2"));
    Font()->SetSize(8);
    m_helpAction = new QAction(QStringLiteral("HelpAction"), this);
    m_helpAction->setObjectName(QStringLiteral("HelpAction"));
    m_helpAction->setShortcut(QKeySequence(Qt::Key_F1));
    m_helpAction->setShortcutContext(Qt::WindowShortcut);
    // A shortcut works only once its action belongs to a widget; being the action's parent is not
    // enough.
    addAction(m_helpAction);
    QObject::connect(m_helpAction, &QAction::triggered, this, [this] {
        guarded([this] { HelpActionExecute(this); });
    });
    m_margin = 7;
}

TQLNScreen::~TQLNScreen()
{
    // The handler is moved out first, so it cannot run twice, and its exceptions are caught
    // because none may leave a destructor. Members of derived screens are already destroyed when
    // it runs.
    if (OnDestroy) {
        TNotifyEvent handler = std::move(OnDestroy);
        OnDestroy = nullptr;
        try {
            handler(this);
        } catch (...) {
            platform::handleCurrentException(this);
        }
    }
}

void TQLNScreen::SetMargin(int Value)
{
    m_margin = Value;
    Realign();
}

// OnInit runs on every call, also with a null module, and after m_app is set so that the handler
// can reach the SOAP client.
void TQLNScreen::SetApp(TQLNApp *App)
{
    m_app = App;
    if (OnInit)
        OnInit(this);
}

THTTPRIO *TQLNScreen::GetSoapClient() const
{
    return m_app ? m_app->SoapClient() : nullptr;
}

void TQLNScreen::CallHelp()
{
    if (!m_app)
        throw Exception(QStringLiteral("Help for %1 is not available: the screen has no "
                                       "application module")
                            .arg(QString::fromLatin1(ClassName())));
    MainForm->ShowHelp(m_helpTopic, m_app->App_id());
}

void TQLNScreen::HelpActionExecute(TObject *Sender)
{
    CallHelp();
}

void TQLNScreen::InsertToParent(TWinControl *Parent)
{
    // The text is fetched at each insertion, so it follows the shell's texts at that moment.
    if (MainLocalization)
        m_helpAction->setText(MainLocalization->GetLocString(QStringLiteral("202")));
    if (OnAfterOpen)
        OnAfterOpen(this);
}

// The margin counts only while AutoSize is on. A negative inflation shrinks each side: with a
// margin of 7, 320 by 240 becomes 306 by 226.
void TQLNScreen::AdjustClientRect(TRect &Rect)
{
    inherited::AdjustClientRect(Rect);
    if (AutoSize())
        InflateRect(Rect, -m_margin, -m_margin);
}

bool TQLNScreen::event(QEvent *e)
{
    const bool result = inherited::event(e);
    if (e->type() == QEvent::Show)
        qln::giveOwnTaskbarEntry(this);
    return result;
}

// App must not be null. An unknown id, an unregistered class or a class that is no screen gives
// null; a failure during the access check or the set-up deletes the screen and passes the
// exception on.
TQLNScreen *CreateScreen(TComponent *Owner, TQLNApp *App, const QString &ScreenId)
{
    const QString className = App->ScreenClass(ScreenId);
    if (className.isEmpty())
        return nullptr;
    TComponentClass cls = GetClass(className);
    if (!cls)
        return nullptr;
    TComponent *component = cls->Create(Owner);
    auto *screen = dynamic_cast<TQLNScreen *>(component);
    if (!screen) {
        // Registered under a screen id but no screen: nothing the shell could show.
        delete component;
        return nullptr;
    }
    // Access is checked before the module is attached, so OnInit does not run for a screen whose
    // check throws. The texts are set first so that OnInit finds them in place.
    try {
        if (App && MainForm && screen->AutoCheckScreenAccess())
            MainForm->CheckScreenAccess(App->App_id(), ScreenId);
        screen->SetLocalization(App);
        screen->SetApp(App);
    } catch (...) {
        delete screen;
        throw;
    }
    return screen;
}

namespace qln {

namespace {
constexpr char kFocusControl[] = "FocusControl";
}

void setLabelFocusControl(TControl *label, TWinControl *control)
{
    if (!label)
        return;
    label->setProperty(kFocusControl, QVariant::fromValue<QObject *>(control));
    if (control)
        QObject::connect(control, &QObject::destroyed, label, [label, control] {
            // The connection to an earlier control outlives a change of link, so the property is
            // cleared only if it still names the control being destroyed. Just the address is
            // compared, as that object is already partly gone.
            if (label->property(kFocusControl).value<QObject *>() == control)
                label->setProperty(kFocusControl, QVariant());
        });
}

TWinControl *labelFocusControl(TControl *label)
{
    if (!label)
        return nullptr;
    return qobject_cast<TWinControl *>(label->property(kFocusControl).value<QObject *>());
}

} // namespace qln

namespace {

bool isLabel(TComponent *c)
{
    return c->InheritsFrom(QStringLiteral("TCustomLabel"));
}

// Each label goes back to the normal colour before it is compared, so an empty hint simply clears
// all marks. The walk does not stop at a match: several labels can turn red, and the last control
// to accept the focus keeps it.
void highlight(TComponent *owner, const QString &hint)
{
    for (int i = 0; i < owner->ComponentCount(); ++i) {
        TComponent *c = owner->Components(i);
        auto *control = dynamic_cast<TControl *>(c);
        if (control && isLabel(c)) {
            control->Font()->SetColor(clBtnText);
            if (!hint.isEmpty() && control->Hint() == hint) {
                control->Font()->SetColor(RGB(255, 0, 0));
                if (TWinControl *focus = qln::labelFocusControl(control); focus && focus->CanFocus())
                    focus->SetFocus();
            }
        } else if (auto *win = dynamic_cast<TWinControl *>(c)) {
            if (!hint.isEmpty() && win->Hint() == hint && win->CanFocus())
                win->SetFocus();
        }
        if (c->ComponentCount() > 0 && dynamic_cast<TWinControl *>(c))
            highlight(c, hint);
    }
}

} // namespace

// Control itself is not compared, only the components below it; null is ignored.
void HighlightByHint(TWinControl *Control, const QString &Hint)
{
    if (Control)
        highlight(Control, Hint);
}
