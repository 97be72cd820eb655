#pragma once

// TTrayIcon puts an icon with a tool tip into the desktop's notification area, pops up a
// menu on a left or right click and reports the clicks as events. Where the desktop has no
// notification area, Available() says so, so that nobody hides a window into nothing.

#include "qlnlib/qlnlib_export.h"

#include "qlnplatform/Classes.h"

#include <QIcon>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QString>

class QSystemTrayIcon;

// The mouse messages of the notification callback (WM_USER + 1).
#ifndef WM_LBUTTONUP
constexpr int WM_LBUTTONUP = 0x0202;
#endif
#ifndef WM_LBUTTONDBLCLK
constexpr int WM_LBUTTONDBLCLK = 0x0203;
#endif
#ifndef WM_RBUTTONUP
constexpr int WM_RBUTTONUP = 0x0205;
#endif

class QLNLIB_EXPORT TTrayIcon : public TComponent
{
    QLN_CLASS(TTrayIcon, TComponent)

    static constexpr int MaxToolTip = 62; // the system record holds 64 bytes with its end

    explicit TTrayIcon(TComponent *AOwner);
    ~TTrayIcon() override;

    // published
    bool Active() const { return m_active; }
    void SetActive(bool Value);
    bool ShowDesigning() const { return m_showDesigning; }
    void SetShowDesigning(bool Value);
    const QIcon &Icon() const { return m_icon; }
    void SetIcon(const QIcon &Value);
    QString ToolTip() const { return m_toolTip; }
    void SetToolTip(const QString &Value);
    // Menus are plain references; a menu whose "AutoPopup" property is false is not popped up.
    QMenu *LeftMenu() const { return m_leftMenu; }
    void SetLeftMenu(QMenu *m) { m_leftMenu = m; }
    QMenu *RightMenu() const { return m_rightMenu; }
    void SetRightMenu(QMenu *m) { m_rightMenu = m; }
    TObject *AssignedObject = nullptr; // for the owner's use; never read here
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnRightClick;

    // Whether the desktop has a notification area at all.
    static bool Available();

    bool AddIcon();
    bool ModifyIcon();
    bool DeleteIcon();
    // A mouse message of the notification callback (WM_LBUTTONUP, WM_LBUTTONDBLCLK,
    // WM_RBUTTONUP); others are ignored.
    void WndProc(int mouseMessage);
    void SendCancelMode();
    bool CheckMenuPopup(QMenu *Menu, int X, int Y);

    // What the notification area shows: the last filled record.
    QSystemTrayIcon *SystemIcon() const { return m_systemIcon; }

private:
    void FillDataStructure();

    bool m_active = false;
    bool m_showDesigning = false;
    bool m_destroying = false;
    QIcon m_icon;
    QString m_toolTip;
    QPointer<QMenu> m_leftMenu;
    QPointer<QMenu> m_rightMenu;
    // The record handed to the notification area.
    QIcon m_dataIcon;
    QString m_dataTip;
    QSystemTrayIcon *m_systemIcon = nullptr;
};
