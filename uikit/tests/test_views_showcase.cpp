// Renders a demo window with the kit's views and bars in their states (tree views with and
// without a border, lines and owner drawing, hot and selected rows; status bars with panels
// and a simple panel) to views_showcase.png in the build folder, for a person to judge the
// look as a whole. Run once more with QT_SCALE_FACTOR=1.5 (views_showcase_1.5.png).

#include "LustrelKit/bButtons.h"
#include "LustrelKit/bForm.h"
#include "LustrelKit/bLabel.h"
#include "LustrelKit/bListView.h"
#include "LustrelKit/bStatusBar.h"
#include "LustrelKit/bToolbar.h"
#include "LustrelKit/bToolbarEx.h"
#include "LustrelKit/bTreeView.h"

#include "qlnplatform/ImgList.h"

#include "kit_test_util.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QListView>
#include <QScreen>
#include <QEnterEvent>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// The owner and the parent are separate arguments: the test passes the form as owner throughout,
// while the parent may be a bar inside the form, and x and y are then relative to that bar. The
// bounds are set after the parent, so a control whose default alignment lets the parent place it
// needs its bounds again after SetAlign(alNone).
template <typename T>
T *put(TComponent *owner, TWinControl *parent, int x, int y, int w, int h)
{
    auto *c = new T(owner);
    c->SetParent(parent);
    c->SetBounds(x, y, w, h);
    return c;
}

TLabel *heading(TComponent *owner, TWinControl *parent, int x, int y, const QString &text)
{
    auto *l = new TLabel(owner);
    l->SetParent(parent);
    l->SetBounds(x, y, 200, 14);
    l->SetCaption(text);
    l->Font()->SetStyle(fsBold);
    return l;
}

// The scale goes into the file name, so a run at another scale does not overwrite the picture of
// the plain run: 1.0 gives views_showcase.png, 1.5 gives views_showcase_1.5.png. qFuzzyCompare is
// used because the ratio is a floating-point number.
QString outputName()
{
    const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    if (qFuzzyCompare(scale, 1.0))
        return QStringLiteral(QLN_BINARY_DIR "/views_showcase.png");
    return QStringLiteral(QLN_BINARY_DIR "/views_showcase_%1.png").arg(scale);
}

} // namespace

// The controls are built and filled first, then the form is shown, then mouse, focus and key
// events put some of them into passing states, and only then is the picture taken. The
// expectations after the grab check that these states were in force; the look itself is not
// compared with anything.
TEST(ViewsShowcase, RendersEveryViewInItsStates)
{
    auto *form = new TLustrelForm(nullptr);
    form->SetCaption(QStringLiteral("Quillon views"));
    form->SetBounds(0, 0, 780, 800);
    form->Font()->SetName(QStringLiteral("MS Sans Serif"));
    form->Font()->SetHeight(-11);

    // The shell's screens tree: no border, hot tracking, row select, owner-drawn
    // application nodes with their own plus/minus mark.
    heading(form, form, 16, 12, QStringLiteral("Screens tree (owner drawn)"));
    auto *screens = put<TLustrelTreeView>(form, form, 16, 32, 230, 230);
    screens->SetBorderStyle(bsNone);
    screens->SetHotTrack(true);
    screens->SetRowSelect(true);
    screens->SetReadOnly(true);
    screens->SetShowLines(false);
    screens->SetIndent(15);
    // No picture is added to this list, so it brings the tree only its size, 0 wide and 18 high.
    auto *rowImages = new TImageList(form);
    rowImages->SetWidth(0);
    rowImages->SetHeight(18);
    screens->SetImages(rowImages);
    const QStringList apps = {QStringLiteral("Accounting"), QStringLiteral("Склад и логистика"),
                              QStringLiteral("Human resources")};
    // Nodes are added parent first, and Item() counts through the levels in that order: 0 is
    // "Accounting", 1 to 3 are its screens, 4 is the second application. The last application
    // stays collapsed, so the handler below draws both of its marks, minus for the first two and
    // plus for the third.
    for (int a = 0; a < apps.size(); ++a) {
        TTreeNode *app = screens->Items()->Add(nullptr, apps[a]);
        for (int s = 0; s < 3; ++s)
            screens->Items()->AddChild(app, QStringLiteral("%1 screen %2").arg(apps[a].left(5)).arg(s + 1));
        if (a != 2)
            app->Expand(true);
    }
    screens->OnAdvancedCustomDrawItem = [](TCustomTreeView *Sender, TTreeNode *Node, TCustomDrawState,
                                           TCustomDrawStage Stage, bool &, bool &DefaultDraw) {
        // Screen rows and later paint stages leave with DefaultDraw untouched, so the tree goes on
        // drawing them itself. Only the application rows, at level 0, are taken over, and only
        // before painting.
        if (Node->Level() != 0 || Stage != cdPrePaint)
            return;
        DefaultDraw = false;
        TCanvas *c = Sender->Canvas();
        const TRect t = Node->DisplayRect(true);
        c->Font()->SetStyle(c->Font()->Style() | fsBold);
        // A clear brush keeps TextOut from filling behind the letters, so the row background stays
        // visible. The text is centred in its rectangle: with a height of 18 and a text height of
        // 14 it starts 2 below the top.
        c->Brush()->SetStyle(bsClear);
        c->TextOut(t.Left, t.Top + (t.Height() - c->TextHeight(Node->Text())) / 2, Node->Text());
        const TRect full = Node->DisplayRect(false);
        // stand-in for the shell's bTreePlus / bTreeMinus bitmaps
        const TRect box(full.Left + 3, full.Top + 3, full.Left + 12, full.Top + 12);
        // FrameRect draws with the brush, which must be solid again after the clear one used for
        // the text. The box is 9 by 9, so offset 4 is its middle row and column; the strokes start
        // 2 inside the edge, and the vertical one, drawn only for a collapsed node, turns the
        // minus into a plus.
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(TColor(0x9C9C9C));
        c->FrameRect(box);
        c->Pen()->SetColor(clBlack);
        c->MoveTo(box.Left + 2, box.Top + 4);
        c->LineTo(box.Right - 2, box.Top + 4);
        if (!Node->Expanded()) {
            c->MoveTo(box.Left + 4, box.Top + 2);
            c->LineTo(box.Left + 4, box.Bottom - 2);
        }
    };
    // Item 2 is "Accou screen 2", as the screen texts use the first five letters of the
    // application. The mouse later hovers over item 3, so the selected and the hot row are
    // different ones, and the end of the test checks that hovering did not move the selection.
    screens->SetSelected(screens->Items()->Item(2));

    // The plain tree: single border (thin sunken outline), lines and buttons, a scroll bar.
    heading(form, form, 270, 12, QStringLiteral("Tree view, single border"));
    auto *plain = put<TLustrelTreeView>(form, form, 270, 32, 230, 230);
    TTreeNode *root = plain->Items()->Add(nullptr, QStringLiteral("Workspace"));
    for (int i = 0; i < 4; ++i) {
        TTreeNode *n = plain->Items()->AddChild(root, QStringLiteral("Folder %1").arg(i + 1));
        for (int j = 0; j < 3; ++j)
            plain->Items()->AddChild(n, QStringLiteral("Item %1.%2 with a rather long label to scroll").arg(i + 1).arg(j + 1));
    }
    // Everything is expanded first and then one folder is closed; the other way round FullExpand
    // would open it again. Item 1 is "Folder 1" and item 3 is "Item 1.2", counted through the
    // levels from the root at 0. The selection must show without focus, because the keyboard ends
    // up on the tool-bar panel before the picture is taken.
    plain->FullExpand();
    plain->Items()->Item(1)->Collapse(false);
    plain->SetHideSelection(false);
    plain->SetSelected(plain->Items()->Item(3));

    heading(form, form, 524, 12, QStringLiteral("Tree view, disabled, right to left"));
    auto *disabled = put<TLustrelTreeView>(form, form, 524, 32, 230, 105);
    TTreeNode *d = disabled->Items()->Add(nullptr, QStringLiteral("Disabled root"));
    disabled->Items()->AddChild(d, QStringLiteral("Child"));
    d->Expand(false);
    disabled->SetEnabled(false);
    auto *rtl = put<TLustrelTreeView>(form, form, 524, 147, 230, 115);
    rtl->setLayoutDirection(Qt::RightToLeft);
    TTreeNode *r = rtl->Items()->Add(nullptr, QStringLiteral("שורש"));
    rtl->Items()->AddChild(r, QStringLiteral("ילד ראשון"));
    rtl->Items()->AddChild(r, QStringLiteral("ילד שני"));
    r->Expand(false);

    // Status bars: three panels; a simple panel; the real one at the bottom of the window.
    heading(form, form, 16, 280, QStringLiteral("Status bars"));
    auto *panelBar = put<TLustrelStatusBar>(form, form, 16, 300, 500, 19);
    // The bounds are repeated after alNone, because until then the bar has its default alignment
    // and the form may have moved it. The bar at the bottom of the window keeps that alignment, so
    // the bounds it is created with are only a start.
    panelBar->SetAlign(alNone);
    panelBar->SetBounds(16, 300, 500, 19);
    panelBar->Panels()->Add()->SetText(QStringLiteral("Ready"));
    panelBar->Panels()->Items(0)->SetWidth(250);
    panelBar->Panels()->Add()->SetText(QStringLiteral("Database: demo"));
    panelBar->Panels()->Items(1)->SetWidth(130);
    panelBar->Panels()->Add()->SetText(QStringLiteral("User: Иванов Иван Иванович, Department of Very Long Names"));
    auto *simpleBar = put<TLustrelStatusBar>(form, form, 16, 330, 500, 19);
    simpleBar->SetAlign(alNone);
    simpleBar->SetBounds(16, 330, 500, 19);
    simpleBar->SetSimplePanel(true);
    simpleBar->SetSimpleText(QStringLiteral("A very long simple text that does not fit into the bar and so ends with an ellipsis at the right edge of the bar, Очень длинный текст"));
    // The report window's tool-bar panel: Print, Page setup, Save as, a divider and a spacer;
    // the keyboard on Save as, the mouse over Page setup, a disabled button.
    heading(form, form, 16, 362, QStringLiteral("Tool-bar panels"));
    auto *icons = new TImageList(form);
    for (QColor col : {QColor(40, 90, 170), QColor(60, 140, 60), QColor(170, 80, 40)}) {
        QImage img(16, 16, QImage::Format_ARGB32);
        // A new QImage has undefined pixels, so it is cleared before drawing. The loops cover 2 to
        // 13 in both directions, a 12 by 12 square with a darker one-pixel edge and a transparent
        // margin of 2 around it. The list is shared by the tool bars and the report, and its
        // images also fill the tiles' large list.
        img.fill(Qt::transparent);
        for (int y = 2; y < 14; ++y)
            for (int x = 2; x < 14; ++x)
                img.setPixelColor(x, y, (x == 2 || y == 2 || x == 13 || y == 13) ? col.darker() : col);
        icons->Add(img);
    }
    auto *panel = put<TLustrelToolbarEx>(form, form, 16, 382, 500, 34);
    panel->SetAlign(alNone);
    panel->SetBounds(16, 382, 500, 34);
    // Alignment is held while the buttons are added, so the panel does not arrange a half-filled
    // row. The x values give the order: "Save as..." at 240, the divider at 340, the spacer at
    // 350, "Disabled" at 360. The images are set before the release too, so they are known when
    // the panel lays out the auto-sized buttons.
    panel->DisableAlign();
    const QStringList captions = {QStringLiteral("Print"), QStringLiteral("Page setup..."),
                                  QStringLiteral("Save as..."), QStringLiteral("Disabled")};
    std::vector<TLustrelToolButton *> tools;
    for (int i = 0; i < captions.size(); ++i) {
        auto *b = put<TLustrelToolButton>(form, panel, i * 120, 0, 60, 24);
        b->SetCaption(captions[i]);
        b->SetImageIndex(i % 3);
        b->SetAutoSize(true);
        tools.push_back(b);
        if (i == 2) {
            auto *d = put<TLustrelToolbarExDivider>(form, panel, i * 120 + 100, 0, 8, 24);
            (void)d;
            auto *sp = put<TLustrelToolbarExDivider>(form, panel, i * 120 + 110, 0, 8, 24);
            sp->SetSpacer(true);
        }
    }
    tools[3]->SetEnabled(false);
    panel->SetImages(icons);
    panel->EnableAlign();
    auto *vertical = put<TLustrelToolbarEx>(form, form, 540, 290, 40, 200);
    vertical->SetAlign(alNone);
    vertical->SetBounds(540, 290, 40, 200);
    vertical->SetButtonAutoSize(true);
    for (int i = 0; i < 3; ++i) {
        auto *b = put<TLustrelToolButton>(form, vertical, 0, i * 40, 30, 30);
        b->SetImageIndex(i);
    }
    vertical->SetImages(icons);

    // List views: a report with the gradient header (one section held down, the empty
    // section at the far right) and the tile view with two sub-item lines.
    heading(form, form, 16, 430, QStringLiteral("List view, report"));
    auto *report = put<TLustrelListView>(form, form, 16, 450, 360, 170);
    report->SetViewStyle(vsReport);
    report->SetRowSelect(true);
    report->SetHideSelection(false);
    report->SetSmallImages(icons);
    const char *caps[] = {"Name", "Size", "Owner"};
    // The header press further down depends on these widths: section 1 covers 140 up to 200, and
    // the press is at x 170. Together they take 300 of the 360 pixels, which leaves room for the
    // empty section at the right.
    const int widths[] = {140, 60, 100};
    for (int i = 0; i < 3; ++i) {
        TListColumn *c = report->Columns()->Add();
        c->SetCaption(QString::fromLatin1(caps[i]));
        c->SetWidth(widths[i]);
    }
    report->Columns()->Items(1)->SetAlignment(taRightJustify);
    const QStringList names = {QStringLiteral("Annual report.pdf"), QStringLiteral("Отчёт за квартал.xlsx"),
                               QStringLiteral("A file with a very long name that does not fit.txt"),
                               QStringLiteral("Budget.ods"), QStringLiteral("Notes.txt")};
    report->Items()->BeginUpdate();
    for (int i = 0; i < names.size(); ++i) {
        TListItem *it = report->Items()->Add();
        it->SetCaption(names[i]);
        it->SetImageIndex(i % 3);
        // The sub-items fill the columns after the caption in the order they are added, so the
        // size must come before the owner. The sizes run 137, 274, 411 and so on, with differing
        // digits that show the right alignment.
        it->SubItems()->Add(QStringLiteral("%1 KB").arg((i + 1) * 137));
        it->SubItems()->Add(i % 2 ? QStringLiteral("Иванов") : QStringLiteral("demo"));
    }
    report->Items()->EndUpdate();
    report->SetItemIndex(1);

    heading(form, form, 390, 430, QStringLiteral("List view, tiles"));
    auto *tiles = put<TLustrelListView>(form, form, 390, 450, 370, 170);
    for (int i = 0; i < 3; ++i)
        tiles->Columns()->Add()->SetCaption(QString::fromLatin1(caps[i]));
    auto *large = new TImageList(form);
    large->SetWidth(32);
    large->SetHeight(32);
    for (int i = 0; i < icons->Count(); ++i)
        large->Add(icons->Image(i));
    tiles->SetLargeImages(large);
    for (int i = 0; i < 5; ++i) {
        TListItem *it = tiles->Items()->Add();
        it->SetCaption(names[i]);
        it->SetImageIndex(i % 3);
        it->SubItems()->Add(QStringLiteral("%1 KB").arg((i + 1) * 137));
        it->SubItems()->Add(i % 2 ? QStringLiteral("Иванов") : QStringLiteral("demo"));
    }
    // The tile columns are numbers into Columns(): 1 is "Size" and 2 is "Owner", while the caption
    // of the item is column 0. Two tile lines match the two entries.
    TLustrelTileColumns tileCols;
    tileCols.Add()->SetColumn(1);
    tileCols.Add()->SetColumn(2);
    tiles->SetTileColumns(tileCols);
    tiles->SetTileLines(2);
    tiles->SetViewStyle(vsTile);
    tiles->SetHideSelection(false);
    tiles->SetItemIndex(2);

    // The system tool bar, flat: a hot button, a pressed one, a checked one, captions beside.
    heading(form, form, 16, 640, QStringLiteral("Tool bar (flat, custom hot and pressed)"));
    auto *toolbar = put<TLustrelToolbar>(form, form, 16, 660, 500, 26);
    toolbar->SetAlign(alNone);
    toolbar->SetBounds(16, 660, 500, 26);
    toolbar->SetShowCaptions(true);
    toolbar->SetList(true);
    toolbar->SetImages(icons);
    toolbar->DisableAlign();
    const QStringList tbCaptions = {QStringLiteral("Open"), QStringLiteral("Hot"), QStringLiteral("Pressed"),
                                    QString(), QStringLiteral("Checked"), QStringLiteral("Menu")};
    std::vector<TToolButton *> tbButtons;
    for (int i = 0; i < tbCaptions.size(); ++i) {
        auto *b = put<TToolButton>(form, toolbar, i * 90, 0, 23, 22);
        // The divider has an empty entry in tbCaptions and still goes into tbButtons, so the
        // indexes of both lists agree: 1 is "Hot", 2 is "Pressed" and 4 is "Checked". The events
        // below pick their buttons by these numbers.
        if (i == 3) {
            b->SetStyle(tbsDivider);
        } else {
            b->SetCaption(tbCaptions[i]);
            b->SetImageIndex(i % 3);
        }
        // This button is down by its own state, without the mouse, whereas "Pressed" is held by a
        // mouse press that lasts until after the picture.
        if (i == 4) {
            b->SetStyle(tbsCheck);
            b->SetDown(true);
        }
        if (i == 5)
            b->SetStyle(tbsDropDown);
        tbButtons.push_back(b);
    }
    toolbar->EnableAlign();
    toolbar->SetLockResize(false);

    auto *bottom = put<TLustrelStatusBar>(form, form, 0, 0, 100, 19);
    bottom->Panels()->Add()->SetText(QStringLiteral("Loading..."));
    bottom->Panels()->Items(0)->SetWidth(400);
    bottom->Panels()->Add()->SetText(QStringLiteral("Готово"));

    form->Show();
    ASSERT_TRUE(kittest::waitFor([&] { return form->isVisible(); }));
    form->activateWindow();
    // The results of these one-second waits are ignored: a platform that refuses to activate the
    // window costs some time but does not fail the test here. Only visibility is required.
    kittest::waitFor([&] { return form->isActiveWindow(); }, 1000);
    plain->SetFocus();
    kittest::waitFor([&] { return plain->Focused(); }, 1000);
    // the mouse over a screen row of the owner-drawn tree
    const TRect hotRow = screens->Items()->Item(3)->DisplayRect(false);
    // The row rectangle is read after the form is shown, when the tree has its final layout. The
    // move goes to the viewport, because that is the widget in which a Qt scroll area receives the
    // mouse over its content.
    QTest::mouseMove(screens->View()->viewport(), QPoint(60, hotRow.Top + 5));
    QCoreApplication::processEvents();
    QTest::mouseMove(tools[0], QPoint(10, 10));
    // the toolbar's hot and pressed buttons, the report header's pressed section
    {
        // The enter event is sent straight to the button, so it becomes hot without moving the
        // mouse there. sendEvent delivers before it returns, so an event on the stack is enough.
        QEnterEvent e(QPointF(3, 3), QPointF(3, 3), tbButtons[1]->mapToGlobal(QPointF(3, 3)));
        QCoreApplication::sendEvent(tbButtons[1], &e);
    }
    // Neither press is released until the picture has been taken, since a release would end the
    // pressed look. At x 170 the second press hits section 1 of the header, which PressedSection()
    // confirms below.
    QTest::mousePress(tbButtons[2], Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mousePress(report->Header()->viewport(), Qt::LeftButton, {}, QPoint(170, 5));
    panel->SetFocus();
    kittest::waitFor([&] { return panel->hasFocus(); }, 1000);
    // End goes to the last button that can be used: tools[3] is disabled, so the keyboard lands on
    // tools[2], "Save as...". The panel takes the focus after the mouse presses, so that they
    // cannot draw it away again.
    QTest::keyClick(panel, Qt::Key_End);
    QCoreApplication::processEvents();

    // grab() renders the form with its children into a pixmap at the device pixel ratio, so at 1.5
    // the picture has one and a half times as many pixels in both directions.
    const QImage shot = form->grab().toImage();
    const QString path = outputName();
    ASSERT_TRUE(shot.save(path)) << path.toStdString();
    EXPECT_EQ(screens->Selected(), screens->Items()->Item(2));
    EXPECT_EQ(panel->KeyboardButton(), tools[2]);
    EXPECT_EQ(report->PressedSection(), 1);
    EXPECT_TRUE(tbButtons[2]->Pressed());
    // The held presses are ended before the form is deleted. The tool button gets its release at
    // -50, -50, outside its area, so it does not count as a click.
    QTest::mouseRelease(report->Header()->viewport(), Qt::LeftButton, {}, QPoint(170, 5));
    QTest::mouseRelease(tbButtons[2], Qt::LeftButton, {}, QPoint(-50, -50));
    // The form was created without an owner, so it is deleted here; the controls and image lists
    // were given the form as their owner and go with it.
    delete form;
}
