#include "LustrelKit/bForm.h"
#include "LustrelKit/bGraphics.h"
#include "LustrelKit/bModalForm.h"

#include "kit_test_util.h"

#include <gtest/gtest.h>

using kittest::waitFor;

TEST(LustrelForm, WallpaperRowsCoverEveryPixel)
{
    // A 4 x 35 tile: columns red, green, blue, white; the rows stretch it to the target
    // width and repeat it downwards, one extra row for a partial bottom.
    QImage tileImg(4, 35, QImage::Format_RGB32);
    for (int y = 0; y < 35; ++y) {
        tileImg.setPixel(0, y, qRgb(255, 0, 0));
        tileImg.setPixel(1, y, qRgb(0, 255, 0));
        tileImg.setPixel(2, y, qRgb(0, 0, 255));
        tileImg.setPixel(3, y, qRgb(255, 255, 255));
    }
    tileImg.setPixel(0, 0, qRgb(10, 20, 30));
    TBitmap tile;
    tile.SetImage(tileImg);
    TbBitmap32 target(100, 80);
    target.Clear(0xFF123456);
    kit::fillWallpaper(target, tile);
    for (int y = 0; y < 80; ++y)
        for (int x : {0, 50, 99})
            ASSERT_NE(target.Pixel(x, y), 0xFF123456u) << x << "," << y;
    // Rows repeat without vertical stretching: row 35 starts the tile again.
    EXPECT_EQ(target.Pixel(0, 0), target.Pixel(0, 35));
    EXPECT_EQ(target.Pixel(0, 1), target.Pixel(0, 36));
    EXPECT_EQ(target.Pixel(0, 70), target.Pixel(0, 0));
    // Stretched horizontally with linear weights: the first pixel is kept (up to the
    // 255/256 darkening), the middle interpolates green and blue.
    EXPECT_NEAR(RedComponent(target.Pixel(0, 5)), 255, 4);
    EXPECT_GT(GreenComponent(target.Pixel(50, 5)), 0);
    EXPECT_GT(BlueComponent(target.Pixel(50, 5)), 0);
}

TEST(LustrelForm, CacheFollowsTheSize)
{
    TLustrelForm form(nullptr);
    form.SetBounds(50, 50, 320, 110);
    form.Show();
    ASSERT_TRUE(waitFor([&] { return form.isVisible(); }));
    form.grab();
    if (form.Wallpaper()->Empty())
        GTEST_SKIP() << "no wallpaper skin in this build";
    ASSERT_TRUE(form.BackgroundCache());
    EXPECT_EQ(form.BackgroundCache()->Width(), form.ClientWidth());
    form.SetBounds(50, 50, 500, 200);
    form.grab();
    ASSERT_TRUE(form.BackgroundCache());
    EXPECT_EQ(form.BackgroundCache()->Width(), form.ClientWidth());
    EXPECT_EQ(form.BackgroundCache()->Height(), form.ClientHeight());
}

TEST(LustrelModalForm, OwnerActivationBringsTheDialogForward)
{
    TLustrelForm owner(nullptr);
    owner.SetBounds(10, 10, 300, 200);
    owner.Show();
    auto *dialog = new TLustrelModalForm(&owner);
    EXPECT_TRUE(dialog->Hooked());
    EXPECT_FALSE(dialog->parentWidget()); // own task-bar button: no transient parent
    dialog->SetBounds(40, 40, 200, 100);
    dialog->Show();
    ASSERT_TRUE(waitFor([&] { return dialog->isVisible(); }));
    owner.activateWindow();
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&owner, &activate);
    EXPECT_TRUE(waitFor([&] { return dialog->isActiveWindow(); }));
    delete dialog;
    // With the dialog gone the owner activates normally again.
    owner.activateWindow();
    EXPECT_TRUE(waitFor([&] { return owner.isActiveWindow(); }));
}

#include "LustrelKit/bButtons.h"

#include <QKeyEvent>
#include <QTimer>

TEST(LustrelModalForm, ShowModalEndsWithTheButtonsResult)
{
    struct Case
    {
        TLustrelButtonKind kind;
        bool viaKey;
        int key;
        int expected;
    };
    const Case cases[] = {
        {bkOK, false, 0, mrOk},
        {bkOK, true, Qt::Key_Return, mrOk},        // the default button
        {bkCancel, true, Qt::Key_Escape, mrCancel}, // the cancel button
        {bkYes, false, 0, mrYes},
    };
    for (const Case &c : cases) {
        TLustrelModalForm dialog(nullptr);
        dialog.SetBounds(100, 100, 300, 120);
        auto *ok = new TLustrelButton(&dialog);
        ok->SetParent(&dialog);
        ok->SetKind(bkOK);
        ok->SetBounds(60, 80, 75, 25);
        auto *other = new TLustrelButton(&dialog);
        other->SetParent(&dialog);
        other->SetKind(c.kind == bkOK ? bkCancel : c.kind);
        other->SetBounds(140, 80, 75, 25);
        TLustrelButton *target = c.kind == bkOK ? ok : other;
        QTimer::singleShot(0, [&] {
            if (c.viaKey) {
                QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
                QCoreApplication::sendEvent(&dialog, &press);
            } else {
                target->Click();
            }
        });
        // A safety net: never leave the loop running.
        QTimer::singleShot(5000, [&] { dialog.SetModalResult(mrAbort); });
        EXPECT_EQ(dialog.ShowModal(), c.expected) << c.key;
    }
}
