/*
 * Drives a list control on a live form and compares its properties, its events and its painted
 * pixels with worked-out values. Tests that need items start from ListFixture, which builds a
 * report of three columns and five rows and waits for the form to show. Header tests call
 * headerShot, which empties the call log before repainting, so that log and image describe the
 * same state. Expected gradient colours come from band; it and rgbAt both drop the alpha byte, so
 * their results compare with plain RGB constants. The widths 120, 60 and 80 put section edges at
 * 120, 180 and 260, which the x positions in the tests rely on.
 */
#include "LustrelKit/bForm.h"
#include "LustrelKit/bListView.h"

#include "qlnplatform/ImgList.h"

#include "kit_test_util.h"

#include <QHeaderView>
#include <QListView>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using kittest::pixel;
using kittest::shot;
using kittest::waitFor;

namespace {

// Records what the header was asked to draw.
class RecordingListView : public TLustrelListView
{
public:
    using TLustrelListView::TLustrelListView;
    struct Call
    {
        // Left, top, right and bottom in header coordinates; the right edge may lie beyond the
        // visible header.
        TRect rect;
        // Section number from 0, or -1 for the area to the right of the last section.
        int index;
        bool pressed, empty;
    };
    // Kept in drawing order, so back() is the section painted last. Repaints keep appending until
    // headerShot clears it, which also ends the life of any reference into it.
    std::vector<Call> calls;

protected:
    // Logs the arguments and then hands them on unchanged. The base call must stay, since the
    // pixel tests compare what it paints.
    void DrawHeaderSection(TCanvas &canvas, const TRect &rect, int index, const QString &text, bool pressed,
                           bool second, bool emptyArea) override
    {
        calls.push_back({rect, index, pressed, emptyArea});
        TLustrelListView::DrawHeaderSection(canvas, rect, index, text, pressed, second, emptyArea);
    }
};

struct ListFixture
{
    TLustrelForm form{nullptr};
    // Points into the form it was constructed with; the fixture does not delete it.
    RecordingListView *list = nullptr;

    ListFixture()
    {
        form.SetBounds(0, 0, 500, 320);
        list = new RecordingListView(&form);
        list->SetParent(&form);
        list->SetBounds(10, 10, 400, 250);
        list->SetViewStyle(vsReport);
        const char *caps[] = {"Name", "Size", "Kind"};
        // Running sums give the right edges 120, 180 and 260, well short of the 400 pixel wide
        // list, so part of the header has no section under it.
        const int widths[] = {120, 60, 80};
        for (int i = 0; i < 3; ++i) {
            TListColumn *c = list->Columns()->Add();
            c->SetCaption(QString::fromLatin1(caps[i]));
            c->SetWidth(widths[i]);
        }
        for (int i = 0; i < 5; ++i) {
            TListItem *it = list->Items()->Add();
            // Row i reads "File i", "i*10 KB", "Kind i"; row 2 is therefore "File 2", "20 KB",
            // "Kind 2". Sub-item 0 belongs to column 1, because column 0 is the caption.
            it->SetCaption(QStringLiteral("File %1").arg(i));
            it->SubItems()->Add(QStringLiteral("%1 KB").arg(i * 10));
            it->SubItems()->Add(QStringLiteral("Kind %1").arg(i));
        }
        form.Show();
        waitFor([&] { return form.isVisible(); });
    }

    QHeaderView *header() const { return list->Header(); }

    // Call it again after every state change that is to be checked, since both the log and the
    // returned image are snapshots.
    QImage headerShot()
    {
        list->calls.clear();
        // repaint() paints before it returns, unlike update(), so the log is filled by the time
        // the caller reads it.
        header()->viewport()->repaint();
        return shot(header());
    }
};

// The band colour FillGradientX gives row y of a rect of height h (5 bands from s to e).
QRgb band(int y, int h, QRgb s, QRgb e)
{
    // Kept fractional so that rounding happens once per band edge. For h = 11 the bands are 2.2
    // rows high and the edges fall at rows 2, 4, 7 and 9.
    const double len = h / 5.0;
    // Finds the band holding row y, stopping at 4 so that rounding can't run past the last band.
    // With h = 11, row 4 has reached edges 2 and 4 but not 7, giving band 2.
    int i = 0;
    while (i < 4 && y >= int(std::nearbyint((i + 1) * len)))
        ++i;
    // Band i takes step i + 1 of 5, so the first band is already one step away from s and the last
    // is exactly e. From 0xFD (253) to 0xF1 (241), band 2 gives 253 - 7.2, rounded to 246.
    auto ch = [&](int a, int b) { return int(std::nearbyint(a + (i + 1) * (b - a) / 5.0)); };
    return qRgb(ch(qRed(s), qRed(e)), ch(qGreen(s), qGreen(e)), ch(qBlue(s), qBlue(e))) & 0xFFFFFF;
}

QRgb rgbAt(const QImage &img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

} // namespace

TEST(LustrelListView, DefaultsAndReportContents)
{
    TLustrelListView plain(nullptr);
    EXPECT_EQ(plain.ViewStyle(), vsIcon);
    EXPECT_EQ(plain.TileLines(), 1);
    EXPECT_EQ(plain.TileColumns().Count(), 0);
    TLustrelTileColumns cols;
    // A tile column that has not been given a column reports -1.
    EXPECT_EQ(cols.Add()->Column(), -1);

    ListFixture f;
    EXPECT_EQ(f.list->SystemView(), LV_VIEW_DETAILS);
    ASSERT_EQ(f.header()->count(), 3);
    EXPECT_EQ(f.header()->sectionSize(1), 60);
    EXPECT_EQ(f.list->Items()->Count(), 5);
    TListItem *third = f.list->Items()->Item(2);
    EXPECT_NE(dynamic_cast<TLustrelListItem *>(third), nullptr);
    // columnText counts the caption as 0, so 1 is the first sub-item: 2 * 10 gives "20 KB".
    EXPECT_EQ(third->columnText(1).toStdString(), "20 KB");
    EXPECT_EQ(third->Index(), 2);

    // client coordinates include the header, as the system's do
    const TRect r = third->DisplayRect(drBounds);
    // Two rows lie above the third item, and the header's height is added because the rectangle is
    // in list coordinates.
    EXPECT_EQ(r.Top, f.header()->height() + 2 * r.Height());
    // x = 150 lies in the Size column, so a hit on a sub-item finds the item as well as a hit on
    // its caption.
    EXPECT_EQ(f.list->GetItemAt(150, r.Top + 2), third);
    EXPECT_EQ(f.list->GetItemAt(380, r.Top + 2), nullptr); // right of the last column
    EXPECT_EQ(f.list->GetItemAt(20, 3), nullptr);          // on the header

    std::vector<std::pair<TListItem *, bool>> selects;
    f.list->OnSelectItem = [&](TObject *, TListItem *Item, bool Selected) { selects.emplace_back(Item, Selected); };
    int ups = 0, upY = -1;
    f.list->OnMouseUp = [&](TObject *, TMouseButton, TShiftState, int, int Y) {
        ++ups;
        upY = Y;
    };
    // The inner view's viewport starts below the header, so the header's height comes off the list
    // coordinate. The mouse-up handler must report it added back.
    const QPoint inView = QPoint(40, r.Top + 2) - QPoint(0, f.header()->height());
    QTest::mouseClick(f.list->ReportView()->viewport(), Qt::LeftButton, {}, inView);
    EXPECT_EQ(f.list->Selected(), third);
    EXPECT_EQ(f.list->ItemIndex(), 2);
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(upY, r.Top + 2);
    // Moving the selection by code fires the same event as the click: first the old item with
    // false, then the new one with true, making three records with the click's own.
    f.list->SetItemIndex(4);
    ASSERT_EQ(selects.size(), 3u);
    EXPECT_EQ(selects[0], std::make_pair(third, true));
    EXPECT_EQ(selects[1], std::make_pair(third, false));
    EXPECT_EQ(selects[2], std::make_pair(f.list->Items()->Item(4), true));

    // a changed sub-item shows at once
    std::vector<TItemChange> changes;
    f.list->OnChange = [&](TObject *, TListItem *, TItemChange c) { changes.push_back(c); };
    third->SubItems()->SetStrings(0, QStringLiteral("99 KB"));
    EXPECT_EQ(third->data(1, Qt::DisplayRole).toString().toStdString(), "99 KB");
    EXPECT_EQ(changes, std::vector<TItemChange>{ctText});

    std::vector<QString> deleted;
    // The handler reads the caption, so the item has to be intact when the event fires.
    f.list->OnDeletion = [&](TObject *, TListItem *Item) { deleted.push_back(Item->Caption()); };
    f.list->Items()->Delete(0);
    EXPECT_EQ(f.list->Items()->Count(), 4);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].toStdString(), "File 0");
}

TEST(LustrelListView, HeaderIsTheGradientWithSeparators)
{
    ListFixture f;
    const QImage img = f.headerShot();
    const int h = f.header()->height();
    ASSERT_GT(h, 10);
    const QRgb top0 = 0xFDFDFD, top1 = 0xF1F0F1, low0 = 0xE0DEE0, low1 = 0xEDECED;
    const int x = 30; // inside "Name", left of its caption's ink
    // For an odd height the two gradients share the middle row and the lower one wins. With h = 21
    // the upper is 11 rows high, rows 0 to 10, while the lower starts at row 10; stopping below h
    // / 2 leaves the shared row to the next loop.
    for (int y = 0; y < (h + 1) / 2 && y < h / 2; ++y)
        EXPECT_EQ(rgbAt(img, 2, y), band(y, (h + 1) / 2, top0, top1)) << y;
    // Stops one row short because the last row is the bottom line, checked separately.
    for (int y = h / 2; y < h - 1; ++y)
        EXPECT_EQ(rgbAt(img, 2, y), band(y - h / 2, h - h / 2, low0, low1)) << y;
    EXPECT_EQ(rgbAt(img, x, h - 1), 0xB9B9B9u);
    // a separator on the last column of every section
    for (int right : {120, 180, 260})
        for (int y = 0; y < h - 1; ++y)
            EXPECT_EQ(rgbAt(img, right - 1, y), 0xB9B9B9u) << right << " " << y;
    // the cache is as wide as the client area
    EXPECT_EQ(f.list->HeaderBackground().width(), f.list->ClientWidth());
}

TEST(LustrelListView, PressedSectionShowsTheTwoGradientsUntilReleaseAndDividersPressNothing)
{
    ListFixture f;
    const int h = f.header()->height();
    const int row = h / 2; // first row of the lower gradient unpressed, upper gradient pressed
    const QRgb top0 = 0xFDFDFD, top1 = 0xF1F0F1, low0 = 0xE0DEE0, low1 = 0xEDECED;
    const QRgb unpressed = band(0, h - h / 2, low0, low1);
    // Pressed, the upper gradient is one row higher than the unpressed (h + 1) / 2. With h = 21 it
    // has 12 rows, so row 10 still lies inside it.
    const int pressedTop = (h + 1) / 2 + 1;
    const QRgb pressed = band(row, pressedTop, top0, top1);
    // If both colours were equal at this row, the pixel checks below could not tell the two states
    // apart.
    ASSERT_NE(unpressed, pressed);

    // x = 150 is in the middle of section 1, which spans 120 to 179, away from the dividers.
    QTest::mousePress(f.header()->viewport(), Qt::LeftButton, {}, QPoint(150, 5));
    EXPECT_EQ(f.list->PressedSection(), 1);
    QImage img = f.headerShot();
    EXPECT_EQ(rgbAt(img, 125, row), pressed);
    EXPECT_EQ(rgbAt(img, 115, row), unpressed); // its neighbours stay up
    EXPECT_EQ(rgbAt(img, 181, row), unpressed);
    bool sawPressed = false;
    for (auto &c : f.list->calls)
        sawPressed |= c.index == 1 && c.pressed;
    EXPECT_TRUE(sawPressed);
    QTest::mouseRelease(f.header()->viewport(), Qt::LeftButton, {}, QPoint(150, 5));
    EXPECT_EQ(f.list->PressedSection(), -1);
    img = f.headerShot();
    EXPECT_EQ(rgbAt(img, 125, row), unpressed);

    // on the divider between Name and Size: a resize, not a press
    QTest::mousePress(f.header()->viewport(), Qt::LeftButton, {}, QPoint(119, 5));
    EXPECT_EQ(f.list->PressedSection(), -1);
    img = f.headerShot();
    EXPECT_EQ(rgbAt(img, 60, row), unpressed);
    EXPECT_EQ(rgbAt(img, 150, row), unpressed);
    QTest::mouseRelease(f.header()->viewport(), Qt::LeftButton, {}, QPoint(119, 5));
}

TEST(LustrelListView, HeaderWiderThanItsSectionsEndsWithAnEmptySection)
{
    ListFixture f;
    const QImage img = f.headerShot();
    const int h = f.header()->height();
    const int width = f.header()->width();
    ASSERT_GT(width, 260);
    // back() on an empty vector is undefined, so the test has to stop here if nothing was drawn.
    ASSERT_FALSE(f.list->calls.empty());
    const auto &last = f.list->calls.back();
    EXPECT_TRUE(last.empty);
    EXPECT_EQ(last.index, -1);
    EXPECT_FALSE(last.pressed);
    // Starts where the sections end, at 120 + 60 + 80 = 260, and runs two pixels past the header's
    // right edge. The check at width - 1 below finds plain gradient there, not a separator.
    EXPECT_EQ(last.rect, TRect(260, 0, width + 2, h));
    // the empty area carries the background gradient, not the view's white
    EXPECT_EQ(rgbAt(img, 300, 0), band(0, (h + 1) / 2, 0xFDFDFD, 0xF1F0F1));
    EXPECT_EQ(rgbAt(img, width - 1, h / 2), band(0, h - h / 2, 0xE0DEE0, 0xEDECED));
    EXPECT_EQ(rgbAt(img, 259, 3), 0xB9B9B9u);
}

TEST(LustrelListView, TileViewShowsTheTileColumnsUnderTheCaption)
{
    ListFixture f;
    TLustrelTileColumns cols;
    // Columns are numbered as in the report, with 0 for the caption, so 1 and 2 name the two
    // sub-items.
    cols.Add()->SetColumn(1);
    cols.Add()->SetColumn(2);
    f.list->SetTileColumns(cols);
    f.list->SetTileLines(2);
    f.list->SetViewStyle(vsTile);
    EXPECT_EQ(f.list->ViewStyle(), vsTile);
    EXPECT_EQ(f.list->SystemView(), LV_VIEW_TILE);
    ASSERT_TRUE(waitFor([&] { return f.list->IconView()->isVisible(); }));

    // rows of ink inside the first tile: caption, sub-item 1, sub-item 2
    auto textRows = [&](TListItem *item) {
        const TRect r = item->DisplayRect(drBounds); // lays the items out
        f.list->IconView()->viewport()->repaint();
        const QImage img = shot(f.list->IconView()->viewport());
        // Offset of the icon viewport within the list's client area. DisplayRect answers in list
        // coordinates while the image starts at the viewport's corner, so the offset is subtracted
        // from both axes.
        const QPoint off = f.list->IconView()->viewport()->mapTo(f.list, QPoint(0, 0)) -
                           f.list->contentsRect().topLeft();
        int runs = 0;
        bool inRun = false;
        for (int y = r.Top - off.y(); y < r.Bottom - off.y(); ++y) {
            bool ink = false;
            // Ends at the first dark pixel, since one is enough to mark the row. Greys of 200 and
            // above count as background.
            for (int x = r.Left - off.x(); x < r.Right - off.x() && !ink; ++x)
                ink = qGray(img.pixel(x, y)) < 200;
            if (ink && !inRun)
                ++runs;
            inRun = ink;
        }
        return runs;
    };
    TListItem *first = f.list->Items()->Item(0);
    EXPECT_EQ(textRows(first), 3);
    // The tile columns stay set; the line limit alone cuts the result from three text rows to two.
    f.list->SetTileLines(1);
    EXPECT_EQ(textRows(first), 2);
    f.list->SetTileLines(2);

    // a new item gets its tile info when its sub-items arrive
    TListItem *late = f.list->Items()->Add();
    late->SetCaption(QStringLiteral("Late"));
    // Without sub-items the tile columns have nothing to show, so just the caption is drawn.
    EXPECT_EQ(textRows(late), 1);
    late->SubItems()->Add(QStringLiteral("1 KB"));
    late->SubItems()->Add(QStringLiteral("Text"));
    EXPECT_EQ(textRows(late), 3);

    // back to the report
    f.list->SetViewStyle(vsReport);
    EXPECT_EQ(f.list->SystemView(), LV_VIEW_DETAILS);
    EXPECT_TRUE(f.list->ReportView()->isVisible());
}

TEST(LustrelListView, OutlineAndKeyboard)
{
    ListFixture f;
    const QImage img = shot(f.list);
    // The list is 400 by 250, so columns 0 and 1 are its left edge, 399 its right edge and row 249
    // its bottom.
    EXPECT_EQ(pixel(img, 0, 100), TColor(0x7C7C7C));
    EXPECT_EQ(pixel(img, 1, 100), TColor(0xCCCCCC));
    EXPECT_EQ(pixel(img, 399, 100), TColor(0xD6D6D6));
    EXPECT_EQ(pixel(img, 100, 249), TColor(0xD6D6D6));
    f.list->SetBorderStyle(bsNone);
    // With no border the report fills the list's whole rectangle.
    EXPECT_EQ(f.list->ReportView()->geometry(), QRect(0, 0, 400, 250));

    f.list->SetItemIndex(0);
    f.form.activateWindow();
    f.list->SetFocus();
    ASSERT_TRUE(waitFor([&] { return f.list->ReportView()->hasFocus(); }));
    std::vector<quint16> keys;
    // Runs before the view acts on the key. Setting Key to 0 swallows End, which would otherwise
    // move the selection off row 1.
    f.list->OnKeyDown = [&](TObject *, quint16 &Key, TShiftState) {
        keys.push_back(Key);
        if (Key == VK_END)
            Key = 0;
    };
    QTest::keyClick(f.list->ReportView(), Qt::Key_Down);
    EXPECT_EQ(f.list->ItemIndex(), 1);
    QTest::keyClick(f.list->ReportView(), Qt::Key_End); // taken by the handler
    EXPECT_EQ(f.list->ItemIndex(), 1);
    EXPECT_EQ(keys, (std::vector<quint16>{VK_DOWN, VK_END}));
}

// Items added inside an update bracket join the view together at EndUpdate; meanwhile the
// list answers for them as for any other.
TEST(LustrelListView, ItemsAddedWhileUpdatingAreListedAtOnce)
{
    ListFixture f;
    TListItems *items = f.list->Items();
    std::vector<QString> deleted;
    f.list->OnDeletion = [&](TObject *, TListItem *Item) { deleted.push_back(Item->Caption()); };
    items->BeginUpdate();
    TListItem *a = items->Add();
    a->SetCaption(QStringLiteral("A"));
    TListItem *b = items->Add();
    b->SetCaption(QStringLiteral("B"));
    TListItem *c = items->Add();
    c->SetCaption(QStringLiteral("C"));
    // Five fixture items plus three pending ones. A, B and C hold indexes 5, 6 and 7 before the
    // view has been given them.
    EXPECT_EQ(items->Count(), 8);
    EXPECT_EQ(items->Item(6), b);
    EXPECT_EQ(b->Index(), 6);
    EXPECT_EQ(items->IndexOf(c), 7);
    // Deleting a pending item closes the gap at once, so C moves from 7 to 6, and OnDeletion fires
    // for it as for a listed item.
    b->Delete();
    EXPECT_EQ(items->Count(), 7);
    EXPECT_EQ(items->Item(6), c);
    // an insertion in the middle keeps the order
    TListItem *mid = items->Insert(1);
    mid->SetCaption(QStringLiteral("Mid"));
    EXPECT_EQ(items->Item(1), mid);
    EXPECT_EQ(items->Item(6), a);
    TListItem *d = items->Add();
    d->SetCaption(QStringLiteral("D"));
    items->EndUpdate();
    // Stops the test on a wrong count, because the loop below reads items by index up to 8.
    ASSERT_EQ(items->Count(), 9);
    const QStringList want = {"File 0", "Mid", "File 1", "File 2", "File 3", "File 4", "A", "C", "D"};
    for (int i = 0; i < want.size(); ++i)
        EXPECT_EQ(items->Item(i)->Caption().toStdString(), want[i].toStdString()) << i;
    EXPECT_EQ(d->Index(), 8);
    EXPECT_EQ(deleted, std::vector<QString>{QStringLiteral("B")});
    // the report shows them
    EXPECT_EQ(f.list->ReportView()->topLevelItemCount(), 9);
    items->BeginUpdate();
    items->Add()->SetCaption(QStringLiteral("E"));
    // Clear must drop the pending E as well as the listed items, or E would turn up at EndUpdate.
    items->Clear();
    items->EndUpdate();
    EXPECT_EQ(items->Count(), 0);
}
