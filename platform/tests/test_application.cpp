/*
 * Drives the global Application and Screen objects through real forms and a running Qt event loop,
 * and checks what their events and state report. ShowModal() and Run() block, so the acting part
 * sits in single-shot timers queued beforehand, often with a 20 second timer that ends the loop if
 * the case fails. Both globals outlive a test, so handlers, the terminated state, cursor shapes
 * and the hint class are put back by the test that changed them.
 */
#include "qlnplatform/Forms.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Message and class name are copied, since the exception itself need not outlive the event; sender
// is kept for comparison.
struct Caught
{
    QString message;
    QString className;
    TObject *sender = nullptr;
};

// Collects what reaches the application's exception event for one test.
class ExceptionLog
{
public:
    ExceptionLog()
    {
        // The handler captures this, so the log must stay where it was built; the destructor
        // detaches it before caught goes away.
        Application->OnException = [this](TObject *sender, const Exception &e) {
            caught.push_back({e.Message(), QString::fromLatin1(e.ClassName()), sender});
        };
    }
    ~ExceptionLog() { Application->OnException = nullptr; }
    std::vector<Caught> caught;
};

class THintProbe : public THintWindow
{
    QLN_CLASS(THintProbe, THintWindow)
    using THintWindow::THintWindow;
    void ActivateHint(const TRect &r, const QString &hint) override
    {
        THintWindow::ActivateHint(r, hint);
        shownText = hint;
    }
    QString shownText;
};

} // namespace

// Two clicks and a timer throw inside the modal loop; that the later click on ok still ends it
// with mrOk proves the loop survived.
TEST(Application, ExceptionFromAClickHandlerReachesOnExceptionAndTheLoopGoesOn)
{
    ExceptionLog log;
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 100);
    auto *failing = new TButtonControl(&form);
    failing->SetParent(&form);
    failing->SetBounds(10, 10, 60, 24);
    failing->OnClick = [](TObject *) { throw EConvertError("'x' is not a valid integer value"); };
    auto *aborting = new TButtonControl(&form);
    aborting->SetParent(&form);
    aborting->SetBounds(80, 10, 60, 24);
    aborting->OnClick = [](TObject *) { Abort(); };
    auto *ok = new TButtonControl(&form);
    ok->SetParent(&form);
    ok->SetBounds(150, 10, 60, 24);
    ok->SetModalResult(mrOk);

    // Fires inside ShowModal(). A failed ASSERT in here leaves just the lambda, and the 20 second
    // timer then ends the form.
    QTimer::singleShot(0, &form, [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.Showing(); }, 5000));
        QTest::mouseClick(failing, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QTest::mouseClick(aborting, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        // Thrown from a timer, outside any control: notify() catches it.
        QTimer::singleShot(0, &form, [] { throw std::runtime_error("disk full"); });
        // 5 ms against 0 ms lets the throwing timer go first, before ok closes the form.
        QTimer::singleShot(5, &form, [&] { QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5)); });
    });
    QTimer::singleShot(20000, &form, [&] { form.SetModalResult(mrAbort); });
    EXPECT_EQ(form.ShowModal(), mrOk);

    ASSERT_EQ(log.caught.size(), 2u);
    EXPECT_EQ(log.caught[0].message, "'x' is not a valid integer value");
    EXPECT_EQ(log.caught[0].className, "EConvertError");
    EXPECT_EQ(log.caught[0].sender, failing);
    EXPECT_EQ(log.caught[1].message, "disk full"); // EAbort stayed silent
}

TEST(Application, ExceptionsFromPostedMessagesAndPaintingAreCaughtToo)
{
    ExceptionLog log;
    struct TThrower : TCustomControl
    {
        using TCustomControl::TCustomControl;
        void Dispatch(TMessage &m) override
        {
            if (m.Msg == WM_USER + 1)
                throw Exception("from a message");
        }
    };
    TForm form(nullptr);
    auto *c = new TThrower(&form);
    c->SetParent(&form);
    // PostMessage queues the message; the throw happens inside ProcessMessages(), which must
    // return normally for the checks to run.
    PostMessage(c, WM_USER + 1);
    Application->ProcessMessages();
    ASSERT_EQ(log.caught.size(), 1u);
    EXPECT_EQ(log.caught[0].message, "from a message");
    EXPECT_EQ(log.caught[0].sender, c);
}

TEST(Application, ExceptionsOnAWorkerThreadAreReportedOnTheMainThread)
{
    ExceptionLog log;
    struct Thrower : QObject
    {
        // A plain QObject, so no control is involved: the posted message arrives as a
        // TMessageEvent and throws on the worker.
        bool event(QEvent *e) override
        {
            if (e->type() == TMessageEvent::EventType())
                throw Exception("from the worker");
            return QObject::event(e);
        }
    };
    QThread worker;
    auto *target = new Thrower;
    target->moveToThread(&worker);
    QObject::connect(&worker, &QThread::finished, target, &QObject::deleteLater);
    worker.start();
    PostMessage(target, WM_USER + 1);
    // The wait also runs this thread's event loop, so a report queued from the worker can arrive;
    // caught has no lock and counts on being filled on this thread.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !log.caught.empty(); }, 5000));
    worker.quit();
    worker.wait();
    ASSERT_EQ(log.caught.size(), 1u);
    EXPECT_EQ(log.caught[0].message, "from the worker");
}

TEST(Application, ATerminateProcedureThatRefusesKeepsTheApplicationRunning)
{
    int asked = 0;
    bool allow = false;
    // Terminate() asks this procedure: the first call gets false and the loop goes on, the second,
    // 10 ms later, gets true and Run() returns. That makes asked 2.
    const int id = Application->AddTerminateProc([&] {
        ++asked;
        return allow;
    });
    QStringList steps;
    QTimer::singleShot(0, [&] {
        Application->Terminate();
        steps << (Application->Terminated() ? "ended" : "refused");
        QTimer::singleShot(10, [&] {
            steps << "still running";
            allow = true;
            Application->Terminate();
        });
    });
    QTimer::singleShot(20000, [] { QCoreApplication::exit(1); }); // a failing case must not hang
    Application->Run();
    EXPECT_EQ(steps, QStringList({"refused", "still running"}));
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(Application->Terminated());
    Application->RemoveTerminateProc(id);
    // The flag is global, so it is cleared before the next part tests Terminate() again.
    platform::resetTerminated();

    // Terminating before the loop runs ends a modal window (the login screen case).
    TForm form(nullptr);
    QTimer::singleShot(0, &form, [] { Application->Terminate(); });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_TRUE(Application->Terminated());
    platform::resetTerminated();
}

TEST(Application, ScreenAndGlobalCursor)
{
    QScreen *primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(Screen->Width(), primary->geometry().width());
    EXPECT_EQ(Screen->Height(), primary->geometry().height());
    ASSERT_GE(Screen->MonitorCount(), 1);
    const TMonitor m = Screen->Monitors(0);
    EXPECT_EQ(m.WorkareaRect, FromQRect(QGuiApplication::screens()[0]->availableGeometry()));
    TRect inside;
    // The intersection equals the work area just when that lies wholly within the monitor's
    // bounds.
    EXPECT_TRUE(IntersectRect(inside, m.WorkareaRect, m.BoundsRect));
    EXPECT_EQ(inside, m.WorkareaRect);
    EXPECT_THROW(Screen->Monitors(99), EComponentError);
    EXPECT_EQ(Screen->CursorPos(), FromQPoint(QCursor::pos()));

    Screen->SetCursor(crHourGlass);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    Screen->SetCursor(crHandPoint);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    // Three cursors are set in a row and a single crDefault clears them, so a new cursor has to
    // replace the override in place; one pushed per call would leave entries on Qt's stack.
    Screen->SetCursor(crHourGlass);
    Screen->SetCursor(crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr); // balanced

    // A program may replace what a cursor number shows.
    Screen->SetCursors(crHandPoint, QCursor(Qt::OpenHandCursor));
    TForm form(nullptr);
    form.SetCursor(crHandPoint);
    EXPECT_EQ(form.cursor().shape(), Qt::OpenHandCursor);
    Screen->SetCursors(crHandPoint, QCursor(Qt::PointingHandCursor));
}

TEST(Application, HintsGoThroughTheHintWindowClass)
{
    Application->SetHintWindowClass<THintProbe>();
    QString longHint;
    Application->OnHint = [&](TObject *) { longHint = Application->Hint(); };
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    auto *c = new TCustomControl(&form);
    c->SetParent(&form);
    c->SetBounds(10, 10, 50, 20);
    // The part before the bar is for the hint window, the part after it for Application->Hint(),
    // read in OnHint.
    c->SetHint("Save|Saves the document");
    c->SetShowHint(true);
    form.Show();

    // Sent straight to the control, this event spares the test the tooltip delay; it is used again
    // for the later hints.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), c->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(c, &help);
    auto *hint = dynamic_cast<THintProbe *>(Application->HintWindow());
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->Showing());
    EXPECT_EQ(hint->shownText, "Save");
    EXPECT_EQ(longHint, "Saves the document");
    QTest::mouseClick(c, Qt::LeftButton);
    EXPECT_FALSE(hint->Showing());

    // Without ShowHint nothing shows.
    c->SetShowHint(false);
    QCoreApplication::sendEvent(c, &help);
    EXPECT_FALSE(hint->Showing());
    c->SetShowHint(true);

    // OnShowHint may change the text, or the window class for one hint.
    TApplicationEvents events(nullptr);
    // canShow arrives true and HintStr is "Save", so the text becomes "Save!". The window class
    // set in info replaces THintProbe for this hint, which the null cast below confirms.
    events.OnShowHint = [](QString &text, bool &canShow, THintInfo &info) {
        EXPECT_TRUE(canShow);
        text = info.HintStr + "!";
        info.HintWindowClass = [](TComponent *owner) -> THintWindow * { return new THintWindow(owner); };
    };
    QCoreApplication::sendEvent(c, &help);
    ASSERT_NE(Application->HintWindow(), nullptr);
    EXPECT_EQ(dynamic_cast<THintProbe *>(Application->HintWindow()), nullptr);
    EXPECT_EQ(Application->HintWindow()->Caption(), "Save!");
    events.OnShowHint = [](QString &, bool &canShow, THintInfo &) { canShow = false; };
    QCoreApplication::sendEvent(c, &help);
    EXPECT_FALSE(Application->HintWindow()->Showing());

    Application->OnHint = nullptr;
    Application->SetHintWindowClass<THintWindow>();
}

TEST(Application, ApplicationEventsHearExceptionsAndCreateFormFreesAFailedForm)
{
    ExceptionLog log;
    TApplicationEvents events(nullptr);
    QStringList heard;
    events.OnException = [&](TObject *, const Exception &e) { heard << e.Message(); };
    try {
        throw Exception("both hear it");
    } catch (...) {
        // HandleException gets just a sender and takes the exception from the active catch block,
        // so it has to be called inside one.
        Application->HandleException(nullptr);
    }
    EXPECT_EQ(heard, QStringList({"both hear it"}));
    ASSERT_EQ(log.caught.size(), 1u);

    struct TFailing : TForm
    {
        explicit TFailing(TComponent *owner) : TForm(owner)
        {
            // The constructor just assigns the event; the throw comes when CreateForm() fires it
            // later.
            OnCreate = [](TObject *) { throw Exception("no connection"); };
        }
    };
    const int before = Application->ComponentCount();
    EXPECT_THROW(Application->CreateForm<TFailing>(), Exception);
    // An equal count shows that the failed form no longer hangs on Application; it must not stay
    // behind as the main form either.
    EXPECT_EQ(Application->ComponentCount(), before);
    EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST(Application, FormsAndActiveForm)
{
    TForm a(nullptr), b(nullptr);
    a.Show();
    // Activation is granted by the window system some time after Show(), so the test waits before
    // asking for the active form.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&a));
    EXPECT_EQ(Screen->ActiveForm(), &a);
    b.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&b));
    EXPECT_EQ(Application->ActiveForm(), &b);
    // Index 0 is the form activated last, although a was created and shown first. The count of 2
    // relies on earlier tests having freed their forms.
    EXPECT_EQ(Screen->Forms(0), &b);
    EXPECT_EQ(Screen->FormCount(), 2);
}
