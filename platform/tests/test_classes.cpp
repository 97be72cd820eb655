/*
 * Checks the component base class, the class registry and the string list through small probe
 * components. The probes keep what reaches them: notifications, messages and the loaded flag live
 * inside the probe and must be read before it dies, while destructor runs go to an outside log or
 * counter that outlives it. Children are created with a plain new and handed to an owner, which
 * frees them, so a test deletes one only to watch the effect. The registry is shared by the whole
 * process, so the registry test takes its names out again.
 */
#include "qlnplatform/Classes.h"
#include "qlnplatform/Forms.h"
#include "qlnplatform/Messages.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Records what happens to it in a shared log.
class TLogged : public TComponent
{
    QLN_CLASS(TLogged, TComponent)

    TLogged(TComponent *owner, QStringList *log, const QString &name) : TComponent(owner), m_log(log)
    {
        // A refused name throws from here, inside the constructor, so ~TLogged does not run and
        // only the base part is destroyed. Such an object leaves no "free" line.
        SetName(name);
    }
    ~TLogged() override
    {
        // The log is optional. The name can still be read here because the TComponent part is
        // destroyed after this body.
        if (m_log)
            *m_log << "free " + Name();
    }
    std::vector<std::pair<TComponent *, TOperation>> notes;
    std::vector<TMessage> messages;
    bool loaded = false;

protected:
    void Notification(TComponent *c, TOperation op) override
    {
        TComponent::Notification(c, op);
        // Only the address is kept. The component may be on its way out, so tests compare the
        // pointer and never follow it.
        notes.emplace_back(c, op);
    }
    void Loaded() override
    {
        TComponent::Loaded();
        loaded = true;
    }
    void Dispatch(TMessage &m) override
    {
        // The copy is taken before Result is set. The reply WParam + 1 lets a sender prove that
        // the answer came from here.
        messages.push_back(m);
        m.Result = LRESULT(m.WParam + 1);
    }

private:
    QStringList *m_log;
};

class TRegistered : public TComponent
{
    QLN_CLASS(TRegistered, TComponent)

    explicit TRegistered(TComponent *owner) : TComponent(owner) {}
    // The constructor does not call this, so a true flag shows that whoever created the object ran
    // the second step too.
    void AfterConstruction() override { constructed = true; }
    bool constructed = false;
};

// Global because the object that counts is gone when the test looks.
int g_unfinishedFreed = 0;

// Construction that cannot complete, as a form whose OnCreate raises.
class TUnfinished : public TComponent
{
    QLN_CLASS(TUnfinished, TComponent)

    explicit TUnfinished(TComponent *owner) : TComponent(owner) {}
    ~TUnfinished() override { ++g_unfinishedFreed; }
    // The constructor has already finished at this point, so C++ does not clean up by itself: the
    // creator has to delete the object, and then the destructor counts it.
    void AfterConstruction() override { throw Exception("not finished"); }
};

class TOtherRegistered : public TComponent
{
    QLN_CLASS(TRegistered, TComponent) // same product name, another class

    explicit TOtherRegistered(TComponent *owner) : TComponent(owner) {}
};

} // namespace

TEST(Components, OwnedInCreationOrderAndFreedLastFirst)
{
    QStringList log;
    auto *owner = new TLogged(nullptr, &log, "Owner");
    auto *a = new TLogged(owner, &log, "btnOK");
    auto *b = new TLogged(owner, &log, "edPassword");
    auto *c = new TLogged(owner, &log, "lbStatus");

    ASSERT_EQ(owner->ComponentCount(), 3);
    EXPECT_EQ(owner->Components(0), a);
    EXPECT_EQ(owner->Components(1), b);
    EXPECT_EQ(owner->Components(2), c);
    EXPECT_EQ(b->ComponentIndex(), 1);
    EXPECT_EQ(b->Owner(), owner);
    // Valid indexes are 0 to 2. The count itself is already out of range and throws instead of
    // giving null.
    EXPECT_THROW(owner->Components(3), EComponentError);

    // The lookup ignores case, while the name keeps the spelling it was given.
    EXPECT_EQ(owner->FindComponent("EDPASSWORD"), b);
    EXPECT_EQ(owner->FindComponent("nothing"), nullptr);
    EXPECT_EQ(b->Object()->objectName(), "edPassword");
    EXPECT_EQ(TComponent::FromObject(b->Object()), b);

    // Freeing one tells the owner and the siblings, and takes it out of the list.
    delete b;
    ASSERT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->Components(1), c);
    ASSERT_FALSE(owner->notes.empty());
    // b is freed memory by now, so it serves only as an address to compare.
    EXPECT_EQ(owner->notes.back().first, b);
    EXPECT_EQ(owner->notes.back().second, opRemove);
    ASSERT_FALSE(c->notes.empty());
    EXPECT_EQ(c->notes.back().first, b);

    // Drops the "free edPassword" line that the delete above wrote.
    log.clear();
    delete owner;
    // The owner comes first because its own destructor body logs before the base destructor
    // reaches the children, which then go from last to first.
    EXPECT_EQ(log, QStringList({"free Owner", "free lbStatus", "free btnOK"}));
}

TEST(Components, NamesAreIdentifiersUniqueWithinTheOwner)
{
    TLogged owner(nullptr, nullptr, "Owner");
    auto *a = new TLogged(&owner, nullptr, "Edit1");
    // The clash is found without regard to case, while the new object is already in the owner's
    // list. The base destructor has to take it out again.
    EXPECT_THROW(new TLogged(&owner, nullptr, "edit1"), EComponentError);
    // The refused one is gone again, also from the owner's list.
    EXPECT_EQ(owner.ComponentCount(), 1);
    for (const char *bad : {"1abc", "a b", "a-b", "Имя"})
        EXPECT_THROW(a->SetName(QString::fromUtf8(bad)), EComponentError) << bad;
    a->SetName("Edit1"); // its own name again is fine
    a->SetName("");
    EXPECT_EQ(a->Name(), "");
    new TLogged(&owner, nullptr, "EDIT2");
    try {
        a->SetName("edit2");
        FAIL();
    } catch (const EComponentError &e) {
        // The message quotes the name asked for, edit2, not the stored spelling EDIT2.
        EXPECT_EQ(e.Message(), "A component named edit2 already exists");
    }
}

TEST(Components, StateClassNameAndFreeNotification)
{
    TLogged owner(nullptr, nullptr, "Owner");
    EXPECT_FALSE(owner.ComponentState() & csDesigning);
    EXPECT_STREQ(owner.ClassName(), "TLogged");
    EXPECT_TRUE(owner.InheritsFrom("tcomponent"));
    EXPECT_TRUE(owner.InheritsFrom("TPersistent"));
    EXPECT_FALSE(owner.InheritsFrom("TControl"));
    EXPECT_TRUE(owner.ClassNameIs("TLOGGED"));

    auto *child = new TLogged(&owner, nullptr, "Child");
    // Loading covers the owner and what it owns. EndLoading clears the state and calls Loaded on
    // both.
    owner.BeginLoading();
    EXPECT_TRUE(child->ComponentState() & csLoading);
    owner.EndLoading();
    EXPECT_FALSE(child->ComponentState() & csLoading);
    EXPECT_TRUE(child->loaded);
    EXPECT_TRUE(owner.loaded);

    // A component owned elsewhere can ask to hear about another one going.
    TLogged watcher(nullptr, nullptr, "Watcher");
    watcher.FreeNotification(child);
    delete child;
    ASSERT_FALSE(watcher.notes.empty());
    EXPECT_EQ(watcher.notes.back().first, child);
    EXPECT_EQ(watcher.notes.back().second, opRemove);
}

TEST(Components, PostedAndSentMessagesReachDispatch)
{
    TLogged c(nullptr, nullptr, "Receiver");
    EXPECT_TRUE(PostMessage(&c, WM_USER + 2, 7, -1));
    EXPECT_TRUE(PostMessage(&c, 0x2423));
    EXPECT_TRUE(c.messages.empty()); // posted: not yet
    // Delivery waits for the queue to be processed, and the messages then arrive in the order they
    // were posted.
    Application->ProcessMessages();
    ASSERT_EQ(c.messages.size(), 2u);
    EXPECT_EQ(c.messages[0].Msg, WM_USER + 2);
    EXPECT_EQ(c.messages[0].WParam, 7u);
    EXPECT_EQ(c.messages[0].LParam, -1);
    EXPECT_EQ(c.messages[1].Msg, 0x2423u);

    // Sending skips the queue: Dispatch runs before the call returns, and 41 comes back as 42.
    EXPECT_EQ(SendMessage(&c, WM_USER + 1, 41), 42);
    EXPECT_EQ(c.messages.size(), 3u);
    EXPECT_FALSE(PostMessage(static_cast<TComponent *>(nullptr), WM_USER));
}

TEST(ClassRegistry, FindsByNameWithoutRegardToCase)
{
    RegisterClass<TRegistered>();
    RegisterClass<TRegistered>(); // the same class again: nothing happens
    // The name is taken by a different C++ class, which is an error, unlike repeating the same
    // class.
    EXPECT_THROW(RegisterClass<TOtherRegistered>(), EFilerError);

    for (const char *name : {"TRegistered", "tregistered", "TREGISTERED"}) {
        TComponentClass cls = FindClass(name);
        ASSERT_NE(cls, nullptr) << name;
        // A lookup in any case still reports the spelling used at registration.
        EXPECT_EQ(cls->ClassName, "TRegistered");
        EXPECT_EQ(cls->Package, MainInstance);
        EXPECT_TRUE(cls->InheritsFrom("TComponent"));
    }
    TLogged owner(nullptr, nullptr, "Owner");
    TComponent *made = FindClass("tRegistered")->Create(&owner);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Owner(), &owner);
    EXPECT_STREQ(made->ClassName(), "TRegistered");
    EXPECT_TRUE(static_cast<TRegistered *>(made)->constructed);
    EXPECT_TRUE(RegisteredClassNames(MainInstance).contains("TRegistered"));

    // GetClass answers an unknown name with null, FindClass with an exception.
    EXPECT_EQ(GetClass("TNoSuchClass"), nullptr);
    try {
        FindClass("TNoSuchClass");
        FAIL();
    } catch (const EClassNotFound &e) {
        EXPECT_EQ(e.Message(), "Class TNoSuchClass not found");
    }
    UnRegisterClass("TREGISTERED");
    EXPECT_EQ(GetClass("TRegistered"), nullptr);

    // A component whose construction does not complete is not left with its owner.
    RegisterClass<TUnfinished>();
    // The owner still holds the component made earlier, so the count is compared with this value
    // and not with zero.
    const int before = owner.ComponentCount();
    EXPECT_THROW(FindClass("TUnfinished")->Create(&owner), Exception);
    EXPECT_EQ(owner.ComponentCount(), before);
    EXPECT_EQ(g_unfinishedFreed, 1);
    UnRegisterClass("TUnfinished");
}

TEST(Strings, ListBasics)
{
    TStringList list;
    int changes = 0;
    list.OnChange = [&](TObject *) { ++changes; };
    list.SetText("HostName=alpha\r\nURL=http://x/\r\n");
    // The line break at the end does not start a third, empty line.
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Values("hostname"), "alpha");
    EXPECT_EQ(list.IndexOf("url=HTTP://X/"), 1);
    list.SetValues("URL", "");
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Text(), "HostName=alpha\r\n");
    EXPECT_GE(changes, 2);
    list.SetSorted(true);
    list.Add("b");
    list.Add("A");
    // A sorted list puts each added string in its place without regard to case, so "A" and "b"
    // both come before "HostName=alpha".
    EXPECT_EQ(list.toQStringList(), QStringList({"A", "b", "HostName=alpha"}));
    EXPECT_THROW(list.Strings(5), EComponentError);
}

TEST(Strings, ObjectsTravelWithTheirStrings)
{
    TStringList list;
    // The list holds plain pointers and does not own them. These live on the stack and must
    // outlast their use in it.
    TStringList a, b, c; // any objects will do
    int changes = 0;
    list.OnChange = [&](TObject *) { ++changes; };
    // Between BeginUpdate and EndUpdate changes are held back, so four insertions raise OnChange
    // once.
    list.BeginUpdate();
    list.AddObject("gamma", &c);
    list.AddObject("alpha", &a);
    list.Add("plain");
    list.InsertObject(1, "beta", &b);
    list.EndUpdate();
    EXPECT_EQ(changes, 1);
    // The order is gamma, beta, alpha, plain, and plain was added without an object.
    EXPECT_EQ(list.Objects(3), nullptr);
    list.SetSorted(true);
    EXPECT_EQ(list.toQStringList(), QStringList({"alpha", "beta", "gamma", "plain"}));
    EXPECT_EQ(list.Objects(0), &a);
    EXPECT_EQ(list.Objects(2), &c);
    EXPECT_EQ(list.IndexOfObject(&b), 1);
    list.Delete(0);
    EXPECT_EQ(list.Objects(0), &b);
    TStringList copy;
    copy.Assign(&list);
    // With alpha deleted the list is beta, gamma, plain, so index 1 is gamma and its object came
    // along with the copy.
    EXPECT_EQ(copy.Objects(1), &c);
    list.SetText("x\r\ny");
    // New text replaces strings and objects together, so no old pointer stays behind at the same
    // index.
    EXPECT_EQ(list.Objects(1), nullptr);
    EXPECT_EQ(list.IndexOfObject(&b), -1);
    EXPECT_THROW(list.Objects(2), EComponentError);
}
