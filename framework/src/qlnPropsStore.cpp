#include "qlnlib/qlnPropsStore.h"

#include "qlnplatform/Forms.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QScopeGuard>

namespace qln {

// The store's watch on its form: an event filter that lets the form handle the events the
// store acts on first, then hands them to the store.
class PropsStoreFilter : public QObject
{
public:
    explicit PropsStoreFilter(TqlnPropsStore *store) : m_store(store) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_store->m_form || watched != static_cast<QWidget *>(m_store->m_form))
            return false;
        return m_store->formEvent(event);
    }

private:
    TqlnPropsStore *m_store;
};

} // namespace qln

namespace {

// Hands an event to a widget's own handling (its virtual event()), bypassing the filters.
struct EventAccess : QWidget
{
    static bool deliver(QWidget *w, QEvent *e)
    {
        auto handler = &EventAccess::event; // QWidget::event, called virtually
        return (w->*handler)(e);
    }
};

int stateValue(TForm *form)
{
    switch (form->WindowState()) {
    case wsMinimized: return 1;
    case wsMaximized: return 2;
    default: return 0;
    }
}

} // namespace

TqlnPropsStore::TqlnPropsStore(TComponent *AOwner)
    : TComponent(AOwner), m_filter(std::make_unique<qln::PropsStoreFilter>(this))
{
    if (auto *form = dynamic_cast<TForm *>(AOwner))
        SetForm(form);
}

TqlnPropsStore::~TqlnPropsStore()
{
    // Freed because the watched form (its owner) is being destroyed: the last moment to
    // see the form go.
    if (m_form && (m_form->ComponentState() & csDestroying))
        formDestroyed();
    SetForm(nullptr);
}

void TqlnPropsStore::SetForm(TForm *Form)
{
    if (m_form) {
        m_form->removeEventFilter(m_filter.get());
        m_form->RemoveFreeNotification(this);
    }
    m_form = Form;
    if (Form) {
        Form->installEventFilter(m_filter.get());
        Form->FreeNotification(this);
        m_lastState = stateValue(Form);
    }
}

void TqlnPropsStore::Notification(TComponent *AComponent, TOperation Operation)
{
    inherited::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == m_form && m_form)
        formDestroyed();
}

void TqlnPropsStore::rememberPlacement(bool position, bool size)
{
    if (m_form->WindowState() != wsNormal)
        return;
    if (position) {
        m_left = m_form->Left();
        m_top = m_form->Top();
    }
    if (size) {
        m_clientWidth = m_form->ClientWidth();
        m_clientHeight = m_form->ClientHeight();
    }
}

bool TqlnPropsStore::formEvent(QEvent *event)
{
    if (m_busy)
        return false;
    switch (event->type()) {
    case QEvent::Move:
        // Qt has moved the window when it tells: reading now is reading after the form.
        rememberPlacement(true, false);
        m_savedAtClose = false;
        return false;
    case QEvent::Resize:
        rememberPlacement(false, true);
        m_savedAtClose = false;
        return false;
    case QEvent::WindowStateChange:
        m_lastState = stateValue(m_form);
        return false;
    case QEvent::Show:
    case QEvent::Close: {
        // The form sees the event first and behaves as before; then the store acts on it.
        TForm *form = m_form;
        QPointer<QWidget> alive(form);
        EventAccess::deliver(form, event);
        if (!alive || m_form != form)
            return true;
        if (event->type() == QEvent::Show) {
            DoLoad();
        } else {
            DoSave();
            m_savedAtClose = true;
        }
        return true;
    }
    default:
        return false;
    }
}

void TqlnPropsStore::formDestroyed()
{
    // The form is going away and its own parts may be gone: save what was remembered and
    // read nothing of it.
    if (!m_savedAtClose)
        writePlacement(m_lastState);
    SetForm(nullptr);
}

void TqlnPropsStore::DoLoad()
{
    if (m_loaded || !m_form)
        return;
    m_busy = true;
    auto done = qScopeGuard([this] { m_busy = false; });
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (reg.OpenKey(m_registryKey, true)) {
        if (m_form->Position() == poDesigned) {
            if (reg.ValueExists(QStringLiteral("WindowLeft"))) {
                m_form->SetLeft(reg.ReadInteger(QStringLiteral("WindowLeft")));
                m_left = m_form->Left();
            }
            if (reg.ValueExists(QStringLiteral("WindowTop"))) {
                m_form->SetTop(reg.ReadInteger(QStringLiteral("WindowTop")));
                m_top = m_form->Top();
            }
        }
        if (m_form->BorderStyle() == bsSizeable || m_form->BorderStyle() == bsSizeToolWin) {
            if (reg.ValueExists(QStringLiteral("WindowWidth"))) {
                m_form->SetClientWidth(reg.ReadInteger(QStringLiteral("WindowWidth")));
                m_clientWidth = m_form->ClientWidth();
            }
            if (reg.ValueExists(QStringLiteral("WindowHeight"))) {
                m_form->SetClientHeight(reg.ReadInteger(QStringLiteral("WindowHeight")));
                m_clientHeight = m_form->ClientHeight();
            }
        }
        if (reg.ValueExists(QStringLiteral("WindowState"))) {
            // A window stored minimised comes back in the normal state.
            const int state = reg.ReadInteger(QStringLiteral("WindowState"));
            if (state == 2)
                m_form->SetWindowState(wsMaximized);
            else if (state == 0)
                m_form->SetWindowState(wsNormal);
            m_lastState = stateValue(m_form);
        }
        reg.CloseKey();
    }
    if (OnLoadProps)
        OnLoadProps(this, &reg, m_registryKey);
    m_loaded = true;
}

void TqlnPropsStore::writePlacement(int state)
{
    if (!m_form || !m_loaded || m_busy)
        return;
    m_busy = true;
    auto done = qScopeGuard([this] { m_busy = false; });
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (reg.OpenKey(m_registryKey, true)) {
        reg.WriteInteger(QStringLiteral("WindowState"), state);
        reg.WriteInteger(QStringLiteral("WindowTop"), m_top);
        reg.WriteInteger(QStringLiteral("WindowLeft"), m_left);
        reg.WriteInteger(QStringLiteral("WindowHeight"), m_clientHeight);
        reg.WriteInteger(QStringLiteral("WindowWidth"), m_clientWidth);
        reg.CloseKey();
    }
    if (OnSaveProps)
        OnSaveProps(this, &reg, m_registryKey);
}

void TqlnPropsStore::DoSave()
{
    if (m_form)
        writePlacement(stateValue(m_form));
}
