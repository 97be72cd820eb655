/*
 * Tests a blocking call that runs a handler on a worker thread while a wait window is shown on the
 * main thread. A watcher writes the window's show and hide events and the reported errors into one
 * log, and the tests add "returned" after the call, so comparing the log checks the order of all
 * these steps at once. Handlers pass their findings out through captured locals, which the tests
 * read after the worker has finished or through atomics. When the user gives up, the call returns
 * while the worker still runs, and a counter of abandoned workers tells when it has ended.
 */
#include "qlnlib/qlninvoke.h"

#include "qlntest/wait.h"

#include "qlnplatform/Forms.h"

#include <QApplication>
#include <QEvent>
#include "LustrelKit/bButtons.h"
#include <QSemaphore>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// Watches the wait window's life and the application's error handler, in one log, on the
// main thread.
struct InvokeWatch : QObject
{
    QStringList log;
    TExceptionEvent previous;
    InvokeWatch()
    {
        // A filter on the application sees events of main-thread objects, including a wait window
        // that is created only later, inside the call under test.
        qApp->installEventFilter(this);
        previous = Application->OnException;
        // Noting the window's visibility at the moment of the report shows which came first:
        // "error:x(window open)" means the error arrived before the window closed.
        Application->OnException = [this](TObject *, const Exception &e) {
            log << "error:" + e.Message() + (waitVisible() ? "(window open)" : "(window gone)");
        };
    }
    ~InvokeWatch() override
    {
        // Both hooks point at this object, so they must be undone before it goes; the former error
        // handler is then back for the next test.
        qApp->removeEventFilter(this);
        Application->OnException = previous;
    }
    static QWidget *waitWindow()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == "qlnWait")
                return w;
        return nullptr;
    }
    static bool waitVisible()
    {
        QWidget *w = waitWindow();
        return w && w->isVisible();
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // The name and the isWindow() check keep out child widgets and other windows, whose show
        // and hide events would otherwise add lines to the log.
        if (o->isWidgetType() && o->objectName() == "qlnWait" &&
            static_cast<QWidget *>(o)->isWindow()) {
            if (e->type() == QEvent::Show)
                log << "shown";
            else if (e->type() == QEvent::Hide)
                log << "closed";
        }
        return false;
    }
};

using qlntest::waitFor;

} // namespace

TEST(InvokeSOAPMethod, HandlerThatReturnsAtOnceStillShowsAndClosesTheWindow)
{
    InvokeWatch watch;
    // No list has size -1, so a 0 afterwards proves that the handler ran and was given an empty
    // list.
    std::atomic<int> count{-1};
    QString url;
    std::atomic<bool> onWorker{false};
    QThread *mainThread = QThread::currentThread();
    InvokeSOAPMethod("http://127.0.0.1:1/x.php?a=b",
                     [&](THTTPRIO *client, QVariantList &args) {
                         count = int(args.size());
                         url = client->URL();
                         onWorker = QThread::currentThread() != mainThread;
                     },
                     {});
    watch.log << "returned";
    EXPECT_EQ(count, 0);
    EXPECT_EQ(url, "http://127.0.0.1:1/x.php?a=b");
    EXPECT_TRUE(onWorker);
    EXPECT_EQ(watch.log, (QStringList{"shown", "closed", "returned"}));
    EXPECT_EQ(InvokeWatch::waitWindow(), nullptr);
}

TEST(InvokeSOAPMethod, HandlerErrorIsReportedOnceBeforeTheWindowCloses)
{
    InvokeWatch watch;
    InvokeSOAPMethod("http://127.0.0.1:1/",
                     [&](THTTPRIO *, QVariantList &) { throw Exception("x"); }, {1, "two"});
    watch.log << "returned";
    EXPECT_EQ(watch.log, (QStringList{"shown", "error:x(window open)", "closed", "returned"}));

    // An error without a text is an error all the same.
    watch.log.clear();
    InvokeSOAPMethod("http://127.0.0.1:1/", [&](THTTPRIO *, QVariantList &) { throw Exception(""); },
                     {});
    watch.log << "returned";
    EXPECT_EQ(watch.log, (QStringList{"shown", "error:(window open)", "closed", "returned"}));
}

TEST(InvokeSOAPMethod, ArgumentsAreIndependentCopies)
{
    InvokeWatch watch;
    QString name = QStringLiteral("caller's text");
    QByteArray bytes("raw");
    const QVariantList args{name, 42, bytes, QStringList{"a", "b"}};
    std::atomic<bool> shared{true};
    QVariantList seen;
    InvokeSOAPMethod("http://127.0.0.1:1/",
                     [&](THTTPRIO *, QVariantList &a) {
                         // Qt strings and byte arrays share their buffer when copied, so equal
                         // data addresses would mean that the worker and the caller use the same
                         // memory. Equal text alone could not show this.
                         shared = a[0].toString().constData() == name.constData() ||
                                  a[2].toByteArray().constData() == bytes.constData();
                         // Taken before the element is overwritten; copy-on-write keeps the old
                         // text in this list when the next line changes the argument.
                         seen = a;
                         a[0] = QStringLiteral("changed by the handler");
                     },
                     args);
    EXPECT_FALSE(shared);
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0].toString(), "caller's text");
    EXPECT_EQ(seen[1].toInt(), 42);
    EXPECT_EQ(seen[2].toByteArray(), "raw");
    EXPECT_EQ(seen[3].toStringList(), (QStringList{"a", "b"}));
    EXPECT_EQ(args[0].toString(), "caller's text");
    EXPECT_EQ(name, "caller's text");
}

TEST(InvokeSOAPMethod, AbandonReturnsAtOnceAndReportsNothingOfTheWorker)
{
    InvokeWatch watch;
    // Starts with no permits, so the handler blocks in acquire() until the test releases it. That
    // makes handlerDone reliably false when the call returns.
    QSemaphore release;
    std::atomic<bool> handlerDone{false};
    // The user presses the wait window's button as soon as it is there.
    QTimer clicker;
    clicker.setInterval(5);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (QWidget *w = InvokeWatch::waitWindow(); w && w->isVisible()) {
            // Stopped before the click, so a further tick cannot press the button a second time.
            clicker.stop();
            static_cast<TqlnWait *>(w)->Button1->Click();
        }
    });
    clicker.start();
    InvokeSOAPMethod("http://127.0.0.1:1/",
                     [&](THTTPRIO *, QVariantList &) {
                         release.acquire(); // still running when the user gives up
                         handlerDone = true;
                         throw Exception("late failure");
                     },
                     {});
    watch.log << "returned";
    EXPECT_FALSE(handlerDone);
    EXPECT_EQ(qln::abandonedWorkers(), 1);
    EXPECT_EQ(InvokeWatch::waitWindow(), nullptr);
    release.release();
    // The abandoned handler still uses the semaphore and flag of this test by reference, so they
    // must live until the worker has ended.
    EXPECT_TRUE(waitFor([] { return qln::abandonedWorkers() == 0; }));
    EXPECT_TRUE(handlerDone);
    // Gives a report queued by the worker the chance to arrive; the log must still lack "late
    // failure" after this.
    QApplication::processEvents();
    EXPECT_EQ(watch.log, (QStringList{"shown", "closed", "returned"}));
}

TEST(InvokeSOAPMethod, RefusesToRunOffTheMainThread)
{
    std::atomic<bool> refused{false};
    std::atomic<bool> ran{false};
    // The exception is caught inside the thread and turned into a flag, because it cannot travel
    // to the test by itself and would end the program if it left the thread.
    QThread *t = QThread::create([&] {
        try {
            InvokeSOAPMethod("http://127.0.0.1:1/", [&](THTTPRIO *, QVariantList &) { ran = true; }, {});
        } catch (const Exception &) {
            refused = true;
        }
    });
    t->start();
    EXPECT_TRUE(waitFor([&] { return t->isFinished(); }));
    delete t;
    EXPECT_TRUE(refused);
    EXPECT_FALSE(ran);
}
