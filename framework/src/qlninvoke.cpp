#include "qlnlib/qlninvoke.h"

#include "qlnlib/qlndlg.h"

#include "LustrelKit/bButtons.h"
#include "LustrelKit/bDivider.h"
#include "LustrelKit/bLabel.h"

#include "qlnplatform/SysUtils.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QScopeGuard>

#include <atomic>

namespace qln {

// Shared by InvokeSOAPMethod and its worker. `abandoned` and `closedByWorker` are only
// touched on the main thread (the worker's steps run there), the client under the mutex.
struct InvokeState
{
    bool abandoned = false;
    bool closedByWorker = false;
    QMutex mutex;
    std::function<void()> abandonClient; // closes the running call's connection
    bool abandonRequested = false;         // under the mutex, for a client not made yet
};

namespace {

std::atomic<int> g_abandonedWorkers{0};

// An ordinary error with exactly the handler's text, for the application's error handler
// (the shell shows it in an error box).
void reportError(const QString &message)
{
    try {
        throw Exception(message);
    } catch (...) {
        if (Application)
            Application->HandleException(Application);
        else
            qlnMessageBox(0, message, mtError, MB_OK);
    }
}

// Runs f on the main thread and waits until it has run there.
template <typename F> void onMainThread(F f)
{
    QObject *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(f), Qt::BlockingQueuedConnection);
}

} // namespace

QVariant independentCopy(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QString: {
        const QString s = v.toString();
        return QVariant(QString(s.constData(), s.size()));
    }
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return QVariant(QByteArray(b.constData(), b.size()));
    }
    case QMetaType::QStringList: {
        QStringList out;
        for (const QString &s : v.toStringList())
            out << QString(s.constData(), s.size());
        return QVariant(out);
    }
    case QMetaType::QVariantList:
        return QVariant(independentCopy(v.toList()));
    case QMetaType::QVariantMap: {
        QVariantMap out;
        const QVariantMap in = v.toMap();
        for (auto it = in.begin(); it != in.end(); ++it)
            out.insert(QString(it.key().constData(), it.key().size()), independentCopy(it.value()));
        return QVariant(out);
    }
    default:
        return v;
    }
}

QVariantList independentCopy(const QVariantList &list)
{
    QVariantList out;
    out.reserve(list.size());
    for (const QVariant &v : list)
        out << independentCopy(v);
    return out;
}

int abandonedWorkers()
{
    return g_abandonedWorkers.load();
}

} // namespace qln

TqlnWait::TqlnWait(TComponent *AOwner) : TLustrelForm(AOwner)
{
    SetName(QStringLiteral("qlnWait"));
    setObjectName(QStringLiteral("qlnWait"));
    SetCaption(QStringLiteral("qlnWait"));
    SetPosition(poScreenCenter);
    SetBorderStyle(bsDialog);
    SetBounds(Left(), Top(), 226, 109);
    Font()->SetName(QStringLiteral("MS Sans Serif"));
    Font()->SetSize(8);

    Label1 = new TLabel(this);
    Label1->SetName(QStringLiteral("Label1"));
    Label1->SetParent(this);
    Label1->SetBounds(10, 12, 100, 13);
    Label1->SetAutoSize(true);
    Label1->SetCaption(QStringLiteral("Ждите ответа"));

    Divider1 = new TDottedDivider(this);
    Divider1->SetName(QStringLiteral("Divider1"));
    Divider1->SetParent(this);
    Divider1->SetBounds(8, 40, 200, Divider1->Height());

    Button1 = new TLustrelButton(this);
    Button1->SetName(QStringLiteral("Button1"));
    Button1->SetParent(this);
    Button1->SetBounds(136, 48, 75, 25);
    Button1->SetCursor(crHandPoint);
    Button1->SetCaption(QStringLiteral("Button1"));
    Button1->SetTabOrder(0);
    Button1->SetModalResult(mrAbort);
}

TqlnWait::~TqlnWait() = default;

TInvokeThread::TInvokeThread(TInvokeSOAPEvent event, QVariantList args, const QString &url,
                             TqlnWait *wait, std::shared_ptr<qln::InvokeState> state)
    : m_event(std::move(event)), m_args(std::move(args)), m_url(url), m_wait(wait),
      m_state(std::move(state))
{
}

TInvokeThread::~TInvokeThread()
{
    wait();
}

void TInvokeThread::Abandon()
{
    m_state->abandoned = true;
    QMutexLocker lock(&m_state->mutex);
    m_state->abandonRequested = true;
    if (m_state->abandonClient)
        m_state->abandonClient();
}

void TInvokeThread::run()
{
    // Whether it failed is kept apart from the text: an error may have an empty one.
    bool failed = true;
    QString errorText;
    try {
        // A client of its own with the platform's defaults: no module events, so no busy
        // cursor and no progress from this thread.
        auto client = std::make_unique<THTTPRIO>();
        client->SetURL(m_url);
        {
            QMutexLocker lock(&m_state->mutex);
            m_state->abandonClient = client->AbandonHandle();
            if (m_state->abandonRequested)
                m_state->abandonClient();
        }
        auto forget = qScopeGuard([this] {
            QMutexLocker lock(&m_state->mutex);
            m_state->abandonClient = nullptr;
        });
        if (m_event)
            m_event(client.get(), m_args);
        failed = false;
    } catch (const Exception &e) {
        errorText = e.Message();
    } catch (const std::exception &e) {
        errorText = QString::fromLocal8Bit(e.what());
    } catch (...) {
        errorText = QStringLiteral("The remote call failed with an unknown error");
    }
    m_failed = failed;
    m_errorText = errorText;

    std::shared_ptr<qln::InvokeState> state = m_state;
    TqlnWait *waitWindow = m_wait;
    if (failed) {
        qln::onMainThread([state, errorText] {
            if (!state->abandoned)
                qln::reportError(errorText);
        });
    }
    qln::onMainThread([state, waitWindow] {
        if (state->abandoned)
            return;
        state->closedByWorker = true;
        waitWindow->SetModalResult(mrNone);
        waitWindow->Close();
    });
}

void InvokeSOAPMethod(const QString &URL, TInvokeSOAPEvent Event, const QVariantList &Args)
{
    // The wait window and both synchronised steps belong to the main thread.
    if (!QCoreApplication::instance() ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        throw Exception(QStringLiteral("InvokeSOAPMethod must be called on the main thread"));
    auto waitWindow = std::make_unique<TqlnWait>(nullptr);
    auto state = std::make_shared<qln::InvokeState>();
    auto *worker = new TInvokeThread(std::move(Event), qln::independentCopy(Args), URL,
                                     waitWindow.get(), state);
    auto dispose = qScopeGuard([&] {
        if (state->closedByWorker) {
            // Its last step has run; it only has to return from run().
            delete worker;
        } else {
            // Given up (the button, or the window closed another way): never wait for the
            // call and never kill the thread; it ends on its own and frees itself.
            worker->Abandon();
            if (worker->isFinished()) {
                delete worker;
            } else {
                ++qln::g_abandonedWorkers;
                auto pending = std::make_shared<bool>(true); // main thread only
                auto done = [worker, pending] {
                    if (!*pending)
                        return;
                    *pending = false;
                    --qln::g_abandonedWorkers;
                    worker->deleteLater();
                };
                QObject::connect(worker, &QThread::finished, worker, done);
                if (worker->isFinished()) // finished before the connection was made
                    done();
            }
        }
        waitWindow.reset();
    });
    worker->start();
    waitWindow->ShowModal();
}
