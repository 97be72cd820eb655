#pragma once

// InvokeSOAPMethod runs one remote call on a worker thread with its own SOAP client while
// the main thread shows a small modal wait window whose button gives up waiting. The worker
// meets the main thread only in two blocking steps: reporting a failure and closing the
// window; after the user gave up, neither step does anything.

#include "qlnlib/qlnlib_export.h"

#include "LustrelKit/bForm.h"

#include "qlnplatform/Forms.h"
#include "qlnplatform/soap/SOAPHTTPClient.h"

#include <QString>
#include <QThread>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>

class TLabel;
class TDottedDivider;
class TLustrelButton;

// The caller's code that performs the call with the worker's client; it stores its results
// in its own objects, which the main thread must leave alone until InvokeSOAPMethod returns.
using TInvokeSOAPEvent = std::function<void(THTTPRIO *SoapClient, QVariantList &Args)>;

// "Ждите ответа": the wait window, with one button whose modal result is Abort.
class QLNLIB_EXPORT TqlnWait : public TLustrelForm
{
    Q_OBJECT
    QLN_CLASS(TqlnWait, TLustrelForm)

    explicit TqlnWait(TComponent *AOwner);
    ~TqlnWait() override;

    TLabel *Label1 = nullptr;
    TDottedDivider *Divider1 = nullptr;
    TLustrelButton *Button1 = nullptr;
};

namespace qln {
struct InvokeState;
}

class QLNLIB_EXPORT TInvokeThread : public QThread
{
    Q_OBJECT
public:
    TInvokeThread(TInvokeSOAPEvent event, QVariantList args, const QString &url, TqlnWait *wait,
                  std::shared_ptr<qln::InvokeState> state);
    ~TInvokeThread() override;

    const QVariantList &Arguments() const { return m_args; }
    QString URL() const { return m_url; }
    // Gives up on the call: its connection is closed so that it ends soon, and nothing of it
    // reaches the user or the wait window any more. Main thread only.
    void Abandon();

protected:
    void run() override;

private:
    TInvokeSOAPEvent m_event;
    QVariantList m_args;
    QString m_url;
    TqlnWait *m_wait;
    bool m_failed = false;
    QString m_errorText;
    std::shared_ptr<qln::InvokeState> m_state;
};

// Must be called on the main thread; returns when the call has ended or the user gave up.
// A failure of Event is reported to the application's error handler, never raised here.
QLNLIB_EXPORT void InvokeSOAPMethod(const QString &URL, TInvokeSOAPEvent Event,
                                    const QVariantList &Args);

namespace qln {

// Copies that share no data with the originals (strings and byte arrays included), so that
// a worker and the main thread never touch the same buffer.
QLNLIB_EXPORT QVariant independentCopy(const QVariant &v);
QLNLIB_EXPORT QVariantList independentCopy(const QVariantList &list);

// Workers of abandoned calls that have not finished yet.
QLNLIB_EXPORT int abandonedWorkers();

} // namespace qln
