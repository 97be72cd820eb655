#pragma once

// The screens of the DEMO application:
//   1 TDemoCustomers - a search through the application's service on a worker thread (the
//                      wait window), the reply in a list; a field pointed at with HighlightByHint;
//                      the audit log, which the server refuses to ordinary users
//   2 TDemoOrders    - a masked edit and a date, the server's time through the module's own
//                      client, a file download and an upload with progress
//   3 TDemoReports   - a month and a report opened with OpenReport
//   4 TDemoAudit     - asks the server for the right to open it

#include <qlnlib/qln_screen.h>

#include <memory>

class TLabel;
class TLustrelButton;
class TLustrelEdit;
class TLustrelTreeView;
class TCustomLustrelMaskEdit;
class TQLNDateEdit;

class TDemoCustomers : public TQLNScreen
{
    QLN_CLASS(TDemoCustomers, TQLNScreen)

    explicit TDemoCustomers(TComponent *AOwner);
    ~TDemoCustomers() override;

    TLabel *lbFilter = nullptr;
    TLustrelEdit *edFilter = nullptr;
    TLustrelButton *btnSearch = nullptr;
    TLustrelButton *btnAudit = nullptr;
    TLabel *lbCount = nullptr;
    // One node per customer, with its city and balance below it.
    TLustrelTreeView *tvCustomers = nullptr;

    void btnSearchClick(TObject *Sender);
    void btnAuditClick(TObject *Sender);
    // Search for the text (the edit's when empty is not asked for); false when it is refused.
    bool Search(const QString &filter);
    // Name, city and balance of each customer the last search found.
    QStringList Rows() const { return m_rows; }

private:
    void localize(TObject *);
    QStringList m_rows;
};

class TDemoOrders : public TQLNScreen
{
    QLN_CLASS(TDemoOrders, TQLNScreen)

    explicit TDemoOrders(TComponent *AOwner);
    ~TDemoOrders() override;

    TLabel *lbOrder = nullptr;
    TCustomLustrelMaskEdit *meOrder = nullptr;
    TLabel *lbDate = nullptr;
    TQLNDateEdit *deDelivery = nullptr; // may stay empty
    TLustrelButton *btnTime = nullptr;
    TLabel *lbTime = nullptr;
    TLustrelButton *btnDownload = nullptr;
    TLustrelButton *btnUpload = nullptr;
    TLabel *lbTransfer = nullptr;

    void btnTimeClick(TObject *Sender);
    // The server's price list, opened or saved as the user chooses.
    void btnDownloadClick(TObject *Sender);
    // A file the user picks, sent to the server's uploads/ folder.
    void btnUploadClick(TObject *Sender);
    // Sends one local file; true when the server has it.
    bool Upload(const QString &localFile);

private:
    void localize(TObject *);
};

class TDemoReports : public TQLNScreen
{
    QLN_CLASS(TDemoReports, TQLNScreen)

    explicit TDemoReports(TComponent *AOwner);
    ~TDemoReports() override;

    TLabel *lbMonth = nullptr;
    TCustomLustrelMaskEdit *meMonth = nullptr;
    TLustrelButton *btnReport = nullptr;

    void btnReportClick(TObject *Sender);
    // The report's parameters for the month in the edit; empty (and the field pointed at) when
    // the month is not valid.
    QString ReportParams();

private:
    void localize(TObject *);
};

class TDemoAudit : public TQLNScreen
{
    QLN_CLASS(TDemoAudit, TQLNScreen)

    explicit TDemoAudit(TComponent *AOwner);
    ~TDemoAudit() override;

    TLabel *lbInfo = nullptr;
};
