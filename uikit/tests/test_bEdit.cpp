// The skinned edit with history, its completion source and the registry helpers.

#include "LustrelKit/bAutoCompleteEdit.h"
#include "LustrelKit/bButtons.h"
#include "LustrelKit/bEdit.h"
#include "LustrelKit/bForm.h"
#include "LustrelKit/bRegTools.h"

#include "kit_test_util.h"

#include "qlnplatform/Forms.h"
#include "qlnplatform/Registry.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QTest>
#include <QVariant>

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// Types the entries one after another, each followed by leaving the edit.
void typeEntries(TLustrelEdit &edit, const QStringList &entries)
{
    for (const QString &e : entries) {
        edit.SetText(e);
        // AddToHistory takes no argument and works on the text the edit holds at that moment, so
        // SetText has to come first on each round.
        edit.AddToHistory();
    }
}

} // namespace

// The checks build on each other: values written early are read again further down, so their order
// matters. The one-path form cuts at the last backslash, so "Software\\T\\Tools\\Count" names the
// same value as the pair "Software\\T\\Tools" and "Count".
TEST(bRegTools, PathsTypesAndLists)
{
    const HKEY cu = HKEY_CURRENT_USER;
    // Without a backslash there is no key part to split off: the write must report failure, and
    // the read falls back to its default, 9.
    EXPECT_FALSE(RegWriteString(cu, "NoBackslash", "x"));
    EXPECT_EQ(RegReadIntegerDef(cu, "NoBackslash", 9), 9);
    ASSERT_TRUE(RegWriteString(cu, "Software\\T\\Tools\\Name", "text"));
    ASSERT_TRUE(RegWriteInteger(cu, "Software\\T\\Tools\\Count", 12));
    EXPECT_EQ(RegReadStringDef(cu, "Software\\T\\Tools", "Name", "d"), "text");
    EXPECT_EQ(RegReadStringDef(cu, "Software\\T\\Tools", "Count", "d"), "d"); // not text
    EXPECT_EQ(RegReadIntegerDef(cu, "Software\\T\\Tools\\Name", 3), 3);        // not integer
    EXPECT_EQ(RegReadInteger(cu, "Software\\T\\Tools", "Count"), 12);
    ASSERT_TRUE(RegWriteInteger(cu, "Software\\T\\Tools\\Flag", 5));
    EXPECT_TRUE(RegReadBool(cu, "Software\\T\\Tools", "Flag")); // any non-zero
    EXPECT_TRUE(RegReadBoolDef(cu, "Software\\T\\Tools", "Missing", true));
    // -5000000000 does not fit 32 bits, so despite their names the DWORD helpers must carry a
    // 64-bit signed value both ways.
    ASSERT_TRUE(RegWriteDWORD(cu, "Software\\T\\Tools", "Big", -5000000000LL));
    EXPECT_EQ(RegReadDWORD(cu, "Software\\T\\Tools", "Big"), -5000000000LL);
    EXPECT_EQ(RegReadDWORDDef(cu, "Software\\T\\Tools", "Missing", 77), 77);
    quint8 buf[4] = {0, 0, 0, 0};
    // Five bytes are stored but only four are asked for. The read must stop at the buffer's size,
    // return 4 and leave the fourth stored byte in buf[3].
    ASSERT_TRUE(RegWriteBinary(cu, "Software\\T\\Tools", "Bin", "\x01\x02\x03\x04\x05", 5));
    EXPECT_EQ(RegReadBinary(cu, "Software\\T\\Tools", "Bin", buf, 4), 4);
    EXPECT_EQ(buf[3], 4);
    // The result is the number of bytes read, 0 for a missing value, while the buffer is filled
    // with the default byte. buf[0] held 1 from the read before, so 0xAB proves it was
    // overwritten.
    EXPECT_EQ(RegReadBinaryDef(cu, "Software\\T\\Tools", "Missing", buf, 4, 0xAB), 0);
    EXPECT_EQ(buf[0], 0xAB);
    EXPECT_TRUE(RegCreateKey(cu, "Software\\T", "Made"));
    EXPECT_TRUE(RegKeyExists(cu, "Software\\T\\Made"));
    EXPECT_FALSE(RegKeyExists(cu, "Software\\T\\Never"));
    QStringList list;
    EXPECT_TRUE(RegSaveList(cu, "Software\\T", "List", QStringList{"a", "b"}));
    EXPECT_TRUE(RegLoadList(cu, "Software\\T", "List", list));
    EXPECT_EQ(list, (QStringList{"a", "b"}));
    // An empty list saves successfully but loads as false. The target still holds "a" and "b"
    // here, so the load must clear it even though it reports nothing found.
    EXPECT_TRUE(RegSaveList(cu, "Software\\T", "Empty", QStringList{}));
    EXPECT_FALSE(RegLoadList(cu, "Software\\T", "Empty", list));
    EXPECT_TRUE(list.isEmpty());
}

TEST(bEdit, CompletionSourceEnumerates)
{
    TLustrelAutoCompleteEdit edit(nullptr);
    edit.SetAutoCompleteItems(QStringList{"one", "two", "three"});
    TAutoCompleteSource source(&edit);
    QStringList got;
    int fetched = 0;
    EXPECT_EQ(source.Next(2, got, &fetched), AC_S_OK);
    EXPECT_EQ(got, (QStringList{"one", "two"}));
    // The clone is taken at index 2 and keeps its own position: the source then moves on to 3, yet
    // the clone still delivers "three" afterwards.
    std::unique_ptr<TAutoCompleteSource> clone = source.Clone();
    // Two are asked for and one is left: the call hands over what there is, sets the count to 1
    // and answers AC_S_FALSE, so that result does not mean an empty list.
    EXPECT_EQ(source.Next(2, got, &fetched), AC_S_FALSE);
    EXPECT_EQ(fetched, 1);
    EXPECT_EQ(got, QStringList{"three"});
    EXPECT_EQ(clone->Next(5, got), AC_S_FALSE);
    EXPECT_EQ(got, QStringList{"three"});
    // The index is already 3, the number of items, and skipping past the end must leave it there
    // instead of moving to 13.
    EXPECT_EQ(source.Skip(10), AC_S_FALSE);
    EXPECT_EQ(source.Index(), 3);
    EXPECT_EQ(source.Reset(), AC_S_OK);
    // From 0 the skip goes to 1 and Next takes "two", which leaves index 2. The refused calls that
    // follow must not move it.
    EXPECT_EQ(source.Skip(1), AC_S_OK);
    EXPECT_EQ(source.Next(1, got), AC_S_OK);
    EXPECT_EQ(got, QStringList{"two"});
    // The enumeration's counts are unsigned: a negative one is refused, the index stays.
    EXPECT_EQ(source.Skip(-2), AC_E_INVALIDARG);
    EXPECT_EQ(source.Index(), 2);
    // Starting at 7 shows that the refused call itself writes 0 into the count.
    int fetchedNow = 7;
    EXPECT_EQ(source.Next(-1, got, &fetchedNow), AC_E_INVALIDARG);
    EXPECT_EQ(fetchedNow, 0);
    EXPECT_EQ(source.Index(), 2);
}

TEST(bEdit, ManyItemsAddedRebuildTheSuggestionsOnce)
{
    TForm form(nullptr);
    form.SetBounds(100, 100, 300, 120);
    auto *edit = new TLustrelEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 10, 200, 21);
    edit->SetUseHistory(true);
    ASSERT_NE(edit->Completer(), nullptr);
    QAbstractItemModel *model = edit->Completer()->model();
    int rebuilds = 0;
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++rebuilds; });
    for (int i = 0; i < 5000; ++i)
        edit->AutoCompleteItems()->Add(QStringLiteral("entry %1").arg(i));
    // The 5000 additions must share a single model reset, done by the time the pending events have
    // run. One reset per addition would make filling a long list very slow.
    QCoreApplication::processEvents();
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(model->rowCount(), 5000);

    // A key typed before the events run already sees what was just added.
    form.Show();
    // The window system activates the window and gives focus in its own time, so both are waited
    // for before keys are sent.
    ASSERT_TRUE(kittest::waitFor([&] { return form.isActiveWindow(); }));
    edit->SetFocus();
    ASSERT_TRUE(kittest::waitFor([&] { return edit->Editor()->hasFocus(); }));
    // No events are processed between this addition and the typing. "ze" fits only "zeta", as the
    // other 5000 items begin with "entry", hence one completion.
    edit->AutoCompleteItems()->Add(QStringLiteral("zeta"));
    QTest::keyClicks(edit->Editor(), "ze");
    EXPECT_EQ(edit->Completer()->completionCount(), 1);
    EXPECT_EQ(model->rowCount(), 5001);
}

TEST(bEdit, DamagedHistoryLoadsNoBlankEntries)
{
    struct Case
    {
        // The name serves as registry subkey, as the edit's name and as trace label. It must
        // differ from case to case: a "2" left in a shared key would fill the hole that edGap
        // needs.
        const char *name;
        int items;
        std::vector<std::pair<const char *, QVariant>> values;
        QStringList expected;
    };
    // Items holds the count and the entries are named from "1" up. A count that is too large, even
    // INT_MAX, must still give just the stored entries; a missing, blank or non-text entry is
    // passed over without ending the load; an entry numbered above the count is ignored.
    const Case cases[] = {
        {"edCountTooLarge", 3, {{"1", "a"}, {"2", "b"}}, {"a", "b"}},
        {"edCountMax", INT_MAX, {{"1", "a"}, {"2", "b"}}, {"a", "b"}},
        {"edWrongType", 3, {{"1", "a"}, {"2", 5}, {"3", "c"}}, {"a", "c"}},
        {"edGap", 3, {{"1", "a"}, {"3", "c"}}, {"a", "c"}},
        {"edStoredBlank", 3, {{"1", ""}, {"2", "  "}, {"3", "c"}}, {"c"}},
        {"edBeyondCount", 1, {{"1", "a"}, {"2", "old"}}, {"a"}},
    };
    const QString prefix = QStringLiteral("Software\\Damaged\\History");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner braces end this registry object, and with it the open key, before the edit
            // is created and reads the values.
            TRegistry reg;
            reg.SetRootKey(HKEY_CURRENT_USER);
            ASSERT_TRUE(reg.OpenKey(prefix + u'\\' + QString::fromLatin1(c.name), true));
            reg.WriteInteger("Items", c.items);
            for (const auto &[name, value] : c.values) {
                // The variant's type decides the registry type, so the 5 in edWrongType is stored
                // as an integer where the edit expects text.
                if (value.typeId() == QMetaType::Int)
                    reg.WriteInteger(name, value.toInt());
                else
                    reg.WriteString(name, value.toString());
            }
        }
        TForm form(nullptr);
        // Name, prefix and SaveHistory together decide what is read and from where. They are set
        // inside the loading bracket, and the list must be filled once EndLoading has returned.
        form.BeginLoading();
        auto *edit = new TLustrelEdit(&form);
        edit->SetName(c.name);
        edit->SetRegPathPrefix(prefix);
        edit->SetSaveHistory(true);
        form.EndLoading();
        EXPECT_EQ(edit->AutoCompleteItems()->toQStringList(), c.expected);
    }
}

TEST(bEdit, HistoryKeepsTheNewestEntriesOnceEach)
{
    TLustrelEdit edit(nullptr);
    EXPECT_EQ(edit.Height(), 21);
    EXPECT_EQ(edit.HistoryLimit(), 5);
    EXPECT_FALSE(edit.AutoCompleteEnabled());
    // Without UseHistory nothing is kept.
    typeEntries(edit, {"x"});
    EXPECT_EQ(edit.AutoCompleteItems()->Count(), 0);

    edit.SetUseHistory(true);
    EXPECT_TRUE(edit.AutoCompleteEnabled());
    EXPECT_EQ(edit.AutoCompleteOptions(), TAutoCompleteOptions(acoAutoSuggest | acoUpDownKeyDropsList));
    // Six entries meet the default limit of 5, so the oldest, "e1", has to go.
    typeEntries(edit, {"e1", "e2", "e3", "e4", "e5", "e6"});
    EXPECT_EQ(edit.AutoCompleteItems()->toQStringList(), (QStringList{"e2", "e3", "e4", "e5", "e6"}));
    typeEntries(edit, {"E3", "   ", ""}); // case-only difference and blanks add nothing
    EXPECT_EQ(edit.AutoCompleteItems()->toQStringList(), (QStringList{"e2", "e3", "e4", "e5", "e6"}));

    // A list loaded longer than the limit shrinks by one entry per call.
    edit.SetAutoCompleteItems(QStringList{"a", "b", "c", "d", "e", "f", "g", "h"});
    // "b" is already among the eight entries and is not added again, but the call still drops the
    // oldest, "a". That leaves seven with "b" in front.
    typeEntries(edit, {"b"});
    EXPECT_EQ(edit.AutoCompleteItems()->Count(), 7);
    EXPECT_EQ(edit.AutoCompleteItems()->Strings(0), "b");
    // A negative limit switches the trimming off: 7 entries plus 2 new ones give 9.
    edit.SetHistoryLimit(-1);
    typeEntries(edit, {"new1", "new2"});
    EXPECT_EQ(edit.AutoCompleteItems()->Count(), 9);
}

TEST(bEdit, SavedHistoryLayoutAndReload)
{
    {
        // The form owns the edit, so the end of this block destroys both. That is when "gamma" is
        // recorded, which is why the registry is read only after the block.
        TForm form(nullptr);
        form.BeginLoading();
        auto *edit = new TLustrelEdit(&form);
        edit->SetName("edDBKey");
        edit->SetUseHistory(true);
        edit->SetSaveHistory(true);
        form.EndLoading();
        typeEntries(*edit, {"alpha", "beta"});
        edit->SetText("gamma"); // added once more when the edit goes
    }
    // No prefix was set, so this is the default location, with the edit's name as the last part of
    // the key.
    const QString key = "Software\\Quillon\\QLN Windows Client\\History\\edDBKey";
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKeyReadOnly(key));
    // The stored layout is a count plus values numbered from 1, oldest first. Changing it would
    // lose the histories users already have.
    EXPECT_EQ(reg.ReadInteger("Items"), 3);
    EXPECT_EQ(reg.ReadString("1"), "alpha");
    EXPECT_EQ(reg.ReadString("2"), "beta");
    EXPECT_EQ(reg.ReadString("3"), "gamma");

    TForm form(nullptr);
    form.BeginLoading();
    auto *edit = new TLustrelEdit(&form);
    edit->SetName("edDBKey");
    edit->SetSaveHistory(true);
    form.EndLoading();
    EXPECT_EQ(edit->AutoCompleteItems()->toQStringList(), (QStringList{"alpha", "beta", "gamma"}));
}

TEST(bEdit, EnterWithTheSuggestionsOpenDoesNotPressTheDefaultButton)
{
    TForm form(nullptr);
    form.SetBounds(100, 100, 300, 120);
    auto *edit = new TLustrelEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 10, 200, 21);
    edit->SetUseHistory(true);
    edit->SetAutoCompleteItems(QStringList{"alpha", "alpine", "beta"});
    auto *ok = new TLustrelButton(&form);
    ok->SetParent(&form);
    ok->SetBounds(10, 50, 75, 25);
    ok->SetDefault(true);
    int clicks = 0;
    ok->OnClick = [&](TObject *) { ++clicks; };
    form.Show();
    ASSERT_TRUE(kittest::waitFor([&] { return form.isActiveWindow(); }));
    edit->SetFocus();
    ASSERT_TRUE(kittest::waitFor([&] { return edit->Editor()->hasFocus(); }));
    QTest::keyClicks(edit->Editor(), "al");
    QAbstractItemView *popup = edit->Completer()->popup();
    ASSERT_TRUE(kittest::waitFor([&] { return popup->isVisible(); }));
    EXPECT_EQ(edit->Completer()->completionCount(), 2);
    // While the list is open the popup receives the keyboard, so Return is sent there and not to
    // the editor. It must close the list and go no further.
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(clicks, 0);
    // With the list closed, Enter reaches the default button.
    QTest::keyClick(edit->Editor(), Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
}

TEST(bEdit, DropButtonReadOnlyAndAlignment)
{
    TForm form(nullptr);
    auto *edit = new TLustrelEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 10, 120, 21);
    int drops = 0, closes = 0;
    // The handler runs while the button is still drawn pressed. The state must be back to bsUp
    // once the list has closed.
    edit->OnDropDown = [&](TObject *) {
        ++drops;
        EXPECT_EQ(edit->ButtonState(), bsDown);
    };
    edit->OnCloseUp = [&](TObject *) { ++closes; };
    edit->DoDropDown(); // no button: nothing
    EXPECT_EQ(drops, 0);
    edit->SetDropButtonVisible(true);
    // The text area gives up 15 pixels of width to the button: 120 - 8 - 15 = 97 wide and 21 - 7 =
    // 14 high.
    EXPECT_EQ(edit->Editor()->geometry(), QRect(4, 4, 120 - 8 - 15, 21 - 7));
    form.Show();
    kittest::waitFor([&] { return edit->isVisible(); });
    // The button's left line is at x = 120 - 18 = 102, so a click at 110 falls inside it. One
    // click brings both the drop and the close event.
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(120 - 10, 10));
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(edit->ButtonState(), bsUp);
    QTest::keyClick(edit->Editor(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(drops, 2);

    const QImage img = kittest::shot(edit);
    // The drop arrow in its up colour, and the button's left line.
    EXPECT_EQ(kittest::pixel(img, 120 - 18 + 8, 4 + 6), TColor(0xAAAAAA));
    EXPECT_EQ(kittest::pixel(img, 120 - 18, 8), TColor(0xCCCCCC));

    edit->SetReadOnly(true);
    EXPECT_TRUE(edit->ReadOnly());
    // Read-only shows in the inner editor's text colour. A grey has three equal bytes, so the byte
    // order of TColor plays no part here.
    EXPECT_EQ(QColorToColor(edit->Editor()->palette().color(QPalette::Text)), TColor(0x9E9E9E));
    edit->SetAlignment(taRightJustify);
    EXPECT_TRUE(edit->Editor()->alignment() & Qt::AlignRight);
}

// Renders a plain edit, one with the drop button and a read-only one on a wallpaper form.
TEST(bEdit, ReviewSheet)
{
    TLustrelForm form(nullptr);
    form.SetBounds(0, 0, 260, 110);
    const char *texts[] = {"Plain edit", "With drop button", "Read-only"};
    // The loop index chooses the variant: row 0 is plain, row 1 has the button, row 2 is
    // read-only, placed at y = 10, 40 and 70.
    for (int i = 0; i < 3; ++i) {
        auto *edit = new TLustrelEdit(&form);
        edit->SetParent(&form);
        edit->SetBounds(10, 10 + i * 30, 200, 21);
        edit->SetText(QString::fromLatin1(texts[i]));
        edit->SetDropButtonVisible(i == 1);
        edit->SetReadOnly(i == 2);
    }
    form.Show();
    kittest::waitFor([&] { return form.isVisible(); });
    // Only the saving of the picture is checked; how the edits look is left to whoever opens it.
    EXPECT_TRUE(form.grab().toImage().save(QStringLiteral(QLN_BINARY_DIR "/bEdit_review.png")));
}
