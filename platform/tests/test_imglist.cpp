#include "qlnplatform/ImgList.h"

#include <gtest/gtest.h>

TEST(ImageList, ImagesTakeTheListSizeAndMaskedColoursTurnTransparent)
{
    TImageList list(nullptr);
    EXPECT_EQ(list.Width(), 16);
    EXPECT_EQ(list.Height(), 16);
    QImage big(32, 32, QImage::Format_RGB32);
    big.fill(QColor(10, 20, 30));
    EXPECT_EQ(list.Add(big), 0);
    EXPECT_EQ(list.Image(0).size(), QSize(16, 16));
    EXPECT_EQ(list.Add(QImage()), -1);

    // a strip of three 16-wide images, magenta (the mask) in the first column of each
    QImage strip(48, 16, QImage::Format_RGB32);
    strip.fill(QColor(0, 128, 0));
    for (int i = 0; i < 3; ++i)
        for (int y = 0; y < 16; ++y)
            strip.setPixel(i * 16, y, qRgb(255, 0, 255));
    EXPECT_EQ(list.AddStrip(strip, TColor(0xFF00FF)), 1);
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(qAlpha(list.Image(3).pixel(0, 5)), 0);
    EXPECT_EQ(qAlpha(list.Image(3).pixel(1, 5)), 255);
    EXPECT_TRUE(list.Image(4).isNull());

    int changes = 0;
    list.OnChange = [&](TObject *) { ++changes; };
    list.Delete(0);
    EXPECT_EQ(list.Count(), 3);
    // a new size empties the list; width 0 keeps no pictures at all
    list.SetHeight(18);
    EXPECT_EQ(list.Count(), 0);
    list.SetWidth(0);
    EXPECT_EQ(list.Add(big), -1);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(list.Images()->size(), 0u);
}
