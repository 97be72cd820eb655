#include "qlnlib/TrayIcon.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Closes the menu as soon as it is on screen and notes that it was.
void closeWhenShown(QMenu *menu, QStringList &log)
{
    auto *timer = new QTimer(menu);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, menu, [menu, timer, &log] {
        if (menu->isVisible()) {
            log << "menu:" + menu->objectName();
            timer->stop();
            menu->close();
        }
    });
    timer->start();
}

} // namespace

TEST(TrayIcon, ToolTipKeepsSixtyTwoCharacters)
{
    TTrayIcon tray(nullptr);
    tray.SetActive(true);
    const QString tip63 = QString(62, QChar('a')) + "Z";
    tray.SetToolTip(tip63);
    EXPECT_EQ(tray.ToolTip(), QString(62, QChar('a')));
    EXPECT_EQ(tray.SystemIcon()->toolTip(), QString(62, QChar('a')));
    tray.SetToolTip("short");
    EXPECT_EQ(tray.SystemIcon()->toolTip(), "short");

    // Characters, not UTF-16 units: never half of one.
    const struct
    {
        QString tip, shown;
    } cases[] = {
        {QString(61, 'a') + "😀b", QString(61, 'a') + "😀"},
        {QString(62, QChar(0x0416)) + "Ж", QString(62, QChar(0x0416))},
        {QString("😀").repeated(70), QString("😀").repeated(62)},
        {QString(61, 'a') + "e\u0301x", QString(61, 'a') + "e\u0301"},
    };
    for (const auto &c : cases) {
        tray.SetToolTip(c.tip);
        EXPECT_EQ(tray.ToolTip(), c.shown) << c.tip.toStdString();
        EXPECT_EQ(tray.SystemIcon()->toolTip(), c.shown);
    }
}

TEST(TrayIcon, InactiveIconShowsTheLatestValuesWhenActivated)
{
    TTrayIcon tray(nullptr);
    QPixmap red(16, 16);
    red.fill(Qt::red);
    tray.SetToolTip("first");
    tray.SetIcon(QIcon(red));
    EXPECT_FALSE(tray.SystemIcon()->isVisible());
    EXPECT_EQ(tray.SystemIcon()->toolTip(), ""); // nothing reaches the screen while inactive
    EXPECT_TRUE(tray.SystemIcon()->icon().isNull());
    tray.SetToolTip("latest");
    tray.SetActive(true);
    EXPECT_EQ(tray.SystemIcon()->toolTip(), "latest");
    EXPECT_FALSE(tray.SystemIcon()->icon().isNull());
    tray.SetActive(false);
    EXPECT_FALSE(tray.SystemIcon()->isVisible());
}

TEST(TrayIcon, MenusPopUpBeforeTheClickEvents)
{
    TTrayIcon tray(nullptr);
    QMenu left, right;
    left.setObjectName("left");
    right.setObjectName("right");
    left.addAction("Open");
    right.addAction("Exit");
    tray.SetLeftMenu(&left);
    tray.SetRightMenu(&right);
    QStringList log;
    tray.OnClick = [&](TObject *) { log << "click"; };
    tray.OnRightClick = [&](TObject *) { log << "rightclick"; };
    tray.OnDblClick = [&](TObject *) { log << "dblclick"; };

    // Inactive: no menu, but the events still fire.
    tray.WndProc(WM_LBUTTONUP);
    EXPECT_EQ(log, QStringList{"click"});

    tray.SetActive(true);
    log.clear();
    closeWhenShown(&left, log);
    tray.WndProc(WM_LBUTTONUP);
    closeWhenShown(&right, log);
    tray.WndProc(WM_RBUTTONUP);
    tray.WndProc(WM_LBUTTONDBLCLK);
    tray.WndProc(0x0200); // a mouse move does nothing
    EXPECT_EQ(log, (QStringList{"menu:left", "click", "menu:right", "rightclick", "dblclick"}));

    // A menu with its automatic pop-up off stays closed; the click still fires.
    log.clear();
    right.setProperty("AutoPopup", false);
    EXPECT_FALSE(tray.CheckMenuPopup(&right, 0, 0));
    tray.WndProc(WM_RBUTTONUP);
    EXPECT_EQ(log, QStringList{"rightclick"});
}

TEST(TrayIcon, AvailabilityIsReported)
{
    // The offscreen test platform has no notification area; the shell must be told.
    EXPECT_EQ(TTrayIcon::Available(), QSystemTrayIcon::isSystemTrayAvailable());
    TTrayIcon tray(nullptr);
    EXPECT_EQ(tray.AddIcon(), TTrayIcon::Available());
}
