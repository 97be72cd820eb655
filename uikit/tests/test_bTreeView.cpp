/*
 * Exercises TLustrelTreeView from outside: nodes are added through Items(), mouse events go to the
 * viewport and keys to the inner Qt view, and the outcome is read from node rectangles, the
 * selection, recorded handler calls or grabbed pixels. Node rectangles and mouse positions are in
 * client coordinates, while a grab of the tree also includes its 2-pixel frame, so the test that
 * looks up node rectangles in a grab turns the border off first. Handlers are lambdas that work on
 * locals of the test.
 */
#include "LustrelKit/bButtons.h"
#include "LustrelKit/bForm.h"
#include "LustrelKit/bTreeView.h"

#include "qlnplatform/ImgList.h"

#include "kit_test_util.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using kittest::pixel;
using kittest::shot;
using kittest::waitFor;

namespace {

struct TreeFixture
{
    TLustrelForm form{nullptr};
    TLustrelTreeView *tree = nullptr;

    explicit TreeFixture(int w = 200, int h = 150)
    {
        form.SetBounds(0, 0, 320, 260);
        tree = new TLustrelTreeView(&form);
        tree->SetParent(&form);
        tree->SetBounds(10, 10, w, h);
        form.Show();
        waitFor([&] { return form.isVisible(); });
    }

    // Qt delivers the mouse events of a scroll area to its viewport, so clicks must be sent there
    // and not to View().
    QWidget *viewport() const { return tree->View()->viewport(); }
};

} // namespace

TEST(LustrelTreeView, NoOutlineWithoutBorderStyle)
{
    TreeFixture f;
    f.tree->SetBorderStyle(bsNone);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.tree->ClientRect(), TRect(0, 0, 200, 150));
    const QImage img = shot(f.tree);
    // the view's white reaches every edge: no grey outline anywhere
    for (int x = 0; x < 200; x += 7) {
        EXPECT_EQ(pixel(img, x, 0), clWhite) << x;
        EXPECT_EQ(pixel(img, x, 149), clWhite) << x;
    }
    for (int y = 0; y < 150; y += 7) {
        EXPECT_EQ(pixel(img, 0, y), clWhite) << y;
        EXPECT_EQ(pixel(img, 199, y), clWhite) << y;
    }
}

TEST(LustrelTreeView, SingleBorderDrawsThinSunkenOutlineAroundScrollBars)
{
    TreeFixture f;
    EXPECT_EQ(f.tree->BorderStyle(), bsSingle);
    TTreeNode *root = f.tree->Items()->Add(nullptr, QStringLiteral("Root"));
    // Forty rows cannot fit into 150 pixels, which forces the vertical scroll bar; they count only
    // once the root is expanded.
    for (int i = 0; i < 40; ++i)
        f.tree->Items()->AddChild(root, QStringLiteral("Child %1").arg(i));
    root->Expand(false);
    QCoreApplication::processEvents();
    QScrollBar *vs = f.tree->View()->verticalScrollBar();
    ASSERT_TRUE(waitFor([&] { return vs->isVisible(); }));
    // client area: inside the 2-pixel frame and left of the scroll bar
    EXPECT_EQ(f.tree->ClientRect().Width(), 200 - 4 - vs->width());
    // The view fills everything inside the frame, 200 - 2 * 2 by 150 - 2 * 2, scroll bar included;
    // only the client area above leaves the bar out.
    EXPECT_EQ(f.tree->View()->geometry(), QRect(2, 2, 196, 146));

    const QImage img = shot(f.tree);
    const int W = 200, H = 150;
    // The samples stay 3 pixels off the corners, where the lines of two sides meet. Dark outer and
    // lighter inner lines run left and top, two light ones right and bottom, which gives the
    // sunken look.
    for (int y = 3; y < H - 3; y += 5) {
        EXPECT_EQ(pixel(img, 0, y), TColor(0x7C7C7C)) << y;
        EXPECT_EQ(pixel(img, 1, y), TColor(0xCCCCCC)) << y;
        EXPECT_EQ(pixel(img, W - 1, y), TColor(0xD6D6D6)) << y;
        EXPECT_EQ(pixel(img, W - 2, y), TColor(0xF2F2F2)) << y;
    }
    for (int x = 3; x < W - 3; x += 5) {
        EXPECT_EQ(pixel(img, x, 0), TColor(0x7C7C7C)) << x;
        EXPECT_EQ(pixel(img, x, 1), TColor(0xCCCCCC)) << x;
        EXPECT_EQ(pixel(img, x, H - 1), TColor(0xD6D6D6)) << x;
        EXPECT_EQ(pixel(img, x, H - 2), TColor(0xF2F2F2)) << x;
    }
    // the scroll bar sits inside the outline, next to its inner right line
    const QPoint sb = vs->mapTo(f.tree, QPoint(0, 0));
    EXPECT_EQ(sb.x() + vs->width(), W - 2);
}

TEST(LustrelTreeView, NodesKeepOrderDataAndAreFreedChildrenFirst)
{
    TreeFixture f;
    TTreeNodes *items = f.tree->Items();
    int tagA = 1, tagB = 2;
    TTreeNode *a = items->AddObject(nullptr, QStringLiteral("A"), &tagA);
    // Add takes a node to name the level, not the parent: B becomes a sibling of A at the end.
    TTreeNode *b = items->Add(a, QStringLiteral("B"));
    TTreeNode *a1 = items->AddChildObject(a, QStringLiteral("A1"), &tagB);
    TTreeNode *a0 = items->AddChildFirst(a, QStringLiteral("A0"));
    // Insert puts the new node right before B on B's level, so the top level reads A, AB, B.
    TTreeNode *ab = items->Insert(b, QStringLiteral("AB"));
    TTreeNode *a1x = items->AddChild(a1, QStringLiteral("A1x"));

    ASSERT_EQ(items->Count(), 6);
    // Absolute order is depth first, each parent before its children, and differs from the order
    // of creation A, B, A1, A0, AB, A1x.
    const QStringList order = {"A", "A0", "A1", "A1x", "AB", "B"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(items->Item(i)->Text().toStdString(), order[i].toStdString()) << i;
        EXPECT_EQ(items->Item(i)->AbsoluteIndex(), i);
    }
    EXPECT_EQ(a->Data(), &tagA);
    EXPECT_EQ(a1->Data(), &tagB);
    EXPECT_EQ(a1x->Level(), 2);
    EXPECT_EQ(a1x->Parent(), a1);
    EXPECT_EQ(a0->getNextSibling(), a1);
    // Index counts among siblings, AbsoluteIndex over the whole tree: AB is 1 in the first and 4
    // in the second.
    EXPECT_EQ(ab->Index(), 1);
    EXPECT_EQ(b->GetPrev(), ab);
    EXPECT_TRUE(a->HasChildren());
    EXPECT_FALSE(b->HasChildren());
    // B still has no child; the setter overrides the answer that would come from counting them.
    b->SetHasChildren(true);
    EXPECT_TRUE(b->HasChildren());

    QStringList deleted;
    // The handler reads the node's text, so a node must still be intact when OnDeletion is called.
    f.tree->OnDeletion = [&](TObject *, TTreeNode *n) { deleted << n->Text(); };
    a1->Delete();
    EXPECT_EQ(deleted, QStringList({"A1x", "A1"}));
    EXPECT_EQ(items->Count(), 4);
    deleted.clear();
    items->Clear();
    EXPECT_EQ(items->Count(), 0);
    EXPECT_EQ(deleted.size(), 4);
    EXPECT_EQ(items->GetFirstNode(), nullptr);
}

TEST(LustrelTreeView, ImageListOfWidthZeroOnlySetsTheRowHeight)
{
    TreeFixture f;
    TImageList images(&f.form);
    images.SetWidth(0);
    images.SetHeight(18);
    const int plain = f.tree->ItemHeight();
    // If plain rows were 18 or more already, the height checks below would prove nothing.
    EXPECT_LT(plain, 18);
    f.tree->SetImages(&images);
    EXPECT_EQ(f.tree->ItemHeight(), 18);
    TTreeNode *n1 = f.tree->Items()->Add(nullptr, QStringLiteral("One"));
    TTreeNode *n2 = f.tree->Items()->Add(nullptr, QStringLiteral("Two"));
    QCoreApplication::processEvents();
    EXPECT_EQ(n1->DisplayRect(false).Height(), 18);
    EXPECT_EQ(n2->DisplayRect(false).Top, 18);
    // no room is kept for a picture: the label starts right after the indent
    EXPECT_EQ(n1->DisplayRect(true).Left, f.tree->Indent());
    // freeing the list leaves the tree without one
    {
        auto *tmp = new TImageList(&f.form);
        tmp->SetHeight(30);
        f.tree->SetImages(tmp);
        EXPECT_EQ(f.tree->ItemHeight(), 30);
        // The tree has to drop the deleted list and return to its plain row height; it does not go
        // back to the first list, which still exists.
        delete tmp;
    }
    EXPECT_EQ(f.tree->Images(), nullptr);
    EXPECT_EQ(f.tree->ItemHeight(), plain);
}

// The shell draws its application nodes itself: bold text and its own plus/minus mark.
TEST(LustrelTreeView, AdvancedCustomDrawReplacesTheDefaultDrawing)
{
    TreeFixture f;
    // Without the frame the view starts at (0, 0) of the tree, so a node rectangle can index the
    // grabbed image directly; with it the probes would be 2 pixels off.
    f.tree->SetBorderStyle(bsNone);
    f.tree->SetShowLines(false);
    f.tree->SetIndent(15);
    TTreeNode *app = f.tree->Items()->Add(nullptr, QStringLiteral("Application"));
    TTreeNode *scr = f.tree->Items()->AddChild(app, QStringLiteral("Screen"));
    TTreeNode *app2 = f.tree->Items()->Add(nullptr, QStringLiteral("Other"));
    f.tree->Items()->AddChild(app2, QStringLiteral("Screen 2"));
    app->Expand(true);

    std::vector<std::pair<TTreeNode *, TCustomDrawStage>> calls;
    f.tree->OnAdvancedCustomDrawItem = [&](TCustomTreeView *Sender, TTreeNode *Node, TCustomDrawState,
                                           TCustomDrawStage Stage, bool &, bool &DefaultDraw) {
        calls.emplace_back(Node, Stage);
        // Only top-level rows in the pre-paint stage are taken over; child rows and other stages
        // keep DefaultDraw as it came.
        if (Node->Level() != 0 || Stage != cdPrePaint)
            return;
        DefaultDraw = false;
        TCanvas *c = Sender->Canvas();
        const TRect full = Node->DisplayRect(false);
        c->Brush()->SetColor(clRed);
        // A 9 by 9 square at 3 to 11 inside the 15-pixel indent. Red has a qGray of 87 and would
        // count as dark in the label scan, so it must end before the label at x = 15.
        c->FillRect(TRect(full.Left + 3, full.Top + 3, full.Left + 12, full.Top + 12));
    };
    f.tree->View()->viewport()->repaint();
    const QImage img = shot(f.tree);

    const TRect appRow = app->DisplayRect(false);
    EXPECT_EQ(appRow.Left, 0);
    EXPECT_EQ(appRow.Width(), f.tree->ClientWidth());
    // the handler's mark, and no label text (default drawing was off for this row)
    EXPECT_EQ(pixel(img, 5, appRow.Top + 5), clRed);
    const TRect appLabel = app->DisplayRect(true);
    int dark = 0;
    for (int y = appLabel.Top; y < appLabel.Bottom; ++y)
        for (int x = appLabel.Left; x < appLabel.Right; ++x)
            dark += qGray(img.pixel(x, y)) < 128;
    EXPECT_EQ(dark, 0);
    // the screen row is drawn by the tree: its label shows text
    const TRect scrLabel = scr->DisplayRect(true);
    // A label starts after one indent per level and one for the expand mark: (1 + 1) * 15 = 30.
    EXPECT_EQ(scrLabel.Left, 30);
    dark = 0;
    for (int y = scrLabel.Top; y < scrLabel.Bottom; ++y)
        for (int x = scrLabel.Left; x < scrLabel.Right; ++x)
            dark += qGray(img.pixel(x, y)) < 128;
    EXPECT_GT(dark, 10);
    // post-paint comes only for rows drawn by default
    bool appPost = false, scrPost = false;
    // The repaint and the grab may both have recorded calls, so the flags are or-ed together and
    // repeated entries do no harm.
    for (auto &[n, s] : calls) {
        appPost |= n == app && s == cdPostPaint;
        scrPost |= n == scr && s == cdPostPaint;
    }
    EXPECT_FALSE(appPost);
    EXPECT_TRUE(scrPost);
}

TEST(LustrelTreeView, MouseEventsHitTestsAndExpandMark)
{
    TreeFixture f;
    f.tree->SetHotTrack(true);
    f.tree->SetRowSelect(true);
    f.tree->SetReadOnly(true);
    TTreeNode *app = f.tree->Items()->Add(nullptr, QStringLiteral("Application"));
    TTreeNode *scr = f.tree->Items()->AddChild(app, QStringLiteral("Screen"));
    TTreeNode *other = f.tree->Items()->Add(nullptr, QStringLiteral("Other"));
    QCoreApplication::processEvents();

    std::vector<std::tuple<TMouseButton, int, int>> ups;
    f.tree->OnMouseUp = [&](TObject *, TMouseButton b, TShiftState, int X, int Y) { ups.emplace_back(b, X, Y); };
    std::vector<TTreeNode *> expanded;
    f.tree->OnExpanded = [&](TObject *, TTreeNode *n) { expanded.push_back(n); };
    int clicks = 0;
    f.tree->OnClick = [&](TObject *) { ++clicks; };

    // the expand button of a top-level node lies in the first indent
    const TRect row = app->DisplayRect(false);
    const int midY = row.Top + row.Height() / 2;
    EXPECT_EQ(f.tree->GetHitTestInfoAt(f.tree->Indent() / 2, midY), THitTests(htOnButton));
    EXPECT_EQ(f.tree->GetNodeAt(f.tree->Indent() / 2, midY), app);
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, QPoint(f.tree->Indent() / 2, midY));
    ASSERT_EQ(expanded.size(), 1u);
    EXPECT_EQ(expanded[0], app);
    EXPECT_TRUE(app->Expanded());
    ASSERT_EQ(ups.size(), 1u);
    // The handler gets the position as it was sent to the viewport, without the 2-pixel frame
    // added.
    EXPECT_EQ(std::get<1>(ups[0]), f.tree->Indent() / 2);
    EXPECT_EQ(std::get<2>(ups[0]), midY);
    // A click on the expand mark counts as a click of the tree as well.
    EXPECT_EQ(clicks, 1);

    // with row select a click right of the label still finds and selects the node
    const TRect scrRow = scr->DisplayRect(false);
    const int x = f.tree->ClientWidth() - 5;
    EXPECT_EQ(f.tree->GetHitTestInfoAt(x, scrRow.Top + 2), THitTests(htOnRight));
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, QPoint(x, scrRow.Top + 2));
    EXPECT_EQ(f.tree->GetNodeAt(x, scrRow.Top + 2), scr);
    EXPECT_EQ(f.tree->Selected(), scr);
    EXPECT_EQ(f.tree->GetHitTestInfoAt(scr->DisplayRect(true).Left + 3, scrRow.Top + 2), THitTests(htOnLabel));
    EXPECT_EQ(f.tree->GetNodeAt(5, f.tree->ClientHeight() - 2), nullptr);
    EXPECT_EQ(f.tree->GetHitTestInfoAt(5, f.tree->ClientHeight() - 2), THitTests(htNowhere));
    EXPECT_EQ(f.tree->GetHitTestInfoAt(5, -3), THitTests(htAbove));

    // a right click leaves the selection unless RightClickSelect
    const TRect otherRow = other->DisplayRect(false);
    QTest::mouseClick(f.viewport(), Qt::RightButton, {}, QPoint(40, otherRow.Top + 2));
    EXPECT_EQ(f.tree->Selected(), scr);
    EXPECT_EQ(std::get<0>(ups.back()), mbRight);
    f.tree->SetRightClickSelect(true);
    QTest::mouseClick(f.viewport(), Qt::RightButton, {}, QPoint(40, otherRow.Top + 2));
    EXPECT_EQ(f.tree->Selected(), other);

    // hot tracking marks the row under the mouse for custom drawing
    TCustomDrawState hotState;
    f.tree->OnCustomDrawItem = [&](TCustomTreeView *, TTreeNode *n, TCustomDrawState s, bool &) {
        if (n == scr)
            hotState = s;
    };
    // Hot tracking needs the move first and then a repaint, as the handler is given the state only
    // while a row is drawn.
    QTest::mouseMove(f.viewport(), QPoint(40, scrRow.Top + 3));
    f.viewport()->repaint();
    EXPECT_TRUE(hotState & cdsHot);
    // read-only: no label editing
    EXPECT_FALSE(scr->EditText());
}

TEST(LustrelTreeView, KeysReachOnKeyDownFirstAndEnterReachesTheForm)
{
    TreeFixture f;
    auto *ok = new TLustrelButton(&f.form);
    ok->SetParent(&f.form);
    ok->SetBounds(220, 200, 75, 25);
    ok->SetDefault(true);
    int okClicks = 0;
    ok->OnClick = [&](TObject *) { ++okClicks; };
    TTreeNode *n1 = f.tree->Items()->Add(nullptr, QStringLiteral("One"));
    TTreeNode *n2 = f.tree->Items()->Add(nullptr, QStringLiteral("Two"));
    f.tree->SetSelected(n1);
    f.form.activateWindow();
    f.tree->SetFocus();
    ASSERT_TRUE(waitFor([&] { return f.tree->Focused(); }));

    std::vector<quint16> keys;
    bool swallowDown = true;
    f.tree->OnKeyDown = [&](TObject *, quint16 &Key, TShiftState) {
        keys.push_back(Key);
        // Writing 0 to Key swallows it before the view moves the selection, so the handler has to
        // run ahead of the view's own key handling.
        if (Key == VK_DOWN && swallowDown)
            Key = 0;
    };
    QTest::keyClick(f.tree->View(), Qt::Key_Down);
    EXPECT_EQ(f.tree->Selected(), n1); // the handler took the key
    swallowDown = false;
    QTest::keyClick(f.tree->View(), Qt::Key_Down);
    EXPECT_EQ(f.tree->Selected(), n2);
    // Enter is offered to the handler like the other keys, and being left unchanged it goes on to
    // the form, where it presses the default button.
    QTest::keyClick(f.tree->View(), Qt::Key_Return);
    EXPECT_EQ(keys, (std::vector<quint16>{VK_DOWN, VK_DOWN, VK_RETURN}));
    EXPECT_EQ(okClicks, 1);
}

TEST(LustrelTreeView, ExpandingCanBeRefusedAndLabelsEdited)
{
    TreeFixture f;
    TTreeNode *a = f.tree->Items()->Add(nullptr, QStringLiteral("A"));
    f.tree->Items()->AddChild(a, QStringLiteral("A1"));
    bool allow = false;
    int expandedCount = 0;
    // The lambda reads allow by reference, so changing the variable later is enough to lift the
    // refusal.
    f.tree->OnExpanding = [&](TObject *, TTreeNode *, bool &Allow) { Allow = allow; };
    f.tree->OnExpanded = [&](TObject *, TTreeNode *) { ++expandedCount; };
    a->Expand(false);
    EXPECT_FALSE(a->Expanded());
    EXPECT_EQ(expandedCount, 0);
    allow = true;
    a->Expand(false);
    EXPECT_TRUE(a->Expanded());
    EXPECT_EQ(expandedCount, 1);

    bool allowEdit = false;
    f.tree->OnEditing = [&](TObject *, TTreeNode *, bool &Allow) { Allow = allowEdit; };
    // S can be changed before it becomes the node's text, which is why typing renamed ends as
    // RENAMED.
    f.tree->OnEdited = [&](TObject *, TTreeNode *, QString &S) { S = S.toUpper(); };
    EXPECT_FALSE(a->EditText());
    allowEdit = true;
    ASSERT_TRUE(a->EditText());
    // The editor is a child of the view and is looked up only after EditText has opened it.
    auto *editor = f.tree->View()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("renamed"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The edit may end after the key event returns, so the text is read only once IsEditing is
    // false.
    EXPECT_TRUE(waitFor([&] { return !f.tree->IsEditing(); }));
    EXPECT_EQ(a->Text().toStdString(), "RENAMED");
}
