// Don't-show-again: register, stores, the message functions with the box and the component.

#include "LustrelKit/bButtons.h"
#include "LustrelKit/bDSA.h"
#include "LustrelKit/bRegTools.h"
#include "LustrelKit/bSpecialButtons.h"

#include "qlntest/child_process.h"
#include "kit_test_util.h"

#include "qlnplatform/Forms.h"
#include "qlnplatform/Registry.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs fn and gives back the message of the EbDSADialog it throws, or a null string when it
// returns normally. Exceptions of other types pass through and fail the test.
template <typename F>
QString errorOf(F &&fn)
{
    try {
        fn();
    } catch (const EbDSADialog &e) {
        return e.Message();
    }
    return QString();
}

// Answers the next message window with the button of the given result, ticking the box
// first when asked; counts the windows shown.
struct Answerer
{
    // Counts message windows actually answered, so a test can prove that a suppressed dialog
    // opened none.
    int shown = 0;
    QString checkCaption;
    void answer(int result, bool tick)
    {
        // Must be called before the blocking dialog call: the timer fires inside the modal loop
        // that the call starts. The lambda holds this, so the Answerer has to live until the timer
        // has run.
        QTimer::singleShot(0, [this, result, tick] {
            auto *f = dynamic_cast<TDSAMessageForm *>(QApplication::activeModalWidget());
            if (!f)
                return;
            ++shown;
            // The box is found by its component name. Its caption is copied out here because the
            // window is on its way to closing once the result is set.
            if (auto *box = dynamic_cast<TLustrelCheckBox *>(f->FindComponent("DontShowAgain"))) {
                checkCaption = box->Caption();
                box->SetChecked(tick);
            }
            f->SetModalResult(result);
        });
    }
};

} // namespace

// Names are compared without regard to case, and an ID and its name must stay paired. Repeating
// the same pair adds nothing, while pairing either half with something else throws.
TEST(bDSA, RegisterAcceptsRepeatsAndRefusesConflicts)
{
    TDSAQueueStorage store;
    // The register is shared by the whole process, so the test compares against the count it found
    // instead of against zero.
    const int before = bDSACount();
    bRegisterDSA(5001, "SaveChanges", "Ask before saving", &store);
    EXPECT_NO_THROW(bRegisterDSA(5001, "savechanges", "again", &store));
    EXPECT_EQ(bDSACount(), before + 1);
    EXPECT_EQ(errorOf([&] { bRegisterDSA(5002, "SAVECHANGES", "", &store); }),
              "DSA dialog named 'SAVECHANGES' is already assigned to another dialog ID.");
    EXPECT_EQ(errorOf([&] { bRegisterDSA(5001, "Other", "", &store); }),
              "DSA dialog with ID '5001' is already assigned to another dialog name.");
    // The first spelling is kept; the repeat with "savechanges" did not replace it.
    EXPECT_EQ(bLocateDSAReg(5001).Name, "SaveChanges");
    // A new registration goes to the end of the list.
    EXPECT_EQ(bDSAItem(bDSACount() - 1).ID, 5001);
    UnbRegisterDSA(5001);
    UnbRegisterDSA(5001); // nothing when unknown
    EXPECT_EQ(bDSACount(), before);
    // Looking up an unknown ID does not throw. It returns a filler item with the largest 32-bit
    // integer as ID, no name and a null store, so callers must check before using Storage. The
    // state functions below throw instead.
    const TDSARegItem unknown = bLocateDSAReg(5001);
    EXPECT_EQ(unknown.ID, 2147483647);
    EXPECT_TRUE(unknown.Name.isEmpty());
    EXPECT_EQ(unknown.Storage, nullptr);
    EXPECT_EQ(errorOf([] { bGetDSAState(5001); }), "DSA dialog 5001 does not exist.");
    EXPECT_EQ(errorOf([] { bSetDSAState(5001, true); }), "DSA dialog 5001 does not exist.");
}

// The caption is the text of the item's kind, then a space and the store's suffix if it has one,
// then a full stop. The registry store here adds no suffix, the queue store has one by default.
TEST(bDSA, CheckMarkTextsAndCaptions)
{
    EXPECT_EQ(bGetDSACheckMarkText(1), "&Don't ask me again");
    EXPECT_EQ(bGetDSACheckMarkText(2), "&Don't warn me again");
    EXPECT_EQ(bGetDSACheckMarkText(9), "");
    TDSAQueueStorage queue;
    TDSARegStorage reg(HKEY_CURRENT_USER, "Software\\Test\\DSA");
    // The item is filled by hand and not registered: the caption is worked out from the item and
    // its store alone.
    TDSARegItem item{1, "A", "", &reg, 0};
    EXPECT_EQ(bDSACheckBoxCaption(item), "&Don't show this dialog again.");
    item.Storage = &queue;
    EXPECT_EQ(bDSACheckBoxCaption(item), "&Don't show this dialog again in the current queue.");
    item.ChkTextKind = 9; // unknown kind: kind 0's text
    queue.SetCheckMarkTextSuffix("this session");
    EXPECT_EQ(bDSACheckBoxCaption(item), "&Don't show this dialog again this session.");
    bRegisterDSACheckMarkText(9, "&Never again");
    EXPECT_EQ(bDSACheckBoxCaption(item), "&Never again this session.");
    // The texts are kept outside the test's own objects, so kind 9 is taken out again to leave it
    // unknown for later tests.
    bUnRegisterDSACheckMarkText(9);
    EXPECT_EQ(bGetDSACheckMarkText(9), "");
}

// A store keeps a stack of read and write modes. Each End call must match the mode on top, and
// that mode decides which key names are allowed.
TEST(bDSA, StorageModeStack)
{
    TDSAQueueStorage s;
    TDSARegItem item{7, "M", "", &s, 0};
    struct Case
    {
        std::function<void()> wrongEnd;
        const char *text;
    };
    const Case cases[] = {
        {[&] { s.EndRead(item); }, "Cannot end read if not in read mode."},
        {[&] { s.EndWrite(item); }, "Cannot end write if not in write mode."},
        {[&] { s.EndCustomRead(item); }, "Cannot end custom read if not in custom read mode."},
        {[&] { s.EndCustomWrite(item); }, "Cannot end custom write if not in custom write mode."},
    };
    // No mode has been begun yet, so each End call must throw its own message.
    for (const Case &c : cases)
        EXPECT_EQ(errorOf(c.wrongEnd), c.text);
    // Plain modes let the store's own keys such as DSA_State through and refuse foreign names.
    // Custom modes do the reverse, so custom data cannot overwrite the state.
    s.BeginRead(item);
    EXPECT_TRUE(s.IsKeyNameAllowed("DSA_State"));
    EXPECT_FALSE(s.IsKeyNameAllowed("Colour"));
    s.BeginCustomWrite(item);
    EXPECT_FALSE(s.IsKeyNameAllowed("LastResult"));
    EXPECT_TRUE(s.IsKeyNameAllowed("Colour"));
    // Read mode is still open, but custom write lies on top of it, so ending the read is refused.
    // The refusal leaves the stack as it was: the two End calls below still succeed in the right
    // order.
    EXPECT_EQ(errorOf([&] { s.EndRead(item); }), "Cannot end read if not in read mode.");
    s.EndCustomWrite(item);
    s.EndRead(item);
    // With the stack empty even the store's own keys are refused.
    EXPECT_FALSE(s.IsKeyNameAllowed("DSA_State"));
}

TEST(bDSA, QueueStoreValuesAndErrors)
{
    TDSAQueueStorage s;
    TDSARegItem item{8, "Queue", "", &s, 0};
    // A dialog with nothing stored has its own error, different from the missing-key error further
    // down. The Def form returns the given default in this case as well.
    EXPECT_EQ(errorOf([&] { s.ReadInteger(item, "N"); }), "DSA dialog 8 has not been stored.");
    EXPECT_EQ(s.ReadIntegerDef(item, "N", 42), 42);
    s.WriteInteger(item, "N", 12);
    s.WriteBool(item, "B", true);
    s.WriteFloat(item, "F", 2.5L);
    // This is -1099511627776, too large for 32 bits, so a store that cut the value down to an int
    // would be noticed.
    s.WriteInt64(item, "I", -(qint64(1) << 40));
    // An equals sign inside a value has to come back unchanged.
    s.WriteString(item, "S", "a=b");
    // The raw value is text: 12 is held as "12" and true as "1".
    EXPECT_EQ(s.GetDSAValue(item, "N", dvkInteger), "12");
    EXPECT_EQ(s.GetDSAValue(item, "B", dvkBoolean), "1");
    EXPECT_TRUE(s.ReadBool(item, "B"));
    EXPECT_EQ(s.ReadFloat(item, "F"), 2.5L);
    // Key names ignore case, so "i" finds the value written as "I".
    EXPECT_EQ(s.ReadInt64(item, "i"), -(qint64(1) << 40));
    EXPECT_EQ(s.ReadString(item, "S"), "a=b");
    // The first write settles the type of a key. Reading or writing it as another type throws
    // instead of converting.
    EXPECT_EQ(errorOf([&] { s.ReadBool(item, "N"); }), "Key N cannot be accessed as Boolean.");
    EXPECT_EQ(errorOf([&] { s.WriteString(item, "N", "x"); }), "Key N cannot be accessed as string.");
    EXPECT_EQ(errorOf([&] { s.ReadString(item, "Missing"); }), "Key Missing does not exist.");
    EXPECT_EQ(s.ReadStringDef(item, "Missing", "d"), "d");
    // "True" in any case reads as true.
    s.SetDSAValue(item, "T", dvkBoolean, "tRUE");
    EXPECT_TRUE(s.ReadBool(item, "T"));
    EXPECT_TRUE(s.HasDSAKey(item, "t"));
    // Returns the position of the dialog in the store, again ignoring case, or -1 when it holds
    // nothing for that name.
    EXPECT_EQ(s.FindDSA("queue"), 0);
    s.Clear();
    EXPECT_EQ(s.FindDSA("Queue"), -1);
}

// Writes through the store and reads back with a plain TRegistry, which pins down the stored form
// of each type. Changing a form would make values that users already have unreadable.
TEST(bDSA, RegistryStoreValueForms)
{
    TDSARegStorage s(HKEY_CURRENT_USER, "Software\\Test\\Forms");
    TDSARegItem item{9, "Values", "", &s, 0};
    s.WriteBool(item, "B", true);
    s.WriteInteger(item, "N", -3);
    s.WriteInt64(item, "I", 0x0102030405060708LL);
    // 1234.5 is hexadecimal 4D2.8, or binary 1.00110100101 times 2 to the 10th. The exponent field
    // is therefore 16383 + 10 = 0x4009, and the sign bit makes it 0xC009.
    s.WriteFloat(item, "F", -1234.5L);
    s.WriteString(item, "S", "text");
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    // Each dialog has a key of its own, named after the item, below the store's base path.
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Test\\Forms\\Values"));
    EXPECT_EQ(reg.GetDataType("B"), rdInteger);
    EXPECT_EQ(reg.ReadInteger("B"), 1);
    EXPECT_EQ(reg.ReadInteger("N"), -3);
    // A 64-bit integer is stored as eight raw bytes, lowest first, so the 08 at the end of the
    // number leads.
    EXPECT_EQ(reg.ReadBinaryData("I"), QByteArray::fromHex("0807060504030201"));
    // -1234.5 as 80-bit extended: mantissa 0x9A50000000000000, exponent 0x4009 with sign.
    EXPECT_EQ(reg.ReadBinaryData("F"), QByteArray::fromHex("000000000000509a09c0"));
    EXPECT_EQ(reg.ReadString("S"), "text");
    EXPECT_EQ(s.ReadInt64(item, "I"), 0x0102030405060708LL);
    EXPECT_EQ(s.ReadFloat(item, "F"), -1234.5L);
    EXPECT_EQ(s.ReadFloatDef(item, "Missing", 0.25L), 0.25L);
    EXPECT_EQ(s.ReadIntegerDef(item, "S", 5), 5); // another type gives the default
    EXPECT_EQ(s.ReadStringDef(item, "Missing", "d"), "d");
}

// Goes through the whole life of one answer: asked and ticked, repeated without a window, checked
// in the registry, cleared and asked again.
TEST(bDSA, AnswerNoWithTheBoxTickedIsReturnedUntilCleared)
{
    // The title is one part of the registry path opened further down.
    Application->SetTitle("DSA Test");
    bRegisterDSA(6001, "DeleteRows", "", bDSARegStore());
    Answerer a;
    // Queued first, because the next call blocks until its window has been answered.
    a.answer(mrNo, true);
    EXPECT_EQ(bDSAMessageDlg(6001, "Delete the rows?", mtConfirmation, mbYesNo), mrNo);
    EXPECT_EQ(a.shown, 1);
    // The message window puts a space in front of the caption; the component's box further down
    // shows the same kind of text without it.
    EXPECT_EQ(a.checkCaption, " &Don't show this dialog again.");
    // Later calls answer at once, without a window.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bDSAMessageDlg(6001, "Delete the rows?", mtConfirmation, mbYesNo), 7);
    // Still one window after four calls. No answer was queued for the three repeats, so a window
    // there would have stayed open.
    EXPECT_EQ(a.shown, 1);

    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Kestrune\\DSA Test\\DSA\\DeleteRows"));
    EXPECT_EQ(reg.ReadInteger("DSA_State"), 1);
    EXPECT_EQ(reg.ReadInteger("LastResult"), 7);

    // Clearing the state makes the next call ask again. The box stays unticked this time, so the
    // new answer is returned but the dialog remains active.
    bSetDSAState(6001, false);
    a.answer(mrYes, false);
    EXPECT_EQ(bDSAMessageDlg(6001, "Delete the rows?", mtConfirmation, mbYesNo), mrYes);
    EXPECT_EQ(a.shown, 2);
    EXPECT_FALSE(bGetDSAState(6001));
    UnbRegisterDSA(6001);
}

TEST(bDSA, QueueStoreMessageAndCustomData)
{
    bRegisterDSA(6002, "Reminder", "", bDSAQueueStore());
    Answerer a;
    a.answer(mrOk, true);
    EXPECT_EQ(bDSAShowMessageFmt(6002, "%d reminders", {3}), mrOk);
    EXPECT_EQ(a.checkCaption, " &Don't show this dialog again in the current queue.");
    int last = 0;
    QString custom;
    // Sets the state from code and replaces the mrOk kept from the window with mrIgnore. The
    // callback gets the store and the item, so a caller can keep data of its own beside the state.
    bSetDSAState(6002, true, mrIgnore, [](TDSAStorage *s, const TDSARegItem &item) {
        s->WriteString(item, "Note", "kept");
    });
    EXPECT_TRUE(bGetDSAState(6002, last, [&](TDSAStorage *s, const TDSARegItem &item) {
        custom = s->ReadString(item, "Note");
    }));
    EXPECT_EQ(last, mrIgnore);
    EXPECT_EQ(custom, "kept");
    // The answer comes from the stored result even though a message box with only an OK button
    // could not give it.
    EXPECT_EQ(bDSAShowMessage(6002, "again"), mrIgnore);
    EXPECT_EQ(a.shown, 1);
    bDSAQueueStore()->Clear();
    // Clearing the store drops the state but not the registration, so this returns false instead
    // of throwing.
    EXPECT_FALSE(bGetDSAState(6002));
    UnbRegisterDSA(6002);
}

namespace {

// The component takes over the modal show of a whole form class, so the tests use a class of their
// own and leave TForm alone.
class TAskForm : public TForm
{
    QLN_CLASS(TAskForm, TForm)
public:
    explicit TAskForm(TComponent *owner) : TForm(owner) {}
};

} // namespace

// The constructor refuses an owner that is not a form, and a second component on the same form.
// The setters check their arguments in the same way, by throwing.
TEST(bDSA, ComponentRules)
{
    TComponent notAForm(nullptr);
    EXPECT_EQ(errorOf([&] { TLustrelDSADialog d(&notAForm); }),
              "TLustrelDSADialog is only allowed on forms.");
    TAskForm form(nullptr);
    auto *d = new TLustrelDSADialog(&form);
    EXPECT_EQ(errorOf([&] { new TLustrelDSADialog(&form); }),
              "The form already has a TLustrelDSADialog component.");
    // The form is not loading here, so the ID is locked. The tests below set it between
    // BeginLoading and EndLoading.
    EXPECT_EQ(errorOf([&] { d->SetDialogID(3); }), "The dialog ID can only be changed at design time.");
    auto *button = new TLustrelButton(&form);
    EXPECT_EQ(errorOf([&] { d->SetCheckControl(button); }),
              "The specified control has no \"Checked\" property.");
    auto *box = new TLustrelCheckBox(&form);
    d->SetCheckControl(box);
    // The component must notice that its check control is destroyed and drop the pointer, or it
    // would later use freed memory.
    delete box;
    EXPECT_EQ(d->CheckControl(), nullptr);
}

TEST(bDSA, ComponentInterceptsTheModalShowOfItsFormClass)
{
    bRegisterDSA(6003, "AskForm", "", bDSAQueueStore());
    // Made on the heap because the test deletes it midway, to see what happens to the class once
    // the component is gone.
    auto *form = new TAskForm(nullptr);
    form->BeginLoading();
    auto *box = new TLustrelCheckBox(form);
    box->SetParent(form);
    auto *d = new TLustrelDSADialog(form);
    d->SetDialogID(6003);
    d->SetCheckControl(box);
    form->EndLoading();
    int applied = 0, updated = 0;
    d->OnApplyKeys = [&](TObject *, const TDSARegItem &, TDSAStorage *) { ++applied; };
    d->OnUpdateKeys = [&](TObject *, const TDSARegItem &, TDSAStorage *) { ++updated; };

    bool shown = false;
    // Runs inside the modal loop. By then the component has let the form show and has set the
    // caption of the linked box.
    QTimer::singleShot(0, [&] {
        shown = form->Showing();
        EXPECT_EQ(box->Caption(), "&Don't show this dialog again in the current queue.");
        box->SetChecked(true);
        form->SetModalResult(mrRetry);
    });
    EXPECT_EQ(form->ShowModal(), mrRetry);
    EXPECT_TRUE(shown);
    // The update handler fires when the ticked answer is stored. The apply handler is for the
    // suppressed case and is counted further down.
    EXPECT_EQ(updated, 1);
    int last = 0;
    EXPECT_TRUE(bGetDSAState(6003, last));
    EXPECT_EQ(last, mrRetry);

    // Suppressed now: answered without showing, apply handler fired.
    bool showFired = false;
    form->OnShow = [&](TObject *) { showFired = true; };
    // If the form opened after all, this would end it with mrAbort and the test would fail instead
    // of hanging. With the form as its context, the timer is dropped when the form is deleted.
    QTimer::singleShot(2000, form, [&] { form->SetModalResult(mrAbort); }); // a bound only
    EXPECT_EQ(form->ShowModal(), mrRetry);
    EXPECT_FALSE(showFired);
    EXPECT_EQ(applied, 1);

    // Another form of the class without the component is refused.
    QString reported;
    Application->OnException = [&](TObject *, const Exception &e) { reported = e.Message(); };
    TAskForm other(nullptr);
    // The class is still taken over, but this instance has no component. The error goes to
    // OnException, and the caller simply gets mrCancel.
    EXPECT_EQ(other.ShowModal(), mrCancel);
    EXPECT_EQ(reported, "LustrelDSADialog patch error: LustrelDSADialog component not found.");
    // The handler refers to a local string, so it must not outlive the test.
    Application->OnException = nullptr;

    // Once the component is gone the class shows as before.
    delete form;
    // Deleting the form destroyed its component too, which ended the takeover of the class. The
    // same instance that was refused above now opens normally.
    QTimer::singleShot(0, [&] { other.SetModalResult(mrOk); });
    EXPECT_EQ(other.ShowModal(), mrOk);
    bDSAQueueStore()->Clear();
    UnbRegisterDSA(6003);
}

// Each TimerEvent call stands for one second, so the test drives the countdown itself and does not
// have to wait.
TEST(bDSA, ComponentCountdown)
{
    TAskForm form(nullptr);
    form.BeginLoading();
    auto *d = new TLustrelDSADialog(&form);
    form.EndLoading();
    d->SetTimeout(3);
    bRegisterDSA(6004, "Counted", "", bDSAQueueStore());
    // The ID needs a second loading phase because the dialog was registered after the first one
    // had ended.
    form.BeginLoading();
    d->SetDialogID(6004);
    form.EndLoading();
    int countdowns = 0;
    bool asked = false;
    d->OnCountdown = [&](TObject *) { ++countdowns; };
    d->OnAutoClose = [&](TObject *, bool &) { asked = true; };
    QList<int> left;
    QTimer::singleShot(0, [&] {
        // From 3 the calls leave 2, 1 and 0. The first two fire OnCountdown; the third fires
        // OnAutoClose and closes the form. The seconds are noted before each call, hence 3, 2, 1.
        for (int i = 0; i < 3; ++i) {
            left << d->SecondsLeft();
            d->TimerEvent();
        }
    });
    EXPECT_EQ(form.ShowModal(), mrCancel); // closed by the countdown
    EXPECT_EQ(left, (QList<int>{3, 2, 1}));
    EXPECT_EQ(countdowns, 2); // not for the last second
    EXPECT_TRUE(asked);
    UnbRegisterDSA(6004);
}

// A user whose registry cannot be written still gets every answer; that it is not kept is
// told once, after the answer. Both a dialog whose key exists and one whose key does not.
TEST(bDSA, ReadOnlyRegistryChild)
{
    // Does its work only in the child process started by the next test, which sets the variable
    // checked below. In an ordinary run it is skipped.
    QLN_SKIP_UNLESS_CHILD();
    ASSERT_EQ(qgetenv("QLN_REGISTRY_READONLY"), "1");
    Application->SetTitle("DSA ReadOnly");
    QStringList reported;
    Application->OnException = [&](TObject *, const Exception &e) { reported << e.Message(); };
    const QString base = "Software\\Kestrune\\DSA ReadOnly\\DSA\\";
    // The two cases fail at different steps. Present already has a key, so writing the value
    // fails; Absent has none, so creating the key fails first.
    struct Case
    {
        int id;
        const char *name;
        QString error;
    } cases[] = {
        {6101, "Present", "Unable to write value " + base + "Present\\DSA_State"},
        {6102, "Absent", "Unable to create key " + base + "Absent"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reported.clear();
        bRegisterDSA(c.id, c.name, "", bDSARegStore());
        Answerer a;
        a.answer(mrYes, true);
        EXPECT_EQ(bDSAMessageDlg(c.id, "Go on?", mtConfirmation, mbYesNo), mrYes);
        // The failure is reported from the event queue, not from inside the call. It arrives when
        // events are processed, after the caller has its answer.
        EXPECT_TRUE(reported.isEmpty()) << "reported before the caller had the answer";
        QCoreApplication::processEvents();
        EXPECT_EQ(reported, QStringList{c.error});
        // Nothing was kept: the next call asks again.
        a.answer(mrNo, true);
        EXPECT_EQ(bDSAMessageDlg(c.id, "Go on?", mtConfirmation, mbYesNo), mrNo);
        EXPECT_EQ(a.shown, 2);
        // Delivers the report of the second answer now. Left in the queue, it would land in the
        // next case's list after that had been cleared.
        QCoreApplication::processEvents();
        UnbRegisterDSA(c.id);
    }

    // The component on a form: the form's answer reaches ShowModal's caller the same way.
    reported.clear();
    bRegisterDSA(6103, "AskForm", "", bDSARegStore());
    auto *form = new TAskForm(nullptr);
    form->BeginLoading();
    auto *box = new TLustrelCheckBox(form);
    box->SetParent(form);
    auto *d = new TLustrelDSADialog(form);
    d->SetDialogID(6103);
    d->SetCheckControl(box);
    form->EndLoading();
    QTimer::singleShot(0, [&] {
        box->SetChecked(true);
        form->SetModalResult(mrRetry);
    });
    EXPECT_EQ(form->ShowModal(), mrRetry);
    EXPECT_TRUE(reported.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(reported, QStringList{"Unable to create key " + base + "AskForm"});
    delete form;
    UnbRegisterDSA(6103);
    Application->OnException = nullptr;
}

TEST(bDSA, ReadOnlyRegistryLosesNoAnswer)
{
    // Creates the Present key before the child starts, which is what sets the two cases in the
    // child apart.
    ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER,
                               "Software\\Kestrune\\DSA ReadOnly\\DSA\\Present\\Note", "kept"));
    const childtest::Result r =
        childtest::run("bDSA.ReadOnlyRegistryChild", {"QLN_REGISTRY_READONLY=1"});
    EXPECT_TRUE(r.passed()) << r.output.toStdString();
    // A skipped test counts as passed in GoogleTest, so the output is searched as well to prove
    // that the child really ran its checks.
    EXPECT_FALSE(r.output.contains("[  SKIPPED ]")) << r.output.toStdString();
    // The child must have left nothing behind: no key for Absent, and no state beside the note in
    // Present.
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, "Software\\Kestrune\\DSA ReadOnly\\DSA\\Absent"));
    EXPECT_EQ(RegReadStringDef(HKEY_CURRENT_USER, "Software\\Kestrune\\DSA ReadOnly\\DSA\\Present",
                               "DSA_State", "none"),
              "none");
}
