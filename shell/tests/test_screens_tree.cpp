// The screens tree and its tray-menu mirror: what a screens list builds, what a bad one
// leaves, how clicks, keys and menu items open screens, and the owner-drawn application rows.
#include "main_fixture.h"

#include "LustrelKit/bTreeView.h"

#include "qlnplatform/Wire.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace shelltest;

namespace {

// Shared sample list. EMPTY has no screens and must vanish, so Web Office directly follows Demo
// Application in both the tree and the menu. The "&" in the second screen's name shows where the
// menu text departs from the tree text.
const QList<ListedApp> kDemo = {
    {"Demo Application", "DEMO", {{"1", "Customers"}, {"2", "Orders & Invoices"}, {"3", "Reports"}}},
    {"Nothing here", "EMPTY", {}},
    {"Web Office", "WEB", {{"10", "Calendar"}, {"11", "Profile"}}},
};

QStringList treeTexts(TffMain *m)
{
    // Walks the nodes in tree order and puts one dash per level before each text, so an
    // application reads "Web Office" and its screen "-Calendar". A wrong parent therefore shows up
    // as a wrong prefix.
    QStringList texts;
    for (TTreeNode *n = m->ScreensTree->Items()->GetFirstNode(); n; n = n->GetNext())
        texts << QString(n->Level(), QLatin1Char('-')) + n->Text();
    return texts;
}

// The tray menu as captions; a submenu's items follow it indented.
QStringList trayTexts(TffMain *m)
{
    // Goes one submenu deep, which is as far as the expected lists reach. Separators become "---"
    // so that their position is compared too.
    QStringList texts;
    for (QAction *a : m->PopupMenu1->actions()) {
        texts << (a->isSeparator() ? QStringLiteral("---") : a->text());
        if (a->menu())
            for (QAction *s : a->menu()->actions())
                texts << QStringLiteral("  ") + s->text();
    }
    return texts;
}

TTreeNode *nodeWithText(TffMain *m, const QString &text)
{
    // Returns the first match in tree order, so a text looked up here has to be unique at that
    // moment. Callers mostly use the result without a null check.
    for (TTreeNode *n = m->ScreensTree->Items()->GetFirstNode(); n; n = n->GetNext())
        if (n->Text() == text)
            return n;
    return nullptr;
}

QWidget *viewport(TffMain *m)
{
    // Mouse events must be sent to the viewport, because a Qt scroll area receives them there and
    // node rectangles are measured in its coordinates.
    return m->ScreensTree->View()->viewport();
}

} // namespace

TEST(ScreensTree, ListBuildsTreeAndTrayMenuAndAReloadLeavesSixPlusOneItemPerApplication)
{
    MainWindowFixture<> f;
    // The second round repeats the clear and fill on the same window. Entries that survived
    // ClearScreens would appear twice in the exact lists below.
    for (int round = 0; round < 2; ++round) {
        f.main->ClearScreens();
        f.main->FillScreens(screensReply(kDemo));
        // The application without screens leaves no trace; "&" stays in the tree and becomes
        // "and" in the menu.
        EXPECT_EQ(treeTexts(f.main),
                  QStringList({"Demo Application", "-Customers", "-Orders & Invoices", "-Reports",
                               "Web Office", "-Calendar", "-Profile"}));
        EXPECT_EQ(trayTexts(f.main),
                  QStringList({"Open", "---", "Demo Application", "  Customers", "  Orders and Invoices",
                               "  Reports", "Web Office", "  Calendar", "  Profile", "---", "Help",
                               "Settings", "  Always on top", "  Show logo", "Exit"}));
        // Six top-level entries are fixed: Open, two separators, Help, Settings and Exit. The two
        // Settings options sit in a submenu and do not count, and the two applications that have
        // screens make eight.
        EXPECT_EQ(f.main->PopupMenu1->actions().size(), 6 + 2);
    }
    for (TTreeNode *n = f.main->ScreensTree->Items()->GetFirstNode(); n; n = n->GetNext())
        EXPECT_TRUE(n->Level() > 0 || n->Expanded()) << qPrintable(n->Text());
    // A screen node's Data points to its ScreenItem, which carries the ids needed to open it. Its
    // Name keeps the "&" that the menu caption replaces.
    auto *orders = static_cast<ScreenItem *>(nodeWithText(f.main, "Orders & Invoices")->Data());
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(orders->AppId, "DEMO");
    EXPECT_EQ(orders->ScrId, "2");
    EXPECT_EQ(orders->Name, "Orders & Invoices");
    EXPECT_TRUE(f.boxes.requests.isEmpty());

    // Emptied, the menu keeps exactly its fixed items.
    f.main->ClearScreens();
    EXPECT_EQ(f.main->ScreensTree->Items()->Count(), 0);
    // The two separators now touch, which marks the place where application submenus are inserted.
    EXPECT_EQ(trayTexts(f.main), QStringList({"Open", "---", "---", "Help", "Settings", "  Always on top", "  Show logo", "Exit"}));
}

TEST(ScreensTree, BadListsShowWhatIsValidAndSayItOnce)
{
    // Names and ids are encoded one by one inside the XML, and wrap then encodes the whole
    // document again. A case can therefore break either layer on its own.
    auto b64 = [](const QString &s) { return Base64Encode(s); };
    auto wrap = [](const QString &xml) { return QString::fromLatin1(EncodeBase64(xml.toUtf8())); };
    const QString goodApp = QStringLiteral("<a NAME=\"%1\" ID=\"%2\"><s ID=\"%3\" NAME=\"%4\"/></a>")
                                .arg(b64("Good"), b64("GOOD"), b64("1"), b64("One"));
    struct Case
    {
        const char *what;
        QString reply;
        QStringList tree;
        const char *says; // in the one message; nullptr: no message
    };
    // Each reply fails at a different stage: decoding, parsing, attributes, then single values. In
    // the last case screen 1 has an empty name and screen 2 an undecodable one, which gives the "2
    // entries" of the message, while screen 3 is kept and the loose text and XML comment are not
    // counted.
    const QList<Case> cases = {
        {"an empty answer", QString(), {}, nullptr},
        {"not Base64", QStringLiteral("<?xml?>***"), {}, "not Base64"},
        {"not XML", wrap("<applications><a NAME="), {}, "not an XML document"},
        {"elements without the attributes",
         wrap("<r>" + goodApp + "<unknown/><a NAME=\"" + b64("No id") + "\"><s ID=\"" + b64("1") +
              "\" NAME=\"" + b64("x") + "\"/></a></r>"),
         {"Good", "-One"}, "left out"},
        {"empty and broken names",
         wrap("<r>" + goodApp + "<a NAME=\"" + b64("Mixed") + "\" ID=\"" + b64("MIX") + "\"><s ID=\"" +
              b64("1") + "\" NAME=\"\"/><s ID=\"" + b64("2") + "\" NAME=\"%%%\"/><s ID=\"" + b64("3") +
              "\" NAME=\"" + b64("Kept") + "\"/>text<!-- note --></a></r>"),
         {"Good", "-One", "Mixed", "-Kept"}, "2 entries"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new window per case starts with no recorded messages, so the check for exactly one
        // message below covers this reply alone.
        MainWindowFixture<> f;
        EXPECT_NO_THROW(f.main->FillScreens(c.reply));
        EXPECT_EQ(treeTexts(f.main), c.tree);
        // Lines without a leading dash are applications, and each must also have its submenu. For
        // the last case Good and Mixed give 2, so 8 menu entries are expected.
        const int apps = int(std::count_if(c.tree.begin(), c.tree.end(), [](const QString &t) { return !t.startsWith('-'); }));
        EXPECT_EQ(f.main->PopupMenu1->actions().size(), 6 + apps);
        if (c.says) {
            ASSERT_EQ(f.boxes.requests.size(), 1);
            EXPECT_TRUE(f.boxes.requests[0].message.contains(QString::fromLatin1(c.says)))
                << qPrintable(f.boxes.requests[0].message);
        } else {
            EXPECT_TRUE(f.boxes.requests.isEmpty());
        }
        // The busy state must be cleared on the failure paths as well as after a good list.
        EXPECT_FALSE(f.main->TreeBusy());
    }
}

TEST(ScreensTree, TenThousandScreensAllArrive)
{
    QList<ListedApp> apps;
    for (int a = 0; a < 100; ++a) {
        ListedApp app{QStringLiteral("Application %1").arg(a), QStringLiteral("A%1").arg(a), {}};
        for (int s = 0; s < 100; ++s)
            app.screens << qMakePair(QString::number(s), QStringLiteral("Screen %1.%2").arg(a).arg(s));
        apps << app;
    }
    MainWindowFixture<> f;
    f.main->FillScreens(screensReply(apps));
    // Each of the 100 applications adds its own node and 100 screen nodes, 10100 in total.
    EXPECT_EQ(f.main->ScreensTree->Items()->Count(), 100 * 101);
    EXPECT_EQ(f.main->PopupMenu1->actions().size(), 6 + 100);
    // Open and the first separator take positions 0 and 1, so application a sits at 2 + a and
    // position 101 is Application 99.
    EXPECT_EQ(f.main->PopupMenu1->actions().at(101)->menu()->actions().size(), 100);
    EXPECT_EQ(f.main->PopupMenu1->actions().at(101)->menu()->actions().at(99)->text(), "Screen 99.99");
    EXPECT_TRUE(f.boxes.requests.isEmpty());
}

TEST(ScreensTree, ClicksKeysAndMenuItemsOpenScreensAndTheExpandMarkDoesNot)
{
    MainWindowFixture<RecordingMain> f;
    f.main->FillScreens(screensReply(kDemo));
    QWidget *vp = viewport(f.main);
    TTreeNode *demo = nodeWithText(f.main, "Demo Application");
    TTreeNode *orders = nodeWithText(f.main, "Orders & Invoices");

    // A click on a screen opens it with its name as the caption.
    TRect r = orders->DisplayRect(true);
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(r.Left + 5, r.Top + 5));
    // RecordingMain notes each opening as application id, screen id and caption joined by "|", so
    // one comparison covers all three.
    EXPECT_EQ(f.main->opened, QStringList({"DEMO|2|Orders & Invoices"}));
    EXPECT_TRUE(orders->Selected());
    // With Shift held nothing opens; a right click neither.
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, QPoint(r.Left + 5, r.Top + 5));
    QTest::mouseClick(vp, Qt::RightButton, {}, QPoint(r.Left + 5, r.Top + 5));
    EXPECT_EQ(f.main->opened.size(), 1);

    // The application's mark collapses it and opens nothing.
    const TRect full = demo->DisplayRect(false);
    // The expand mark starts 3 pixels inside the full row rectangle and its centre is 5 further,
    // so an offset of 8 hits the middle of the mark.
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(full.Left + 8, full.Top + 8));
    EXPECT_FALSE(demo->Expanded());
    EXPECT_FALSE(f.main->TreeBusy());
    EXPECT_EQ(f.main->opened.size(), 1);
    // The next click does.
    TTreeNode *calendar = nodeWithText(f.main, "Calendar");
    // The rectangle is read after the collapse, because the rows below Demo Application have moved
    // up and earlier coordinates would hit another row.
    r = calendar->DisplayRect(true);
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(r.Left + 5, r.Top + 5));
    EXPECT_EQ(f.main->opened.last(), "WEB|10|Calendar");

    // Enter on the selected screen; on an application node nothing.
    f.main->ScreensTree->SetSelected(nodeWithText(f.main, "Profile"));
    f.main->ScreensTree->View()->setFocus();
    QTest::keyClick(f.main->ScreensTree->View(), Qt::Key_Return);
    EXPECT_EQ(f.main->opened.last(), "WEB|11|Profile");
    f.main->ScreensTree->SetSelected(demo);
    QTest::keyClick(f.main->ScreensTree->View(), Qt::Key_Return);
    // The three openings are the click on Orders, the click on Calendar and Enter on Profile, so
    // Enter on the application added none.
    EXPECT_EQ(f.main->opened.size(), 3);

    // The tray menu's screen items open their screen under its own name.
    QAction *web = f.main->PopupMenu1->actions().at(3);
    ASSERT_NE(web->menu(), nullptr);
    web->menu()->actions().at(0)->trigger();
    EXPECT_EQ(f.main->opened.last(), "WEB|10|Calendar");
    // Position 2 is the first application, after Open and the separator, and item 1 of its submenu
    // is the second screen.
    QAction *ordersItem = f.main->PopupMenu1->actions().at(2)->menu()->actions().at(1);
    EXPECT_EQ(ordersItem->text(), "Orders and Invoices");
    // The caption has to come from the screen's stored name and not from the menu text, which
    // reads "and" in place of "&".
    ordersItem->trigger();
    EXPECT_EQ(f.main->opened.last(), "DEMO|2|Orders & Invoices");
}

TEST(ScreensTree, ReleaseAfterAnExpandOrCollapseOpensNothingEvenWhenAScreenMovedUnderTheMouse)
{
    // The last application at the bottom of a scrolled tree: collapsing it scrolls the rows
    // above into its place, so a screen lies under the mouse when the button comes up.
    QList<ListedApp> apps;
    for (int a = 0; a < 4; ++a) {
        ListedApp app{QStringLiteral("App %1").arg(a), QStringLiteral("A%1").arg(a), {}};
        for (int s = 0; s < 12; ++s)
            app.screens << qMakePair(QString::number(s), QStringLiteral("Screen %1.%2").arg(a).arg(s));
        apps << app;
    }
    // With a single screen below it, App 3 is the second row from the end. Collapsing it removes
    // one row, the view scrolls back by one, and the last screen of App 2 slides to where App 3
    // was.
    apps.last().screens = {{"0", "Last one"}};
    MainWindowFixture<RecordingMain> f;
    f.main->FillScreens(screensReply(apps));
    QTreeWidget *view = f.main->ScreensTree->View();
    view->scrollToBottom();
    // Pending layout and scrolling must be finished before the rectangle is read, or the press
    // would be aimed at an outdated position.
    QCoreApplication::processEvents();
    TTreeNode *last = nodeWithText(f.main, "App 3");
    const TRect full = last->DisplayRect(false);
    ASSERT_FALSE(full.IsEmpty());
    const QPoint mark(full.Left + 8, full.Top + 8);
    // Press and release are sent separately so that the state between them can be checked. The
    // collapse already happens on the press.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, mark);
    EXPECT_FALSE(last->Expanded());
    // The busy state has to last from the press to the release, as it covers the moment when
    // another row lies under the mouse.
    EXPECT_TRUE(f.main->TreeBusy());
    // Some node must lie at the mark's old position, otherwise the release would hit empty space
    // and the test would prove nothing.
    TTreeNode *under = f.main->ScreensTree->GetNodeAt(mark.x(), mark.y());
    ASSERT_NE(under, nullptr);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, mark);
    EXPECT_TRUE(f.main->opened.isEmpty()) << qPrintable(f.main->opened.join(','));
    EXPECT_FALSE(f.main->TreeBusy());
}

TEST(ScreensTree, HandCursorOverScreensOnly)
{
    MainWindowFixture<> f;
    f.main->FillScreens(screensReply(kDemo));
    QWidget *vp = viewport(f.main);
    const TRect app = nodeWithText(f.main, "Web Office")->DisplayRect(true);
    const TRect screen = nodeWithText(f.main, "Calendar")->DisplayRect(true);
    // The screen comes first so that the second move has to change the cursor back. In the other
    // order a hand cursor that stays on would go unnoticed.
    QTest::mouseMove(vp, QPoint(screen.Left + 4, screen.Top + 4));
    EXPECT_EQ(f.main->ScreensTree->Cursor(), crHandPoint);
    QTest::mouseMove(vp, QPoint(app.Left + 4, app.Top + 4));
    EXPECT_EQ(f.main->ScreensTree->Cursor(), crDefault);
}

TEST(ScreensTree, ApplicationRowsAreBoldWithTheirPlusOrMinusPicture)
{
    MainWindowFixture<> f;
    f.main->FillScreens(screensReply(kDemo));
    TTreeNode *demo = nodeWithText(f.main, "Demo Application");
    TTreeNode *customers = nodeWithText(f.main, "Customers");
    auto shot = [&] {
        // Events are processed first so that a pending collapse or text change is painted. RGB32
        // pixels read back as fully opaque, which lets them be compared directly with qRgb values.
        QCoreApplication::processEvents();
        return viewport(f.main)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    // The mark sits 3 pixels in and down; its sign is dark blue, the vertical bar only in plus.
    auto signAt = [](const QImage &img, int x, int y) { return img.pixel(x, y) == qRgb(0, 62, 128); };
    QImage img = shot();
    TRect full = demo->DisplayRect(false);
    // The centre of the mark belongs to both signs. The pixel two rows above it lies on the
    // vertical bar alone, so it tells plus from minus.
    EXPECT_TRUE(signAt(img, full.Left + 3 + 5, full.Top + 3 + 5));
    EXPECT_FALSE(signAt(img, full.Left + 3 + 5, full.Top + 3 + 3));
    demo->Collapse(false);
    img = shot();
    full = demo->DisplayRect(false);
    EXPECT_TRUE(signAt(img, full.Left + 3 + 5, full.Top + 3 + 3));

    // Bold: the application's name darkens more pixels than the same text drawn plain.
    auto inked = [&](const QImage &i, const TRect &r) {
        // Counts pixels darker than mid-grey. The range runs 30 pixels past the text rectangle so
        // that wider lettering is still counted, and stops at the image's right edge.
        int n = 0;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < std::min(r.Right + 30, i.width()); ++x)
                n += qGray(i.pixel(x, y)) < 128;
        return n;
    };
    demo->Expand(false);
    // Both rows now hold the same text, so a difference in ink comes from how they are drawn. The
    // node must be expanded first for this row to be visible.
    customers->SetText(demo->Text());
    img = shot();
    // Bold must exceed plain by more than a fifth: with 100 dark pixels in the plain row, the
    // application row needs at least 121.
    EXPECT_GT(inked(img, demo->DisplayRect(true)), inked(img, customers->DisplayRect(true)) * 6 / 5);
}
