/*
 * Shows an icon with a tooltip in the system tray and answers clicks on it with menus and events.
 * The tray's activations are translated into mouse messages, and WndProc handles those. The
 * setters keep their values even while the icon is inactive; FillDataStructure copies them, and
 * AddIcon or ModifyIcon hands the copies to QSystemTrayIcon. Menus run modally inside WndProc.
 */
#include "qlnlib/TrayIcon.h"

#include <QTextBoundaryFinder>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

TTrayIcon::TTrayIcon(TComponent *AOwner) : TComponent(AOwner)
{
    m_systemIcon = new QSystemTrayIcon(Object());
    QObject::connect(m_systemIcon, &QSystemTrayIcon::activated, Object(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         switch (reason) {
                         case QSystemTrayIcon::Trigger: WndProc(WM_LBUTTONUP); break;
                         case QSystemTrayIcon::DoubleClick: WndProc(WM_LBUTTONDBLCLK); break;
                         case QSystemTrayIcon::Context: WndProc(WM_RBUTTONUP); break;
                         default: break;
                         }
                     });
}

TTrayIcon::~TTrayIcon()
{
    // Set first, so that SendCancelMode leaves the application's windows alone during destruction.
    m_destroying = true;
    if (m_active)
        DeleteIcon();
}

bool TTrayIcon::Available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::SetActive(bool Value)
{
    if (Value == m_active)
        return;
    m_active = Value;
    if (Value)
        AddIcon();
    else
        DeleteIcon();
}

void TTrayIcon::SetShowDesigning(bool Value)
{
    // Only meaningful while a form is designed, which never happens at run time.
    Q_UNUSED(Value);
}

void TTrayIcon::SetIcon(const QIcon &Value)
{
    // Compares addresses, not pictures: only assigning the component's own icon to itself is
    // skipped.
    if (&Value == &m_icon)
        return;
    m_icon = Value;
    ModifyIcon();
}

void TTrayIcon::SetToolTip(const QString &Value)
{
    // 62 characters as the user sees them, never half of one (a surrogate pair, a letter
    // with its accents).
    QTextBoundaryFinder chars(QTextBoundaryFinder::Grapheme, Value);
    // An index into the UTF-16 text, not a count of characters: an e followed by a combining
    // accent uses up one step of the loop but moves end by 2. Shorter text runs out of boundaries
    // and is kept whole.
    qsizetype end = 0;
    for (int n = 0; n < MaxToolTip; ++n) {
        const qsizetype next = chars.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    m_toolTip = Value.left(end);
    ModifyIcon();
}

void TTrayIcon::FillDataStructure()
{
    m_dataIcon = m_icon;
    m_dataTip = m_toolTip;
}

bool TTrayIcon::AddIcon()
{
    FillDataStructure();
    m_systemIcon->setIcon(m_dataIcon);
    m_systemIcon->setToolTip(m_dataTip);
    m_systemIcon->show();
    // The icon is shown in any case; the result only tells whether there is a tray to show it in.
    return Available();
}

bool TTrayIcon::ModifyIcon()
{
    // Done for an inactive icon too, which then counts as a success, since AddIcon passes the
    // values on later.
    FillDataStructure();
    if (!m_active)
        return true;
    m_systemIcon->setIcon(m_dataIcon);
    m_systemIcon->setToolTip(m_dataTip);
    return Available();
}

bool TTrayIcon::DeleteIcon()
{
    m_systemIcon->hide();
    return Available();
}

void TTrayIcon::WndProc(int mouseMessage)
{
    switch (mouseMessage) {
    case WM_LBUTTONUP: {
        // The activation signal carries no position, so the menu opens where the pointer is now.
        const QPoint p = QCursor::pos();
        CheckMenuPopup(m_leftMenu, p.x(), p.y());
        if (OnClick)
            OnClick(this);
        break;
    }
    case WM_LBUTTONDBLCLK:
        if (OnDblClick)
            OnDblClick(this);
        break;
    case WM_RBUTTONUP: {
        const QPoint p = QCursor::pos();
        CheckMenuPopup(m_rightMenu, p.x(), p.y());
        if (OnRightClick)
            OnRightClick(this);
        break;
    }
    default:
        break;
    }
}

void TTrayIcon::SendCancelMode()
{
    if (m_destroying)
        return;
    // Ends a mouse capture and closes open menus in the application's windows.
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    while (QWidget *popup = QApplication::activePopupWidget()) {
        // A popup that refuses to close would be returned again and again, so the loop gives up on
        // it.
        if (!popup->close())
            break;
    }
}

bool TTrayIcon::CheckMenuPopup(QMenu *Menu, int X, int Y)
{
    if (!m_active || !Menu)
        return false;
    // A menu without this property may pop up; only an explicit false prevents it.
    const QVariant autoPopup = Menu->property("AutoPopup");
    if (autoPopup.isValid() && !autoPopup.toBool())
        return false;
    // Lets the menu's handlers find out which component opened it.
    Menu->setProperty("PopupComponent", QVariant::fromValue<QObject *>(Object()));
    SendCancelMode();
    // Lets the closing of older menus take effect before exec() blocks here.
    QApplication::processEvents();
    // exec() returns when the menu has closed, so the click event fires after it.
    Menu->exec(QPoint(X, Y));
    return true;
}
