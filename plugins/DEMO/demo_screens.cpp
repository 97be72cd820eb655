/*
 * Builds four screens in code. Each constructor creates its controls with the helpers at the top,
 * connects the clicks and leaves most captions to an OnInit handler, which looks them up in the
 * application's text table. From there a click either talks to the server (customer search, server
 * time, file transfer) or passes the work to the main form or the application object. The screens
 * hold plain pointers to their controls and free none of them. Hints double as keys here: a label
 * and its field carry the same one, and a refused input is pointed out by that hint.
 */
#include "demo_screens.h"

#include "demo_service.h"

#include <qlnlib/QLNDateEdit.h>
#include <qlnlib/downloader.h>
#include <qlnlib/qln_app.h>
#include <qlnlib/qlndlg.h>
#include <qlnlib/qlninvoke.h>
#include <qlnlib/qlnintf.h>
#include <qlnlib/uploader.h>

#include <LustrelKit/bButtons.h>
#include <LustrelKit/bEdit.h>
#include <LustrelKit/bLabel.h>
#include <LustrelKit/bMaskEdit.h>
#include <LustrelKit/bSystemDialogs.h>
#include <LustrelKit/bTreeView.h>

#include <qlnplatform/SysUtils.h>
#include <qlnplatform/Wire.h>

#include <QDate>
#include <QFileInfo>
#include <QLocale>

#include <atomic>

namespace {

// A text of the application's table, or the English one while the table lacks it.
QString text(TQLNScreen *screen, const char *id, const char *english)
{
    // Without a localization object the lookup gives an empty string, just as a missing entry
    // does, so both end in the English text. An entry that is present but empty cannot be told
    // apart from these and shows English too.
    const QString t = screen->Localization()
                          ? screen->Localization()->GetLocString(QString::fromLatin1(id))
                          : QString();
    return t.isEmpty() ? QString::fromUtf8(english) : t;
}

// T needs a constructor that takes the parent. The bounds come last, once the control sits on its
// parent, because they are coordinates within it.
template <class T> T *place(TWinControl *parent, const char *name, int x, int y, int w, int h)
{
    auto *c = new T(parent);
    c->SetName(QString::fromLatin1(name));
    c->SetParent(parent);
    c->SetBounds(x, y, w, h);
    return c;
}

// Not made through place(), which sets the bounds at once and leaves no moment to switch the
// auto-size off first. The height is fixed at 16, enough for one line of the screen's font.
TLabel *label(TWinControl *parent, const char *name, int x, int y, int w)
{
    auto *l = new TLabel(parent);
    l->SetName(QString::fromLatin1(name));
    l->SetParent(parent);
    // Before the bounds: an auto-sized label would shrink to its empty caption.
    l->SetAutoSize(false);
    l->SetBounds(x, y, w, 16);
    return l;
}

// Comes first in every constructor, since the positions there are laid out for a client area of
// 480 by 320.
void setupScreen(TQLNScreen *screen, const char *name)
{
    screen->SetName(QString::fromLatin1(name));
    screen->Font()->SetName(QStringLiteral("MS Shell Dlg 2"));
    screen->Font()->SetSize(8);
    screen->SetClientWidth(480);
    screen->SetClientHeight(320);
}

} // namespace

// ---- TDemoCustomers

TDemoCustomers::TDemoCustomers(TComponent *AOwner) : TQLNScreen(AOwner)
{
    setupScreen(this, "DemoCustomers");
    SetHelpTopic(QStringLiteral("demo.htm"));

    lbFilter = label(this, "lbFilter", 12, 15, 60);
    // The same hint goes on the label and the field, and Search passes exactly this string to
    // HighlightByHint. Change it in all three places together.
    lbFilter->SetHint(QStringLiteral("filter"));
    edFilter = place<TLustrelEdit>(this, "edFilter", 76, 12, 200, 21);
    edFilter->SetHint(QStringLiteral("filter"));
    qln::setLabelFocusControl(lbFilter, edFilter);
    btnSearch = place<TLustrelButton>(this, "btnSearch", 284, 10, 88, 25);
    btnSearch->SetDefault(true);
    btnSearch->OnClick = [this](TObject *s) { btnSearchClick(s); };
    btnAudit = place<TLustrelButton>(this, "btnAudit", 380, 10, 88, 25);
    btnAudit->OnClick = [this](TObject *s) { btnAuditClick(s); };
    lbCount = label(this, "lbCount", 12, 44, 456);
    tvCustomers = place<TLustrelTreeView>(this, "tvCustomers", 12, 66, 456, 242);
    // At 12 + 456 = 468 and 66 + 242 = 308 the tree ends 12 pixels short of the right and bottom
    // edges, and anchoring all four sides keeps these margins when the screen is resized.
    tvCustomers->SetAnchors(TAnchors(akLeft | akTop | akRight | akBottom));

    // Until OnInit fires, the label and the buttons have no caption.
    OnInit = [this](TObject *s) { localize(s); };
}

TDemoCustomers::~TDemoCustomers() = default;

void TDemoCustomers::localize(TObject *)
{
    lbFilter->SetCaption(text(this, "10", "Filter:"));
    btnSearch->SetCaption(text(this, "11", "Search"));
    btnAudit->SetCaption(text(this, "12", "Audit log..."));
}

void TDemoCustomers::btnSearchClick(TObject *)
{
    // Trimming comes before the length check in Search, so " a " is refused as one letter and a
    // field of blanks asks for all customers.
    Search(edFilter->Text().trimmed());
}

// Returns true once a reply is shown, even one with no customers. A one-letter filter or a reply
// that did not arrive gives false, and an error from the server is thrown. In these three cases
// the tree, the count and m_rows keep the previous search.
bool TDemoCustomers::Search(const QString &filter)
{
    // One letter finds nearly everything: point the user at the field instead.
    if (filter.size() == 1) {
        HighlightByHint(this, QStringLiteral("filter"));
        qlnMessageBox(0,
                      text(this, "13", "Type at least two letters, or nothing for all customers."),
                      mtWarning, MB_OK);
        return false;
    }
    // An empty hint takes back the mark that an earlier refusal may have left on the field.
    HighlightByHint(this, QString());

    // The worker may outlive this call when the user stops waiting: it writes only into what it
    // shares, and the result counts only when it arrived.
    struct Reply
    {
        CustomerList list;
        QString error;
        std::atomic<bool> done{false};
    };
    // The lambda holds its own copy of this pointer, so the Reply lives until both sides have let
    // go of it. Capturing locals by reference would leave a late worker writing into a stack frame
    // that is gone.
    auto reply = std::make_shared<Reply>();
    // The values in the braces at the end reach the lambda as args 0, 1 and 2, so their order must
    // match the order in which ListCustomers takes them.
    InvokeSOAPMethod(GetSoapClient()->URL(),
                     [reply](THTTPRIO *rio, QVariantList &args) {
                         QString error;
                         CustomerList list = GetDemoServerPort(rio)->ListCustomers(
                             args.value(0).toString(), args.value(1).toString(),
                             args.value(2).toString(), error);
                         reply->list = std::move(list);
                         reply->error = error;
                         // Stored last and with release order: whoever reads true with acquire
                         // order also sees the finished list and error. Setting it earlier would
                         // let the screen read them while the worker still writes.
                         reply->done.store(true, std::memory_order_release);
                     },
                     {CurrentUser, CurrentPass, Base64Encode(filter)});
    // Still false when the wait ended without a reply. A worker that finishes later fills a Reply
    // nobody reads, which goes away with the last pointer to it.
    if (!reply->done.load(std::memory_order_acquire))
        return false;
    // Checked before anything is cleared, so a refusal leaves the old result on the screen.
    if (!reply->error.isEmpty())
        throw Exception(Base64Decode(reply->error));
    // The rows and the tree are emptied and refilled together, which keeps Rows() in step with the
    // top-level nodes, in the order of the reply.
    m_rows.clear();
    const QLocale locale;
    TTreeNodes *nodes = tvCustomers->Items();
    nodes->BeginUpdate();
    nodes->Clear();
    for (const Customer &c : reply->list) {
        const QString name = Base64Decode(c.Name), city = Base64Decode(c.City);
        // Two decimals in the user's own notation: 1234.5 becomes 1,234.50 in a US English locale
        // and 1.234,50 in a German one. The row and the tree share this one text.
        const QString balance = locale.toString(c.Balance, 'f', 2);
        m_rows << name + QStringLiteral(", ") + city + QStringLiteral(": ") + balance;
        // A null parent makes a top-level node; the city and the balance are then hung below it.
        TTreeNode *node = nodes->Add(nullptr, name);
        nodes->AddChild(node, Format(text(this, "15", "City: %s"), city));
        nodes->AddChild(node, Format(text(this, "16", "Balance: %s"), balance));
    }
    nodes->EndUpdate();
    tvCustomers->FullExpand();
    lbCount->SetCaption(Format(text(this, "14", "Customers found: %d"), int(m_rows.size())));
    return true;
}

void TDemoCustomers::btnAuditClick(TObject *)
{
    // With no main form the click does nothing. The "4" is used twice with different meanings,
    // once as the number of the audit screen and once as the id of its title in the text table.
    if (MainForm)
        MainForm->OpenScreen(QStringLiteral("DEMO"), QStringLiteral("4"),
                             text(this, "4", "Audit log"));
}

// ---- TDemoOrders

TDemoOrders::TDemoOrders(TComponent *AOwner) : TQLNScreen(AOwner)
{
    setupScreen(this, "DemoOrders");
    lbOrder = label(this, "lbOrder", 12, 15, 110);
    lbOrder->SetHint(QStringLiteral("order"));
    meOrder = place<TCustomLustrelMaskEdit>(this, "meOrder", 126, 12, 120, 21);
    meOrder->SetEditMask(QStringLiteral("ORD-00000;1;_"));
    meOrder->SetHint(QStringLiteral("order"));
    qln::setLabelFocusControl(lbOrder, meOrder);
    lbDate = label(this, "lbDate", 12, 43, 110);
    lbDate->SetHint(QStringLiteral("date"));
    deDelivery = place<TQLNDateEdit>(this, "deDelivery", 126, 40, 120, 21);
    deDelivery->SetAllowNulls(true);
    // The field starts empty instead of showing a date nobody chose, which needs nulls to be
    // allowed first.
    deDelivery->SetIsNullDate(true);
    deDelivery->SetHint(QStringLiteral("date"));
    qln::setLabelFocusControl(lbDate, deDelivery);
    btnTime = place<TLustrelButton>(this, "btnTime", 12, 76, 110, 25);
    btnTime->OnClick = [this](TObject *s) { btnTimeClick(s); };
    lbTime = label(this, "lbTime", 130, 80, 338);
    btnDownload = place<TLustrelButton>(this, "btnDownload", 12, 110, 150, 25);
    btnDownload->OnClick = [this](TObject *s) { btnDownloadClick(s); };
    btnUpload = place<TLustrelButton>(this, "btnUpload", 170, 110, 150, 25);
    btnUpload->OnClick = [this](TObject *s) { btnUploadClick(s); };
    lbTransfer = label(this, "lbTransfer", 12, 142, 456);
    OnInit = [this](TObject *s) { localize(s); };
}

TDemoOrders::~TDemoOrders() = default;

void TDemoOrders::localize(TObject *)
{
    lbOrder->SetCaption(text(this, "20", "Order number:"));
    lbDate->SetCaption(text(this, "21", "Delivery date:"));
    btnTime->SetCaption(text(this, "22", "Server time"));
    btnDownload->SetCaption(text(this, "23", "Download price list"));
    btnUpload->SetCaption(text(this, "24", "Upload a file..."));
}

void TDemoOrders::btnDownloadClick(TObject *)
{
    auto *download = new TffDownload(this);
    try {
        // Asks whether to open or to save it; a cancel there fetches nothing.
        download->InitInterface(true, QStringLiteral("price-list.csv"), 0);
    } catch (...) {
        // The window frees itself only after LoadFile has taken over, so a failure before that has
        // to free it here. The bare throw passes the original exception on unchanged.
        download->Free();
        throw;
    }
    // The window frees itself.
    download->LoadFile(QStringLiteral("price-list.csv"), QStringLiteral("price-list.csv"), true);
}

void TDemoOrders::btnUploadClick(TObject *)
{
    TLustrelOpenDialog dialog(this);
    dialog.SetTitle(text(this, "24", "Upload a file..."));
    // Cancelling the dialog ends here, with nothing sent and the transfer label unchanged.
    if (!dialog.Execute())
        return;
    Upload(dialog.FileName());
}

// Separate from the click, so a file can be sent by its path without the dialog. Only the last
// part of the path is kept: both a/list.csv and b/list.csv are sent as uploads/list.csv.
bool TDemoOrders::Upload(const QString &localFile)
{
    const QFileInfo info(localFile);
    // The uploader is released with Free() and not with delete, hence the custom deleter. It also
    // runs when InitInterface or UploadFile throws.
    std::unique_ptr<TffUploader, void (*)(TffUploader *)> uploader(
        new TffUploader(this), [](TffUploader *u) { u->Free(); });
    uploader->InitInterface(localFile);
    const bool sent =
        uploader->UploadFile(localFile, QStringLiteral("uploads/") + info.fileName(), info.size());
    // A failed transfer leaves the label as it was, so the return value is what tells the caller.
    if (sent)
        lbTransfer->SetCaption(
            Format(text(this, "26", "%s was sent to the server."), info.fileName()));
    return sent;
}

// Unlike the search, this waits for the answer on the calling thread. If the call throws, the
// label keeps its old text.
void TDemoOrders::btnTimeClick(TObject *)
{
    // Through the module's own client: the shell shows the busy cursor meanwhile.
    const QString time = GetDemoServerPort(GetSoapClient())->GetServerTime();
    lbTime->SetCaption(Format(text(this, "25", "The server's time: %s"), time));
}

// ---- TDemoReports

TDemoReports::TDemoReports(TComponent *AOwner) : TQLNScreen(AOwner)
{
    setupScreen(this, "DemoReports");
    lbMonth = label(this, "lbMonth", 12, 15, 60);
    lbMonth->SetHint(QStringLiteral("month"));
    meMonth = place<TCustomLustrelMaskEdit>(this, "meMonth", 76, 12, 80, 21);
    meMonth->SetEditMask(QStringLiteral("0000-00;1;_"));
    meMonth->SetHint(QStringLiteral("month"));
    // Prefilled in the form ReportParams expects, so the report can be opened without typing.
    meMonth->SetText(QDate::currentDate().toString(QStringLiteral("yyyy-MM")));
    qln::setLabelFocusControl(lbMonth, meMonth);
    btnReport = place<TLustrelButton>(this, "btnReport", 164, 10, 100, 25);
    btnReport->SetDefault(true);
    btnReport->OnClick = [this](TObject *s) { btnReportClick(s); };
    OnInit = [this](TObject *s) { localize(s); };
}

TDemoReports::~TDemoReports() = default;

void TDemoReports::localize(TObject *)
{
    lbMonth->SetCaption(text(this, "30", "Month:"));
    btnReport->SetCaption(text(this, "31", "Open report"));
}

// The month is checked by adding a first day and parsing the whole as a date. 2031-07 becomes
// 2031-07-01, which is valid, and gives "month=2031-07"; 2031-13 or a half-filled field does not
// parse and gives an empty string.
QString TDemoReports::ReportParams()
{
    const QString month = meMonth->EditText();
    const QDate first =
        QDate::fromString(month + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    if (!first.isValid()) {
        HighlightByHint(this, QStringLiteral("month"));
        return QString();
    }
    HighlightByHint(this, QString());
    return QStringLiteral("month=") + month;
}

void TDemoReports::btnReportClick(TObject *)
{
    const QString params = ReportParams();
    // Empty can only mean an invalid month, because a valid result starts with "month=". The field
    // is already marked at this point, so only the message is left to show.
    if (params.isEmpty()) {
        qlnMessageBox(0, text(this, "32", "Enter a month as YYYY-MM."), mtWarning, MB_OK);
        return;
    }
    App()->OpenReport(QStringLiteral("orders.php"), params);
}

// ---- TDemoAudit

TDemoAudit::TDemoAudit(TComponent *AOwner) : TQLNScreen(AOwner)
{
    setupScreen(this, "DemoAudit");
    // Switched on during construction, before the screen can be opened by anyone.
    SetAutoCheckScreenAccess(true);
    lbInfo = label(this, "lbInfo", 12, 12, 456);
    OnInit = [this](TObject *) {
        lbInfo->SetCaption(text(this, "40", "Changes made by the users of this database."));
    };
}

TDemoAudit::~TDemoAudit() = default;
