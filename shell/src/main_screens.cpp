// The screens tree and its mirror in the tray menu: built from the server's list of the
// user's applications and screens, opening a screen on a click, Enter or a menu choice.

#include "qlnwin/authorize.h"
#include "qlnwin/login_app.h"
#include "qlnwin/main.h"
#include "qlnwin/plugins.h"

#include "qlnlib/qln_app.h"
#include "qlnlib/qlndlg.h"

#include "LustrelKit/bStatusBar.h"
#include "LustrelKit/bTreeView.h"

#include "qlnplatform/ImgList.h"
#include "qlnplatform/Wire.h"
#include "qlnplatform/XMLDoc.h"

#include <QAction>
#include <QElapsedTimer>
#include <QApplication>
#include <QMenu>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>

namespace {

// What was left out of a screens list, reported once when the tree is built.
class Omissions
{
public:
    // Every call is counted, but a reason is kept only while fewer than three are held and only
    // when it is new: five entries failing for one reason give a count of 5 and a single reason.
    void add(const QString &reason)
    {
        ++m_count;
        if (m_reasons.size() < 3 && !m_reasons.contains(reason))
            m_reasons << reason;
    }
    void fatal(const QString &reason) { m_fatal = reason; }
    // FillScreens asks this before it shows a message. A plug-in that failed to load counts here
    // too, although its screens are in the tree.
    bool empty() const { return m_count == 0 && m_fatal.isEmpty() && m_packages.isEmpty(); }
    void package(const QString &error) { m_packages << error; }

    QString message() const
    {
        QStringList parts;
        if (!m_fatal.isEmpty())
            parts << QStringLiteral("The list of your screens from the server could not be read: %1")
                         .arg(m_fatal);
        if (m_count > 0)
            parts << QStringLiteral("%1 entr%2 of the list of your screens from the server could "
                                    "not be read and %3 left out of the tree (%4).")
                         .arg(m_count)
                         .arg(m_count == 1 ? QStringLiteral("y") : QStringLiteral("ies"))
                         .arg(m_count == 1 ? QStringLiteral("is") : QStringLiteral("are"))
                         .arg(m_reasons.join(QStringLiteral("; ")));
        for (const QString &p : m_packages)
            parts << QStringLiteral("A plug-in could not be loaded; its screens are listed, and "
                                    "opening one tells why again: %1")
                         .arg(p);
        // Plug-in errors alone do not bring this advice, since it concerns the list the server
        // sent.
        if (m_count > 0 || !m_fatal.isEmpty())
            parts << QStringLiteral("Ask the server's administrator to check it.");
        return parts.join(QLatin1Char('\n'));
    }

private:
    int m_count = 0;
    QStringList m_reasons;
    QStringList m_packages;
    QString m_fatal;
};

// An attribute's text: Base64 on the wire. False (with the reason) when it is missing, not
// Base64 or empty once decoded.
bool decodedAttribute(const TXMLNode &node, const char *name, QString &value, QString &reason)
{
    const QVariant attr = node.Attributes(QLatin1String(name));
    if (attr.isNull()) {
        reason = QStringLiteral("an element without %1").arg(QLatin1String(name));
        return false;
    }
    // Base64 is ASCII: the text's characters are its bytes; anything else fails the decoding.
    const QString text = attr.toString();
    // The buffer outlives the call, so a long list does not allocate a new one for each attribute.
    static thread_local QByteArray ascii;
    ascii.resize(text.size());
    char *out = ascii.data();
    // Byte 1 is outside the Base64 alphabet, which is why it stands in for a character beyond
    // ASCII.
    for (const QChar c : text)
        *out++ = c.unicode() < 0x80 ? char(c.unicode()) : '\x01';
    bool ok = false;
    const QByteArray bytes = DecodeBase64(ascii, &ok);
    if (!ok) {
        reason = QStringLiteral("a %1 that is not Base64").arg(QLatin1String(name));
        return false;
    }
    value = FromWire(bytes);
    // all_of is true for an empty range, so an empty text and one of blanks are refused alike. The
    // value is already stored by then; callers have to go by the result.
    if (std::all_of(value.cbegin(), value.cend(), [](QChar c) { return c.isSpace(); })) {
        reason = QStringLiteral("an empty %1").arg(QLatin1String(name));
        return false;
    }
    return true;
}

} // namespace

// Creates the tree and hooks up its events. It has to run before FillScreens, which uses
// ScreensTree without testing it.
void TffMain::BuildTree()
{
    ScreensTree = new TLustrelTreeView(this);
    ScreensTree->SetName(QStringLiteral("ScreensTree"));
    ScreensTree->SetBorderStyle(bsNone);
    ScreensTree->SetHotTrack(true);
    // Labels cannot be edited, so a click on a screen's name is free to open the screen.
    ScreensTree->SetReadOnly(true);
    ScreensTree->SetRightClickSelect(true);
    ScreensTree->SetRowSelect(true);
    ScreensTree->SetShowLines(false);
    ScreensTree->SetIndent(15);
    // Width 0: the list only sets the row height; no node shows an image.
    TreeImages = new TCustomImageList(this);
    TreeImages->SetName(QStringLiteral("TreeImages"));
    TreeImages->SetWidth(0);
    TreeImages->SetHeight(18);
    ScreensTree->SetImages(TreeImages);
    ScreensTree->OnKeyDown = [this](TObject *s, quint16 &k, TShiftState sh) { ScreensTreeKeyDown(s, k, sh); };
    ScreensTree->OnMouseMove = [this](TObject *s, TShiftState sh, int x, int y) { ScreensTreeMouseMove(s, sh, x, y); };
    ScreensTree->OnMouseUp = [this](TObject *s, TMouseButton b, TShiftState sh, int x, int y) {
        ScreensTreeMouseUp(s, b, sh, x, y);
    };
    ScreensTree->OnAdvancedCustomDrawItem = [this](TCustomTreeView *s, TTreeNode *n, TCustomDrawState st,
                                                   TCustomDrawStage stage, bool &pi, bool &dd) {
        ScreensTreeAdvancedCustomDrawItem(s, n, st, stage, pi, dd);
    };
    ScreensTree->OnExpanded = [this](TObject *s, TTreeNode *n) { ScreensTreeExpanded(s, n); };
    ScreensTree->OnCollapsed = [this](TObject *s, TTreeNode *n) { ScreensTreeCollapsed(s, n); };
    loadTreeBitmaps();
}

void TffMain::loadTreeBitmaps()
{
    // Resources linked in from a static library are not registered by themselves; in such a build
    // the two pictures could not be found without this.
    Q_INIT_RESOURCE(qlnwin);
    // Each on its own: a missing picture only leaves its mark undrawn.
    auto load = [](const char *name) -> std::unique_ptr<TBitmap> {
        auto bitmap = std::make_unique<TBitmap>();
        try {
            bitmap->LoadFromResourceName(QString::fromLatin1(name));
        } catch (const std::exception &) {
        }
        // Also reached after a failed load: the pointer is never null, and the drawing code tests
        // Empty() instead.
        return bitmap;
    };
    m_treePlus = load("bTreePlus");
    m_treeMinus = load("bTreeMinus");
}

// Fetches and shows the user's screens anew. The old list goes before the server is asked, so a
// request that raises leaves an empty tree and not the entries of an earlier list.
void TffMain::LoadScreens()
{
    StatusBar1->SetSimpleText(QStringLiteral("Loading..."));
    SetStatus(GetLocString(QStringLiteral("105")));
    ClearScreens();
    GetPluginApp(QStringLiteral("AA"));
    const QString reply = GetLoginServerPort(LoginApp->SoapClient())->listScreens(CurrentUser);
    FillScreens(reply);
    SetStatus(GetLocString(QStringLiteral("303")));
    if (TTrayIcon::Available())
        TrayIcon1->SetActive(true);
    StatusBar1->SetSimpleText(GetLocString(QStringLiteral("303")));
}

// Fills the tree and the tray menu from the Base64 text of an XML document, in which application
// elements hold screen elements. It only adds, so ClearScreens must have run before or the entries
// appear twice. Entries that cannot be read are collected in Omissions and skipped; the others are
// still shown.
void TffMain::FillScreens(const QString &Encoded)
{
    Omissions omitted;
    TXMLDocument doc;
    TXMLNode root;
    const QByteArray base64 = Encoded.toLatin1();
    // A blank answer is a user without screens, not an error: root stays null and the loops below
    // see an empty list.
    if (!Encoded.trimmed().isEmpty()) {
        bool ok = false;
        const QByteArray xml = DecodeBase64(base64, &ok);
        if (!ok) {
            omitted.fatal(QStringLiteral("the answer is not Base64."));
        } else {
            try {
                doc.LoadFromXML(xml);
                root = doc.DocumentElement();
            } catch (const std::exception &e) {
                omitted.fatal(QStringLiteral("the answer is not an XML document (%1).")
                                  .arg(QString::fromUtf8(e.what())));
            }
        }
    }

    TTreeNodes *nodes = ScreensTree->Items();
    // Each way out must reach EndUpdate, the catch block included, or the tree would go on holding
    // back its repainting.
    nodes->BeginUpdate();
    try {
        const TXMLNodeList apps = root.IsNull() ? TXMLNodeList() : root.ChildNodes();
        // Only elements count, not the text or comments between them. With five child nodes of
        // which three are elements, n is 3 and the progress runs from 0 to 2 of 2.
        int n = 0;
        for (int k = 0; k < apps.Count(); ++k)
            n += apps[k].IsElement();
        for (int k = 0, i = 0; k < apps.Count(); ++k) {
            const TXMLNode appNode = apps[k];
            if (!appNode.IsElement())
                continue;
            // Counted before the checks, so that entries left out move the progress on as well.
            const int index = i++;
            QString name, appId, reason;
            // The result is kept for the test below because the status shows the name first; for a
            // missing name that text is empty.
            const bool named = decodedAttribute(appNode, "NAME", name, reason);
            SetStatus(name);
            SetProgress(index, n - 1);
            // The || stops at the first failure, so reason tells of the attribute that was at
            // fault and is not overwritten by the next.
            if (!named || !decodedAttribute(appNode, "ID", appId, reason)) {
                omitted.add(QStringLiteral("an application with ") + reason);
                continue;
            }
            QString packageError;
            // A null result does not skip the application: its screens are listed with a null App.
            TQLNApp *app = m_plugins ? m_plugins->TryFindPluginApp(appId, &packageError) : nullptr;
            if (!packageError.isEmpty())
                omitted.package(packageError);

            TTreeNode *appTreeNode = nullptr;
            QMenu *appMenu = nullptr;
            const TXMLNodeList screens = appNode.ChildNodes();
            for (int j = 0; j < screens.Count(); ++j) {
                const TXMLNode scr = screens[j];
                if (!scr.IsElement())
                    continue;
                ScreenItem record;
                if (!decodedAttribute(scr, "ID", record.ScrId, reason) ||
                    !decodedAttribute(scr, "NAME", record.Name, reason)) {
                    omitted.add(QStringLiteral("a screen with ") + reason);
                    continue;
                }
                record.AppId = appId;
                record.App = app;
                // A deque keeps the records where they are while more are added.
                ScreenItem *item = &m_screenItems.emplace_back(std::move(record));
                if (!appTreeNode) {
                    // Only an application with screens shows in tree and menu.
                    appTreeNode = nodes->Add(nullptr, name);
                    appMenu = new QMenu(name, PopupMenu1);
                    // One handler per application: it takes the record from the item's tag.
                    QObject::connect(appMenu, &QMenu::triggered, this, [this](QAction *a) {
                        guarded([&] { screenItemClick(a); });
                    });
                    QAction *appAction = appMenu->menuAction();
                    // ClearScreens removes the items that carry a nonzero number here.
                    appAction->setData(1);
                    // Four fixed items stay below the applications, so the menu needs at least
                    // four. With six fixed items the first application goes to index 2; the menu
                    // then has seven and the next goes to index 3, before the same fixed item,
                    // which keeps the server's order.
                    const QList<QAction *> fixed = PopupMenu1->actions();
                    PopupMenu1->insertAction(fixed.at(fixed.size() - 4), appAction);
                }
                // The child carries its record as data while an application node carries none; the
                // mouse, key and cursor handlers tell the two apart by that.
                nodes->AddChildObject(appTreeNode, item->Name, item);
                QString caption = item->Name;
                // In a menu text a single ampersand marks the shortcut letter and is not shown, so
                // "Stock & Sales" becomes "Stock and Sales".
                caption.replace(QLatin1Char('&'), QStringLiteral("and"));
                QAction *screenAction = appMenu->addAction(caption);
                screenAction->setData(QVariant::fromValue(static_cast<void *>(item)));
            }
            // Expanded with its screens, which have no children of their own.
            if (appTreeNode)
                appTreeNode->Expand(false);
        }
    } catch (...) {
        nodes->EndUpdate();
        m_treeBusy = false;
        throw;
    }
    nodes->EndUpdate();
    // Expanding the nodes above can set m_treeBusy through ScreensTreeExpanded. Left set, it would
    // swallow the first click on a screen.
    m_treeBusy = false;
    // Shown after EndUpdate, so the tree is up to date behind the message box.
    if (!omitted.empty())
        qlnMessageBox(0, omitted.message(), mtError, MB_OK);
}

// Nodes and menu actions hold plain pointers into m_screenItems. The nodes go before the records
// are freed, and the application menus are deleted before the method returns to its caller, so no
// choice can reach a dead record. It may run before the tree or the menu exists.
void TffMain::ClearScreens()
{
    if (ScreensTree) {
        TTreeNodes *nodes = ScreensTree->Items();
        // Events raised while the nodes are being removed find no record and do nothing.
        for (TTreeNode *node = nodes->GetFirstNode(); node; node = node->GetNext())
            node->SetData(nullptr);
        nodes->Clear();
    }
    m_screenItems.clear();
    if (!PopupMenu1)
        return;
    // An item's tag is its data: the fixed items carry none; application items go while more than the 6 remain.
    const QList<QAction *> actions = PopupMenu1->actions();
    // actions() returned a copy, so removing from the menu does not disturb the loop. With nine
    // actions, three of them applications, remaining goes from 9 to 6 and the loop is done.
    int remaining = int(actions.size());
    for (QAction *action : actions) {
        if (remaining <= 6)
            break;
        if (action->data().isValid() && action->data().toInt() != 0) {
            PopupMenu1->removeAction(action);
            --remaining;
            // An application's action belongs to its QMenu and dies with it, together with the
            // screen actions inside; deleting the action as well would free it twice.
            if (QMenu *menu = action->menu())
                delete menu;
            else
                delete action;
        }
    }
}

// A click in the tree, Enter and a choice in the tray menu all end here.
void TffMain::openScreenItem(const ScreenItem &item)
{
    OpenScreen(item.AppId, item.ScrId, item.Name);
}

void TffMain::screenItemClick(QAction *Item)
{
    // The records live as long as their items (ClearScreens frees both); a copy keeps the
    // texts while the screen opens, whatever happens to the tree meanwhile.
    if (auto *record = static_cast<ScreenItem *>(Item->data().value<void *>())) {
        const ScreenItem copy = *record;
        openScreenItem(copy);
    }
}

// ---------------------------------------------------------------------------------------
// Tree events

void TffMain::ScreensTreeMouseUp(TObject *, TMouseButton Button, TShiftState Shift, int X, int Y)
{
    const bool plain = !(Shift & (ssShift | ssCtrl | ssAlt));
    // m_treeBusy tells that this click has just expanded or collapsed a node, so its release opens
    // nothing. The reset at the end makes the next click count again.
    if (Button == mbLeft && plain && !m_treeBusy) {
        if (TTreeNode *node = ScreensTree->GetNodeAt(X, Y)) {
            ScreensTree->SetSelected(node);
            if (auto *item = static_cast<ScreenItem *>(node->Data())) {
                const ScreenItem copy = *item;
                m_treeBusy = false;
                openScreenItem(copy);
            }
        }
    }
    m_treeBusy = false;
}

void TffMain::ScreensTreeKeyDown(TObject *, quint16 &Key, TShiftState Shift)
{
    // Key 13 is Enter. On an application node Data() is null and nothing opens.
    if (Key != 13 || (Shift & (ssShift | ssCtrl | ssAlt)))
        return;
    TTreeNode *node = ScreensTree->Selected();
    if (auto *item = node ? static_cast<ScreenItem *>(node->Data()) : nullptr) {
        const ScreenItem copy = *item;
        openScreenItem(copy);
    }
}

void TffMain::ScreensTreeMouseMove(TObject *, TShiftState, int X, int Y)
{
    // The hand shows only where a click would open something: over a screen, not over an
    // application or empty space.
    TTreeNode *node = ScreensTree->GetNodeAt(X, Y);
    ScreensTree->SetCursor(node && node->Data() ? crHandPoint : crDefault);
}

void TffMain::ScreensTreeExpanded(TObject *, TTreeNode *)
{
    m_treeBusy = true;
}

void TffMain::ScreensTreeCollapsed(TObject *, TTreeNode *)
{
    m_treeBusy = true;
}

void TffMain::ScreensTreeAdvancedCustomDrawItem(TCustomTreeView *Sender, TTreeNode *Node,
                                                TCustomDrawState, TCustomDrawStage Stage,
                                                bool &, bool &DefaultDraw)
{
    // Application nodes only: their name in bold and the plus or minus picture.
    if (Node->Level() != 0 || Stage != cdPrePaint)
        return;
    // From here the handler paints label and picture itself; left true, the control would draw its
    // own label too.
    DefaultDraw = false;
    TCanvas *c = Sender->Canvas();
    const TRect text = Node->DisplayRect(true);
    c->Font()->SetColor(Sender->Font()->Color());
    c->Font()->SetStyle(c->Font()->Style() | fsBold);
    // The letters go over the row as it stands, without a filled box behind them.
    c->Brush()->SetStyle(bsClear);
    // Centred in the row: a text 13 pixels high in a row of 18 starts (18 - 13) / 2 = 2 pixels
    // down.
    c->TextOut(text.Left, text.Top + (text.Height() - c->TextHeight(Node->Text())) / 2, Node->Text());
    const TRect full = Node->DisplayRect(false);
    const TBitmap *mark = Node->Expanded() ? m_treeMinus.get() : m_treePlus.get();
    if (mark && !mark->Empty())
        c->Draw(full.Left + 3, full.Top + 3, mark);
}

// ---------------------------------------------------------------------------------------
// Hints

void TffMain::ApplicationEvents1ShowHint(QString &, bool &, THintInfo &HintInfo)
{
    // Hints are shown in a TMyHintWindow made by this function, in place of the stock class.
    HintInfo.HintWindowClass = [](TComponent *owner) -> THintWindow * { return new TMyHintWindow(owner); };
}

// Shared by all hint windows, so the pause is measured from the last hint, whichever window showed
// it.
QElapsedTimer TMyHintWindow::LastHint;

TMyHintWindow::TMyHintWindow(TComponent *AOwner) : THintWindow(AOwner) {}

TMyHintWindow::~TMyHintWindow() = default;

// The hint fades or slides in when the desktop has that effect switched on, no other hint was
// started within the last 250 ms and the text is shorter than 100 characters. Moving on to another
// control after 100 ms therefore shows the second hint at once.
void TMyHintWindow::ActivateHint(const TRect &Rect, const QString &AHint)
{
    TRect r = Rect;
    r.Bottom += 4;
    const bool quiet = !LastHint.isValid() || LastHint.elapsed() > 250;
    LastHint.start();
    m_animation = haNone;
    if (quiet && AHint.size() < 100) {
        if (QApplication::isEffectEnabled(Qt::UI_FadeTooltip))
            m_animation = haFade;
        else if (QApplication::isEffectEnabled(Qt::UI_AnimateTooltip))
            m_animation = haSlide;
    }
    // An animation still running for the previous hint would overwrite the opacity and mask set
    // below.
    if (m_animator)
        m_animator->stop();
    // The start state is set before the window shows, or the whole hint would flash up first. A
    // reused window may also still have the opacity or mask of its last animation.
    setWindowOpacity(m_animation == haFade ? 0.0 : 1.0);
    clearMask();
    if (m_animation == haSlide)
        setMask(QRegion(0, 0, r.Width(), 1));
    THintWindow::ActivateHint(r, AHint);
    // No owner window: the hint belongs to no window of the application, so showing it
    // activates none of them.
    if (QWindow *w = windowHandle())
        w->setTransientParent(nullptr);
    if (m_animation == haNone)
        return;
    // One animator serves both effects: its handler looks at m_animation on each step, so the next
    // hint may use the other one.
    if (!m_animator) {
        m_animator = new QVariantAnimation(this);
        m_animator->setStartValue(0.0);
        m_animator->setEndValue(1.0);
        QObject::connect(m_animator, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            const double t = v.toDouble();
            // The slide uncovers rows from the top. At height 20, t = 0.5 gives 10 rows; t = 0.01
            // gives int(0.7) = 0, which is raised to 1 so that the mask is not empty.
            if (m_animation == haFade)
                setWindowOpacity(t);
            else
                setMask(QRegion(0, 0, width(), std::max(1, int(height() * t + 0.5))));
        });
        QObject::connect(m_animator, &QVariantAnimation::finished, this, [this] {
            setWindowOpacity(1.0);
            clearMask();
        });
    }
    m_animator->setDuration(100);
    m_animator->start();
}

bool TMyHintWindow::Animating() const
{
    return m_animator && m_animator->state() == QAbstractAnimation::Running;
}
