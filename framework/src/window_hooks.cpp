/*
 * Keeps a dialog above its window through an event filter, with the hook in charge recorded in a
 * dynamic property of the window. An ActivationHook saves the recorded hook when built and takes
 * its place; restore, which the destructor also runs, puts the saved one back.
 */
#include "window_hooks.h"

#include "qlnplatform/Controls.h"

#include <QEvent>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace qln {

namespace {
constexpr char kHookProperty[] = "qlnWindowHook";
}

void giveOwnTaskbarEntry(QWidget *window)
{
    if (!window || !window->isWindow())
        return;
    if (QWindow *handle = window->windowHandle())
        handle->setTransientParent(nullptr);
}

QObject *currentWindowHook(QWidget *window)
{
    return window ? window->property(kHookProperty).value<QObject *>() : nullptr;
}

void setCurrentWindowHook(QWidget *window, QObject *hook)
{
    if (window)
        window->setProperty(kHookProperty, QVariant::fromValue<QObject *>(hook));
}

ActivationHook::ActivationHook(QWidget *dialog, QWidget *window) : m_dialog(dialog), m_window(window)
{
    if (!window || currentWindowHook(window) == this)
        return;
    m_previous = currentWindowHook(window);
    setCurrentWindowHook(window, this);
    window->installEventFilter(this);
    m_installed = true;
}

ActivationHook::~ActivationHook()
{
    restore();
}

void ActivationHook::restore()
{
    if (!m_installed)
        return;
    // Cleared first, so the destructor does nothing after an explicit restore.
    m_installed = false;
    if (!m_window)
        return;
    if (currentWindowHook(m_window) == this) {
        // A previous hook destroyed in the meantime reads as null from its QPointer, which leaves
        // the window without one.
        setCurrentWindowHook(m_window, m_previous);
        m_window->removeEventFilter(this);
    }
    // Otherwise a later hook is in charge and stays; ours stops acting once this object
    // is gone, which Qt handles by dropping the filter.
}

bool ActivationHook::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::WindowActivate && m_dialog &&
        m_dialog->isVisible()) {
        m_dialog->raise();
        m_dialog->activateWindow();
        // Ends the event here, so the window does not handle the activation that the dialog takes
        // over.
        return true;
    }
    return false;
}

} // namespace qln
