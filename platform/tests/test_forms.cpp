/*
 * Runs forms through real Qt event loops and checks how showing, closing, modal results, keys and
 * destruction behave. Because ShowModal and Run block, a test first queues its actions with a zero
 * timer, usually through whenShown, then enters the loop and checks what came back. Handlers write
 * into counters or string lists of the test, so the order and number of events can be compared
 * afterwards. Tests that end the application must reset its terminated flag, which outlives the
 * form.
 */
#include "qlnplatform/Forms.h"

#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The form is both owner and parent, so the button goes away with it and the callers never delete
// it. Only the left edge varies, which keeps several buttons on one form from overlapping.
TButtonControl *button(TCustomForm *form, int modalResult, int left)
{
    auto *b = new TButtonControl(form);
    b->SetParent(form);
    b->SetBounds(left, 10, 60, 24);
    b->SetModalResult(modalResult);
    return b;
}

// Runs fn inside the next modal loop, once the form is up; a form left open is ended
// with mrAbort so a failing case cannot hang.
void whenShown(TCustomForm *form, std::function<void()> fn)
{
    // Must be queued before ShowModal, which blocks: the timer can only fire once a loop runs.
    // With the form as context object, the call is dropped if the form is destroyed first.
    QTimer::singleShot(0, form, [form, fn] {
        // A failed ASSERT returns from this lambda only, so fn is skipped while the modal loop
        // goes on; the 20 second timer below then ends it.
        ASSERT_TRUE(QTest::qWaitFor([form] { return form->Showing(); }, 5000));
        fn();
    });
    // The Modal check matters because this timer stays pending for as long as the form lives, and
    // may fire when the form is no longer in a modal loop.
    QTimer::singleShot(20000, form, [form] {
        if (form->Modal())
            form->SetModalResult(mrAbort);
    });
}

} // namespace

TEST(Forms, ShowModalAnswersTheResultOfTheButton)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 100);
    TButtonControl *ok = button(&form, mrOk, 10);
    button(&form, mrCancel, 80);
    QStringList events;
    form.OnShow = [&](TObject *) { events << "show"; };
    form.OnClose = [&](TObject *, TCloseAction &a) {
        events << QString("close %1").arg(int(a));
    };
    // Capturing locals by reference works because ShowModal does not return until the loop has
    // ended, so they are still alive when the lambda runs.
    whenShown(&form, [&] {
        EXPECT_TRUE(form.Modal());
        EXPECT_EQ(form.windowModality(), Qt::ApplicationModal);
        QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_FALSE(form.Showing());
    EXPECT_FALSE(form.Modal());
    EXPECT_EQ(form.ModalResult(), mrOk);
    // The exact list also proves that each event came once, and that the close handler was offered
    // caHide without anyone choosing it.
    EXPECT_EQ(events, QStringList({"show", QString("close %1").arg(int(caHide))}));

    // A visible form cannot be made modal; Visible follows Qt's own show().
    form.show();
    EXPECT_TRUE(form.Visible());
    EXPECT_THROW(form.ShowModal(), EInvalidOperation);
    form.hide();
    EXPECT_FALSE(form.Visible());
}

TEST(Forms, CloseQueryAndCaNoneCanKeepAModalFormOpen)
{
    TForm form(nullptr);
    int queries = 0;
    // The first query makes the counter 1, and 1 > 1 refuses; the second makes it 2 and lets the
    // form go.
    form.OnCloseQuery = [&](TObject *, bool &canClose) { canClose = ++queries > 1; };
    whenShown(&form, [&] {
        form.Close(); // refused: the loop goes on
        // The checks wait for another turn of the loop, so the refused close has been dealt with
        // by then. The result must be back at mrNone, or the loop would have a reason to end.
        QTimer::singleShot(0, &form, [&] {
            EXPECT_TRUE(form.Showing());
            EXPECT_EQ(form.ModalResult(), mrNone);
            form.Close();
        });
    });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_EQ(queries, 2);

    // OnClose with caNone refuses too; then the window manager's close button ends it.
    int closes = 0;
    // Without the old query handler only OnClose decides from here on, and the queries counter
    // stays out of it.
    form.OnCloseQuery = nullptr;
    form.OnClose = [&](TObject *, TCloseAction &a) {
        if (++closes == 1)
            a = caNone;
    };
    whenShown(&form, [&] {
        // The refused mrYes must not survive: the later close through Qt answers mrCancel, which
        // is what ShowModal is expected to return.
        form.SetModalResult(mrYes);
        QTimer::singleShot(0, &form, [&] {
            EXPECT_TRUE(form.Showing());
            form.close(); // as the title bar's close button does
        });
    });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_EQ(closes, 2);

    // Hidden from outside while it refuses to go: it comes back instead of leaving an
    // invisible modal loop.
    closes = 0;
    // With the counter back at 0 the same handler refuses once more: hiding is close 1 and answers
    // caNone, mrNo is close 2 and goes through.
    whenShown(&form, [&] {
        form.hide();
        QTimer::singleShot(0, &form, [&] {
            EXPECT_TRUE(form.Showing());
            form.SetModalResult(mrNo);
        });
    });
    EXPECT_EQ(form.ShowModal(), mrNo);
    EXPECT_EQ(closes, 2);
}

TEST(Forms, EnterPressesTheDefaultButtonAndEscTheCancelButton)
{
    struct Case { Qt::Key key; int expected; };
    for (const Case &c : {Case{Qt::Key_Return, mrOk}, Case{Qt::Key_Escape, mrCancel}, Case{Qt::Key_Enter, mrOk}}) {
        TForm form(nullptr);
        form.SetBounds(0, 0, 300, 100);
        TButtonControl *ok = button(&form, mrOk, 10);
        ok->SetDefault(true);
        TButtonControl *cancel = button(&form, mrCancel, 80);
        cancel->SetCancel(true);
        auto *edit = new TCustomControl(&form);
        edit->SetParent(&form);
        edit->SetBounds(150, 10, 60, 24);
        edit->SetTabStop(true);
        int editKeys = 0;
        // The handler counts but leaves the key value alone, so the form may still act on it. A
        // handler that sets it to 0 would swallow the key.
        edit->OnKeyDown = [&](TObject *, quint16 &, TShiftState) { ++editKeys; };
        form.SetActiveControl(edit);
        whenShown(&form, [&] {
            // The key needs a focused target, and focus arrives through events some time after the
            // form shows, hence the wait.
            ASSERT_TRUE(QTest::qWaitFor([&] { return edit->Focused(); }, 5000));
            QTest::keyClick(edit, c.key);
        });
        EXPECT_EQ(form.ShowModal(), c.expected) << c.key;
        EXPECT_EQ(editKeys, 1); // the focused control saw the key first
    }
}

TEST(Forms, AcceleratorsOfCaptionsClickTheirButton)
{
    EXPECT_TRUE(IsAccel('o', "&OK"));
    EXPECT_TRUE(IsAccel('N', "&no"));
    // The doubled ampersand stands for a literal one and marks nothing, so the only accelerator
    // here is the E after the single ampersand.
    EXPECT_FALSE(IsAccel('a', "Save && &Exit"));
    EXPECT_TRUE(IsAccel('e', "Save && &Exit"));
    EXPECT_FALSE(IsAccel('o', "OK"));

    TForm form(nullptr);
    TButtonControl *yes = button(&form, mrYes, 10);
    yes->SetCaption("&Yes");
    TButtonControl *no = button(&form, mrNo, 80);
    no->SetCaption("&No");
    form.SetActiveControl(yes);
    whenShown(&form, [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return yes->Focused(); }, 5000));
        // The key goes to the focused Yes button although Alt+N belongs to No, so the form has to
        // find the match among its other controls.
        QTest::keyClick(yes, Qt::Key_N, Qt::AltModifier);
    });
    EXPECT_EQ(form.ShowModal(), mrNo);
}

TEST(Forms, AltAcceleratorFromAnEditClicksTheButtonAndTypesNothing)
{
    TForm form(nullptr);
    TButtonControl *no = button(&form, mrNo, 80);
    no->SetCaption("&No");
    auto *holder = new TWinControl(&form);
    holder->SetParent(&form);
    holder->SetBounds(150, 10, 80, 24);
    // A plain Qt widget inside a TWinControl: the accelerator has to work even when the focused
    // widget is not one of the platform's own controls.
    auto *editor = new QLineEdit(holder);
    editor->setGeometry(0, 0, 80, 24);
    whenShown(&form, [&] {
        editor->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->hasFocus(); }, 5000));
        QTest::keyClick(editor, Qt::Key_N, Qt::AltModifier);
    });
    EXPECT_EQ(form.ShowModal(), mrNo);
    EXPECT_EQ(editor->text(), "");
}

TEST(Forms, EnterOnAFocusedButtonClicksThatButton)
{
    TForm form(nullptr);
    TButtonControl *ok = button(&form, mrOk, 10);
    ok->SetDefault(true);
    TButtonControl *retry = button(&form, mrRetry, 80);
    // Focus is put on the button that is not the default, so mrRetry shows that focus wins over
    // SetDefault; mrOk would mean the default button took Enter.
    form.SetActiveControl(retry);
    whenShown(&form, [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return retry->Focused(); }, 5000));
        QTest::keyClick(retry, Qt::Key_Return);
    });
    EXPECT_EQ(form.ShowModal(), mrRetry);
}

TEST(Forms, CloseActions)
{
    struct Case { TCloseAction action; bool visible; bool freed; };
    for (const Case &c : {Case{caNone, true, false}, Case{caHide, false, false}, Case{caFree, false, true},
                          Case{caMinimize, true, false}}) {
        auto *form = new TForm(nullptr);
        // The form lives on the heap because caFree destroys it. QPointer turns null at that
        // moment, which tells whether the delete below is still due.
        QPointer<TForm> watch(form);
        form->OnClose = [&](TObject *, TCloseAction &a) {
            EXPECT_EQ(a, caHide); // the default a handler starts from
            a = c.action;
        };
        form->Show();
        form->Close();
        // Deferred deletions normally wait for an event loop, and none runs here. Sending them by
        // hand lets a freed form disappear before watch is read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(watch.isNull(), c.freed) << c.action;
        if (!c.freed) {
            EXPECT_EQ(form->Showing(), c.visible) << c.action;
            if (c.action == caMinimize) {
                EXPECT_EQ(form->WindowState(), wsMinimized);
            }
            delete form;
        }
    }
}

TEST(Forms, ClosingTheMainFormEndsTheApplication)
{
    auto *form = Application->CreateForm<TForm>();
    ASSERT_EQ(Application->MainForm(), form);
    form->Show();
    form->Close();
    EXPECT_TRUE(Application->Terminated());
    EXPECT_TRUE(form->Showing()); // nothing more happens to it: the loop ends
    // The flag belongs to the application and not to the form, so leaving it set would carry over
    // into later tests.
    platform::resetTerminated();
    delete form;
    EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST(Forms, TheTitleBarCloseOfTheMainFormEndsRun)
{
    auto *form = Application->CreateForm<TForm>();
    bool closed = false;
    form->OnClose = [&](TObject *, TCloseAction &) { closed = true; };
    QTimer::singleShot(0, form, [form] {
        ASSERT_TRUE(form->Showing()); // Run showed it
        form->close();
    });
    // A fallback that makes Run return if the close does not end it; the expectations on closed
    // and Terminated then report what happened.
    QTimer::singleShot(20000, [] { QCoreApplication::exit(1); });
    Application->Run();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(Application->Terminated());
    platform::resetTerminated();
    delete form;
}

TEST(Forms, CreateAndDestroyEvents)
{
    // OnDestroy comes first, with the form whole, however it is freed.
    class TMyForm : public TForm
    {
    public:
        using TForm::TForm;
        // A member of the derived class, so a handler that reads it shows whether the TMyForm part
        // still exists when OnDestroy fires.
        QString own = "own";
    };
    // The four ways are Free, deletion by the owner, the deferred Release and a plain delete.
    for (int way = 0; way < 4; ++way) {
        QStringList events;
        auto *owner = new TComponent(nullptr);
        auto *form = new TMyForm(owner);
        auto *part = new TCustomControl(form);
        part->SetName("Part");
        form->OnCreate = [&](TObject *) { events << "create"; };
        form->OnDestroy = [&](TObject *sender) {
            auto *f = static_cast<TMyForm *>(sender);
            events << "destroy " + f->own + " " + f->FindComponent("Part")->Name();
        };
        // Called by hand after the handlers are set, since OnCreate can only be heard once
        // something is assigned to it.
        form->AfterConstruction();
        form->AfterConstruction(); // once only
        QPointer<TMyForm> watch(form);
        switch (way) {
        case 0: form->Free(); break;
        // Deleting the owner takes the form along. Clearing the pointer turns the shared delete at
        // the end of the loop into a no-op.
        case 1: delete owner; owner = nullptr; break;
        case 2:
            form->Release();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            break;
        default:
            // a plain delete: fired from ~TForm, when TMyForm's own part is gone already
            form->OnDestroy = [&](TObject *sender) {
                // Casts to TForm only, because own is already destroyed at this point; the owned
                // Part can still be found by name.
                events << "destroy " + static_cast<TForm *>(sender)->FindComponent("Part")->Name();
            };
            delete form;
            break;
        }
        EXPECT_TRUE(watch.isNull()) << way;
        EXPECT_EQ(events, QStringList({"create", way < 3 ? "destroy own Part" : "destroy Part"})) << way;
        // In the other three ways the owner outlives the form, so the form must have left the
        // owner's list or it would be freed twice.
        delete owner;
    }
}

TEST(Forms, KeyPreviewSeesKeysFirst)
{
    TForm form(nullptr);
    auto *edit = new TCustomControl(&form);
    edit->SetParent(&form);
    edit->SetTabStop(true);
    QStringList seen;
    form.OnKeyDown = [&](TObject *, quint16 &key, TShiftState) {
        seen << QString("form %1").arg(key);
        // Setting the key to 0 in the form's handler stops it there: X is 88, and the last
        // expected list has no "edit 88" after "form 88".
        if (key == 'X')
            key = 0;
    };
    edit->OnKeyDown = [&](TObject *, quint16 &key, TShiftState) { seen << QString("edit %1").arg(key); };
    form.SetActiveControl(edit);
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->Focused(); }, 5000));

    QTest::keyClick(edit, Qt::Key_A);
    EXPECT_EQ(seen, QStringList({"edit 65"})); // without KeyPreview the form hears nothing
    seen.clear();
    form.SetKeyPreview(true);
    QTest::keyClick(edit, Qt::Key_A);
    QTest::keyClick(edit, Qt::Key_X);
    EXPECT_EQ(seen, QStringList({"form 65", "edit 65", "form 88"}));
}

TEST(Forms, WindowPropertiesAndPosition)
{
    TForm form(nullptr);
    form.SetCaption("Quillon");
    EXPECT_EQ(form.windowTitle(), "Quillon");
    form.SetBounds(0, 0, 200, 100);
    form.SetPosition(poScreenCenter);
    form.Show();
    const TRect screen(0, 0, Screen->Width(), Screen->Height());
    // centred; the window frame may only be known once the window is shown
    EXPECT_NEAR(form.Left(), (screen.Width() - form.Width()) / 2, 8);
    EXPECT_NEAR(form.Top(), (screen.Height() - form.Height()) / 2, 32);

    form.SetBorderStyle(bsDialog);
    EXPECT_TRUE(form.Showing());
    EXPECT_EQ(form.windowType(), Qt::Dialog);
    // Equal minimum and maximum sizes stop the user from resizing, so SetBounds below has to move
    // both limits along to reach a width of 250.
    EXPECT_EQ(form.minimumSize(), form.maximumSize()); // not sizeable
    form.SetBounds(0, 0, 250, 120);
    EXPECT_EQ(form.Width(), 250);
    form.SetFormStyle(fsStayOnTop);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    form.SetBorderStyle(bsToolWindow);
    EXPECT_EQ(form.windowType(), Qt::Tool);
    form.SetClientWidth(180);
    EXPECT_EQ(form.ClientWidth(), 180);
    EXPECT_TRUE(Screen->FormCount() >= 1);
}

TEST(Forms, AFormCanSitInsideAnotherControl)
{
    TForm host(nullptr);
    host.SetBounds(0, 0, 300, 200);
    auto *page = new TCustomControl(&host);
    page->SetParent(&host);
    page->SetAlign(alClient);
    auto *inner = new TForm(&host);
    inner->SetBorderStyle(bsDialog);
    inner->SetParent(page);
    inner->SetAlign(alClient);
    // Shown before its host, the inner form only becomes visible together with it, so Showing is
    // checked after both calls.
    inner->Show();
    host.Show();
    EXPECT_FALSE(inner->isWindow());
    // The size passes through two alClient levels: page fills the 300 x 200 host, and inner fills
    // page.
    EXPECT_EQ(inner->BoundsRect(), Bounds(0, 0, 300, 200));
    EXPECT_TRUE(inner->Showing());
    inner->SetBorderStyle(bsSingle); // stays a child
    EXPECT_FALSE(inner->isWindow());
    EXPECT_EQ(GetParentForm(inner), &host);
}
