/*
 * Base classes for forms that tie themselves to another window through an ActivationHook. TModFrm
 * takes its owner if that is a form, and TModForm2 the window active at its construction. Each
 * time such a form is shown, it asks for its own taskbar entry.
 */
#include "qlnlib/modForm.h"

#include "window_hooks.h"

#include <QApplication>
#include <QEvent>

TModFrm::TModFrm(TComponent *AOwner) : TModFrm(AOwner, true) {}

TModFrm::TModFrm(TComponent *AOwner, bool attachToOwner) : TLustrelForm(AOwner)
{
    SetClientWidth(322);
    SetClientHeight(271);
    if (attachToOwner) {
        if (auto *ownerForm = dynamic_cast<TForm *>(AOwner))
            attachTo(ownerForm);
    }
}

TModFrm::~TModFrm()
{
    // Dropped explicitly, while the form that the hook points to is still whole.
    m_hook.reset();
}

QWidget *TModFrm::AttachedWindow() const
{
    return m_hook && m_hook->installed() ? m_hook->window() : nullptr;
}

void TModFrm::attachTo(QWidget *window)
{
    // A form is never attached to itself.
    if (!window || window == this)
        return;
    m_hook = std::make_unique<qln::ActivationHook>(this, window);
}

bool TModFrm::event(QEvent *e)
{
    const bool result = inherited::event(e);
    if (e->type() == QEvent::Show)
        qln::giveOwnTaskbarEntry(this);
    return result;
}

TModForm2::TModForm2(TComponent *AOwner) : TModFrm(AOwner, false)
{
    // The window that was active before this one was made; it belongs to this process
    // by construction.
    QWidget *active = QApplication::activeWindow();
    if (active && active != this)
        attachTo(active);
}

TModForm2::~TModForm2() = default;
