#pragma once

// Window handling shared by the screen and dialog bases: the own taskbar entry and a
// replaceable activation hook per window (what subclassing a window procedure was).

#include "qlnlib/qlnlib_export.h"

#include <QObject>
#include <QPointer>

class QWidget;
class TControl;
class TWinControl;

namespace qln {

// A top-level window without a transient parent gets a taskbar button of its own.
void giveOwnTaskbarEntry(QWidget *window);

// currentWindowHook / setCurrentWindowHook: see modForm.h.
QLNLIB_EXPORT QObject *currentWindowHook(QWidget *window);
QLNLIB_EXPORT void setCurrentWindowHook(QWidget *window, QObject *hook);

// Keeps `dialog` in front of `window`: while installed, activating the window brings the
// dialog to the front and makes it active instead.
class ActivationHook : public QObject
{
public:
    ActivationHook(QWidget *dialog, QWidget *window);
    ~ActivationHook() override;

    QWidget *window() const { return m_window; }
    QObject *previous() const { return m_previous; }
    bool installed() const { return m_installed; }
    // Gives the window its previous handling back, but only when this hook is still the
    // one in charge; a hook installed later stays in place.
    void restore();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_dialog;
    QPointer<QWidget> m_window;
    QPointer<QObject> m_previous;
    bool m_installed = false;
};

} // namespace qln
