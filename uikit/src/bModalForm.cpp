#include "LustrelKit/bModalForm.h"

#include <QEvent>

TLustrelModalForm::TLustrelModalForm(TComponent *AOwner) : TLustrelForm(AOwner)
{
    // A top-level window without a transient parent: its own task-bar button.
    if (auto *owner = dynamic_cast<TCustomForm *>(AOwner)) {
        m_ownerWindow = owner;
        owner->installEventFilter(this);
        m_hooked = true;
    }
}

TLustrelModalForm::~TLustrelModalForm()
{
    if (m_hooked && m_ownerWindow)
        m_ownerWindow->removeEventFilter(this);
    m_hooked = false;
}

void TLustrelModalForm::HookFormProc()
{
    // Bring the dialog forward instead of the owner.
    raise();
    activateWindow();
}

bool TLustrelModalForm::eventFilter(QObject *watched, QEvent *event)
{
    if (m_hooked && watched == m_ownerWindow && event->type() == QEvent::WindowActivate &&
        isVisible()) {
        HookFormProc();
        return true; // the owner does not see its activation
    }
    return TLustrelForm::eventFilter(watched, event);
}
