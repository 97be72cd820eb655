// File download: the target that holds back the server's two trailing bytes, the progress
// line's shortened name, 64-bit progress, and SimpleDownload / TffDownload against the
// reference server (bodies of 0, 1, 2 bytes, open or save, series, errors, cancel, a server
// that dies in the middle).
#include "fake_mainform.h"
#include "modal_answers.h"
#include "qlnlib/confirmdownload.h"
#include "qlnlib/downloader.h"
#include "qlnlib/qlndlg.h"

#ifdef QLN_HAVE_REFERENCE_SERVER
#include "ReferenceServer.h"
#include "qlntest/shared_server.h"
#endif

#include "LustrelKit/bButtons.h"
#include "LustrelKit/bDialogs.h"
#include "LustrelKit/bLabel.h"
#include "LustrelKit/bProgressBar.h"
#include "LustrelKit/bSystemDialogs.h"

#include "qlnplatform/Forms.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>

using transfertest::ModalAnswers;
using transfertest::waitFor;

namespace {

// The index term repeats after 256 bytes, and i / 977 shifts it by one more every 977 bytes, so a
// lost or swapped piece shows up as a difference. With seed 0 the bytes start 0, 131, 6 (262 &
// 0xFF). Another seed shifts each byte, so that files of one test can be told apart.
QByteArray pattern(qint64 size, int seed = 0)
{
    // The loop below writes each byte, so nothing uninitialized is left; a size of 0 gives an
    // empty array.
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char((i * 131 + i / 977 + seed) & 0xFF);
    return data;
}

// A file that cannot be opened yields a marker text instead of an empty array, because several
// tests expect an empty file and must not pass when there is no file at all.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates the missing folders first, so names such as "series/f0.bin" work. A failed ASSERT
// returns from this helper alone: the calling test is marked as failed but runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Entries of a folder, the temporary files of a download included.
QStringList entries(const QString &dir)
{
    // Hidden adds names that start with a dot. The order by name lets the tests compare the result
    // with a literal list.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The templates behind the captions the tests expect: "602" takes name, bytes done and size, "521"
// takes bytes done and total. Changing a text here means changing the literal captions in the
// tests too.
void setTexts(FakeMainForm &form)
{
    form.strings = {
        {"19", "Save"},
        {"20", "Cancel"},
        {"518", "Downloading files"},
        {"521", "Total: %s of %s bytes"},
        {"600", "Download %s"},
        {"602", "%s: %s of %s bytes"},
        {"603", "Cancel the download?"},
        {"608", "Open"},
        {"609", "Do you want to open %s or save it?"},
    };
}

// The text of the kit's message window.
QString messageText(QWidget *modal)
{
    // Collects the captions of all labels in the window, one per line, so callers should look for
    // a part of the text and not compare the whole.
    QStringList texts;
    for (TLabel *label : modal->findChildren<TLabel *>())
        texts << label->Caption();
    return texts.join(QLatin1Char('\n'));
}

// Runs from the ModalAnswers timer, inside the window's own modal loop. A kit form ends that loop
// through its modal result; other windows are simply closed.
void closeModal(QWidget *modal)
{
    if (auto *form = dynamic_cast<TCustomForm *>(modal))
        form->SetModalResult(mrOk);
    else
        modal->close();
}

// Objects released with deleteLater() go away when an event loop handles the posted event, and a
// test body does not run in one. Without this call a QPointer to a window that frees itself would
// still be set.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Gives a series window the figures of one file without a server: nobody listens on port 1,
// so the call fails with one error box but leaves the file's name and sizes set.
void primeSeriesFile(TffDownload &w, const QString &display, qint64 doneBefore, qint64 size)
{
    // The global path is left pointing at the dead port afterwards; a test that goes on to a real
    // server has to set QLN_Path itself.
    QLN_Path = QStringLiteral("http://127.0.0.1:1/qln/");
    QTemporaryDir dir;
    // The answer must be queued before LoadFile, since the error box blocks that call until the
    // timer closes it. A second box would find the queue empty and be listed in unexpected.
    ModalAnswers answers;
    answers.then([](QWidget *modal) { closeModal(modal); });
    EXPECT_FALSE(w.LoadFile(display, dir.filePath(display), display, doneBefore, size));
    EXPECT_TRUE(answers.allAnswered());
    EXPECT_TRUE(answers.unexpected.isEmpty());
}

} // namespace

// The target cannot know which piece is the last one, so the two trailing bytes may arrive whole,
// divided over two pieces, or with content in front of them. The splits cover these cases: {998,
// 2} brings them alone, {999, 1} divides them, {1000} hides them in one piece.
TEST(DownloadTarget, HoldsBackTheLastTwoBytesHoweverTheBodyIsSplit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.bin"));
    const QByteArray body = pattern(1000);
    // Piece sizes, repeated until the body is used up.
    const QList<QList<int>> splits = {{1000},   {1},      {2},    {3},      {1, 1, 998},
                                      {999, 1}, {998, 2}, {2, 1}, {7, 1, 1}};
    for (const QList<int> &split : splits) {
        // Sizes 0, 1 and 2 must all end as an empty file, size 3 as one byte. For size 0 nothing
        // is written at all, and Commit still has to create the file.
        for (int size : {0, 1, 2, 3, 1000}) {
            // Otherwise the file of the previous round could satisfy the checks of this one.
            QFile::remove(path);
            {
                // The inner block destroys the target before the folder is listed, so the check
                // for leftovers covers its destructor as well.
                qln::DownloadTarget target(path);
                int at = 0, i = 0;
                while (at < size) {
                    // The pieces repeat cyclically and the last one is cut to what remains: size 3
                    // with {2, 1} gives 2 and 1, size 1000 with {3} ends with a piece of 1.
                    const int n = std::min(split[i++ % split.size()], size - at);
                    target.WriteBuffer(body.constData() + at, n);
                    at += n;
                }
                // Received() counts the held-back bytes too: 1000 here, while the file gets 998.
                EXPECT_EQ(target.Received(), size);
                target.Commit();
            }
            EXPECT_EQ(readFile(path), body.left(std::max(size - 2, 0)))
                << "size " << size << " split " << split[0];
            EXPECT_EQ(entries(dir.path()), QStringList{"out.bin"});
        }
    }
}

TEST(DownloadTarget, WithoutCommitTheOldFileStaysAndNoTemporaryFileIsLeft)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keep.txt"));
    writeFile(path, "old content");
    {
        qln::DownloadTarget target(path);
        // Twenty bytes are more than the two held back, so there is real content that could have
        // reached the old file.
        target.WriteBuffer("new content and more", 20);
        EXPECT_EQ(readFile(path), "old content") << "the body goes to a file of its own";
    }
    EXPECT_EQ(readFile(path), "old content");
    EXPECT_EQ(entries(dir.path()), QStringList{"keep.txt"});

    // Both bad paths, a missing parent folder and a path that is itself a folder, fail in the
    // constructor, before a single byte is written.
    EXPECT_THROW(qln::DownloadTarget(dir.filePath(QStringLiteral("no/such/folder/x"))),
                 EFCreateError);
    EXPECT_THROW(qln::DownloadTarget(dir.path()), EFCreateError);
}

// The position reported is the number of bytes already stored: pieces of 3, 2 and 1 bytes give 0,
// 3 and 5. The final 6 is never reported, so a progress bar fed from here stops short of the end
// by the size of the last piece.
TEST(DownloadProgressStream, ReportsThePositionBeforeEachPiece)
{
    TDownloadProgressStream stream;
    QList<qint64> reports;
    stream.OnProgress = [&](qint64 p) { reports << p; };
    stream.WriteBuffer("abc", 3);
    stream.WriteBuffer("de", 2);
    stream.WriteBuffer("f", 1);
    EXPECT_EQ(reports, (QList<qint64>{0, 3, 5})) << "no report after the last piece";
    EXPECT_EQ(stream.Bytes(), "abcdef");

    TDownloadProgressStream quiet;
    // An unset handler must be skipped; calling an empty std::function would throw.
    quiet.WriteBuffer("x", 1); // no handler
    EXPECT_EQ(quiet.Size(), 1);
}

TEST(DownloadUrl, EncodesTheServerNameInTheQuery)
{
    FakeShell shell;
    // The backslash checks that the base path is turned into a proper URL before the script path
    // is appended.
    QLN_Path = QStringLiteral("http://host\\qln");
    // Left as they are, & and # would end the filename value early and + would be read as a space
    // on the server. The slash becomes %2F, and the Cyrillic letter becomes its two UTF-8 bytes,
    // D1 91.
    EXPECT_EQ(qln::downloadUrl(QStringLiteral("a b&c=d#e+f%g/ё.txt")),
              "http://host/qln/common/soap/scripts/"
              "getfile.php?filename=a%20b%26c%3Dd%23e%2Bf%25g%2F%D1%91.txt");
}

class DownloadWindow : public ::testing::Test
{
protected:
    void SetUp() override { setTexts(shell.form); }
    FakeShell shell;
};

TEST_F(DownloadWindow, SingleFileLayoutAndTexts)
{
    QPointer<TffDownload> w = new TffDownload(nullptr);
    w->InitInterface(false, QStringLiteral("report.pdf"), 1234);
    EXPECT_EQ(w->Caption(), "Download report.pdf");
    EXPECT_EQ(w->btnCancel->Caption(), "Cancel");
    // A single file has no overall bar or total line, so the window is 40 pixels lower than the
    // 210 of the series layout.
    EXPECT_EQ(w->ClientHeight(), 170);
    EXPECT_EQ(w->btnCancel->Top(), 136);
    EXPECT_FALSE(w->lbTotalInfo->Visible());
    EXPECT_FALSE(w->slTotal->Visible());
    EXPECT_EQ(w->slProgress->Max(), 1234);
    EXPECT_TRUE(w->btnCancel->Cancel());
    delete w;
}

TEST_F(DownloadWindow, ALongNameIsCutFromTheFrontUntilTheLineFits)
{
    std::unique_ptr<TffDownload> w(new TffDownload(nullptr));
    w->InitInterface(false, QStringLiteral("x"), 5000);
    // The expected width is measured with the window's own font and the full text of the line,
    // because the name shares the label with the byte counts.
    const QFontMetrics metrics(w->Font()->ToQFont());
    const int width = w->lbInfo->Width();
    // Must stay the same as text "602" filled with 0 done of 5000, the size given to InitInterface
    // above; otherwise the limits checked below would be off.
    auto line = [&](const QString &name) {
        return QStringLiteral("%1: 0 of 5000 bytes").arg(name);
    };

    EXPECT_EQ(w->CutInfoLabel(QStringLiteral("short.txt")), "short.txt");
    const QStringList names = {
        QStringLiteral("quarterly-report-of-the-northern-division-for-the-board-meeting-2024.pdf"),
        QString(2000, QChar(u'w')) + QStringLiteral(".txt"),
        QStringLiteral("Отчёт_о_продажах_северного_филиала_за_первый_квартал_две_тысячи_двадцать_"
                       "четвёртого_года.xlsx"),
        QStringLiteral("تقرير المبيعات الشهري للفرع الشمالي في السنة المالية الحالية والسابقة.pdf"),
    };
    for (const QString &name : names) {
        const QString cut = w->CutInfoLabel(name);
        ASSERT_TRUE(cut.startsWith("...")) << cut.toStdString();
        // What follows the three dots must be an unchanged end of the name, which keeps the file
        // extension visible.
        const QString tail = cut.mid(3);
        EXPECT_TRUE(name.endsWith(tail));
        EXPECT_LE(metrics.horizontalAdvance(line(cut)), width);
        // One more character would not fit: the tail is the longest that does.
        const QString longer = name.right(tail.size() + 1);
        // Together with the check above this pins the cut from both sides: it fits, and one
        // character more does not. The whole line is measured each time because joined scripts
        // such as Arabic change shape, so widths of single characters do not add up.
        EXPECT_GT(metrics.horizontalAdvance(line("..." + longer)), width) << name.toStdString();
    }
    // A format so wide that nothing of the name fits leaves the dots.
    shell.form.strings["602"] = QString(400, QChar(u'M')) + " %s %s %s";
    w->InitInterface(false, QStringLiteral("x"), 1);
    EXPECT_EQ(w->CutInfoLabel(QStringLiteral("name.txt")), "...");
}

// Guards against 32-bit arithmetic in the counters and against overflow in the bars, whose
// positions are int while the byte counts are qint64.
TEST_F(DownloadWindow, SeriesProgressCountsBeyondFourGigabytes)
{
    std::unique_ptr<TffDownload> w(new TffDownload(nullptr));
    // 5368709120 bytes, above both INT_MAX and the unsigned 32-bit limit, so the overall bar has
    // to work on a reduced scale while the caption shows exact bytes.
    const qint64 fiveGiB = 5ll << 30;
    w->InitInterface(fiveGiB);
    EXPECT_EQ(w->Caption(), "Downloading files");
    EXPECT_TRUE(w->lbTotalInfo->Visible());
    EXPECT_EQ(w->ClientHeight(), 210);
    EXPECT_GT(w->slTotal->Max(), 0);
    EXPECT_LE(w->slTotal->Max(), INT_MAX);
    // 1 GiB counts as done before this file and the file has 4 GiB, so the file's end is also the
    // end of the series: 1 + 4 = 5 GiB.
    primeSeriesFile(*w, QStringLiteral("big.iso"), 1ll << 30, 4ll << 30);
    w->UpdateProgress(4ll << 30);
    EXPECT_EQ(w->TotalPosition(), fiveGiB);
    EXPECT_EQ(w->lbTotalInfo->Caption(), "Total: 5368709120 of 5368709120 bytes");
    EXPECT_EQ(w->slTotal->Position(), w->slTotal->Max());
    EXPECT_EQ(w->slProgress->Position(), w->slProgress->Max());
    EXPECT_EQ(w->lbInfo->Caption(), "big.iso: 4294967296 of 4294967296 bytes");
    w->UpdateProgress(2ll << 30);
    // 1 GiB before plus 2 GiB of this file is 3 of 5 GiB. The tolerance allows for the rounding of
    // the scaled position.
    EXPECT_NEAR(double(w->slTotal->Position()) / w->slTotal->Max(), 3.0 / 5.0, 1e-6);
}

TEST_F(DownloadWindow, AMismatchedTranslationNeverStopsTheTransfer)
{
    // The values still go in when the placeholders are %d instead of %s.
    shell.form.strings["602"] = "%s: %d of %d bytes";
    // Three placeholders for two values cannot be filled, so the raw text is expected in the
    // label, and no exception.
    shell.form.strings["521"] = "%s of %s, %s left";
    std::unique_ptr<TffDownload> w(new TffDownload(nullptr));
    w->InitInterface(100);
    primeSeriesFile(*w, QStringLiteral("a.txt"), 10, 50);
    w->UpdateProgress(40);
    EXPECT_EQ(w->lbInfo->Caption(), "a.txt: 40 of 50 bytes");
    EXPECT_EQ(w->lbTotalInfo->Caption(), "%s of %s, %s left") << "shown as it is when nothing fits";
}

TEST_F(DownloadWindow, ConfirmWindowSavesByDefaultAndCancelFetchesNothing)
{
    // The window is examined without being shown; the second half of the test reaches the same
    // class through TffDownload.
    TffConfirmDownload confirm(nullptr);
    confirm.InitInfo(QStringLiteral("plan.docx"));
    EXPECT_EQ(confirm.Caption(), "Download plan.docx");
    EXPECT_EQ(confirm.lbInfo->Caption(), "Do you want to open plan.docx or save it?");
    EXPECT_EQ(confirm.btnOpen->Caption(), "Open");
    EXPECT_EQ(confirm.btnSave->Caption(), "Save");
    EXPECT_EQ(confirm.btnSave->TabOrder(), 0);
    EXPECT_TRUE(confirm.btnCancel->Cancel());

    // Esc in the question window: InitInterface raises the silent abort.
    ModalAnswers answers;
    // InitInterface with true as its first argument does not return until the question is
    // answered, so the key press has to come from the timer, and the answer must be queued before
    // the call.
    answers.then([](QWidget *modal) {
        auto *c = dynamic_cast<TffConfirmDownload *>(modal);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->ActiveControl(), c->btnSave) << "Save has the focus when the window opens";
        // The key goes to the focused Save button, as it would from a keyboard; the abort expected
        // below shows that Esc still ends up as Cancel.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(c->btnSave, &esc);
    });
    std::unique_ptr<TffDownload> w(new TffDownload(nullptr));
    EXPECT_THROW(w->InitInterface(true, QStringLiteral("plan.docx"), 10), EAbort);
    EXPECT_TRUE(answers.allAnswered());
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(", ").toStdString();
}

#ifdef QLN_HAVE_REFERENCE_SERVER

using qln::testing::ReferenceServer;

namespace {

// Runs the download code against one server shared by the tests of this fixture. SetUp points
// QLN_Path at it and swaps the file opener and the message box for recorders; TearDown has to undo
// this, because those settings are global and the recorders refer to the fixture.
class DownloadServer : public qlntest::SharedServerTest<DownloadServer>
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so the tests use s_server
        // without checking it again.
        ASSERT_NE(s_server, nullptr) << "reference server did not start: " << s_error.toStdString();
        setTexts(shell.form);
        QLN_Path = s_server->baseUrl();
        // Qt takes the temporary folder from TMPDIR on Unix. Both QTemporaryDir members were
        // created before this line, so they lie in the real temporary folder and tmp starts empty.
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        // Records the path and reports success, so that no program is started for the downloaded
        // file.
        qln::setFileOpener([this](const QString &f) {
            opened << f;
            return true;
        });
        // The answer is read when the question is asked, so a test can change cancelAnswer between
        // downloads. The former function is kept for TearDown.
        previousAsk = qln::setMessageDlgFunc([this](const qln::MessageDlgRequest &r) {
            questions << r.message;
            return cancelAnswer;
        });
    }
    void TearDown() override
    {
        // Both handlers capture this and would point to a destroyed fixture if they stayed
        // installed.
        qln::setFileOpener(nullptr);
        qln::setMessageDlgFunc(previousAsk);
        qunsetenv("TMPDIR");
        // Windows still waiting for deletion go now, while shell and the other members exist.
        flushDeletes();
    }
    QString serverFile(const QString &name, const QByteArray &content)
    {
        const QString path = s_server->filesDir() + QLatin1Char('/') + name;
        writeFile(path, content);
        return path;
    }
    int getfileRequests(const QString &name)
    {
        int n = 0;
        // Each comparison adds 1 or 0. The decoded filename is compared, so names with spaces or
        // umlauts can be given as they are.
        for (const QJsonObject &line : s_server->requestLog())
            n += line.value("script").toString().endsWith("getfile.php") &&
                 line.value("decoded").toObject().value("filename").toString() == name;
        return n;
    }

    FakeShell shell;
    QTemporaryDir dir;
    QTemporaryDir tmp;
    QStringList opened;
    QStringList questions;
    // mrYes agrees to cancel the download; mrNo lets it continue.
    int cancelAnswer = mrYes;
    qln::MessageDlgFunc previousAsk;
};

// The trailer-less answers of getfile.php for one test.
struct RawBodies
{
    // The server is shared, so the setting must not outlive the test. The destructor puts "crlf"
    // back even when a failed ASSERT leaves the test early. The server is not owned.
    explicit RawBodies(ReferenceServer *s) : server(s)
    {
        EXPECT_TRUE(server->admin({"set-setting", "getfile_trailer", "none"}));
    }
    ~RawBodies() { EXPECT_TRUE(server->admin({"set-setting", "getfile_trailer", "crlf"})); }
    ReferenceServer *server;
};

} // namespace

TEST_F(DownloadServer, SimpleDownloadStoresTheFileAndReportsEachPiece)
{
    // The extra 17 bytes keep the length off a round block size, so the body is unlikely to end on
    // a full piece.
    const QByteArray content = pattern(3 * 1024 * 1024 + 17);
    // The folder, the space, the umlaut and the & must all survive the trip through the query
    // string.
    serverFile(QStringLiteral("dl/big file ü&x.bin"), content);
    const QString local = dir.filePath(QStringLiteral("big.bin"));
    writeFile(local, "an older version");
    QList<qint64> reports;
    SimpleDownload(QStringLiteral("dl/big file ü&x.bin"), local, [&](qint64 p) { reports << p; });
    EXPECT_EQ(readFile(local), content);
    EXPECT_EQ(entries(dir.path()), QStringList{"big.bin"});
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.first(), 0);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    // The stream also counts the two trailing bytes, so the body has content.size() + 2 bytes, and
    // the last report lies below that by at least one byte.
    EXPECT_LT(reports.last(), content.size() + 2)
        << "the last report is the size before the last piece";
    EXPECT_EQ(getfileRequests(QStringLiteral("dl/big file ü&x.bin")), 1);
}

TEST_F(DownloadServer, ShortBodiesGiveAnEmptyFileFromSimpleDownloadAndNoFileFromTheWindow)
{
    serverFile(QStringLiteral("empty.txt"), QByteArray());
    serverFile(QStringLiteral("one.txt"), "1");
    // Two bytes: the trailer alone.
    SimpleDownload(QStringLiteral("empty.txt"), dir.filePath("s2"));
    EXPECT_EQ(readFile(dir.filePath("s2")), QByteArray());
    {
        QPointer<TffDownload> w = new TffDownload(nullptr);
        w->InitInterface(false, QStringLiteral("empty.txt"), 0);
        w->LoadFile(QStringLiteral("empty.txt"), dir.filePath("w2"), false);
        EXPECT_EQ(readFile(dir.filePath("w2")), QByteArray()) << "two bytes give an empty file";
    }
    // From here on bodies come without the trailer, so empty.txt is 0 bytes long and one.txt is 1
    // byte. The two-byte checks above depend on the trailer and must stay before this line.
    RawBodies raw(s_server);
    struct Case
    {
        const char *server;
        const char *local;
    };
    // The digit in the local names is the body length. SimpleDownload leaves an empty file for
    // both lengths, the window leaves none; with two bytes both give an empty file, hence s0, s1,
    // s2 and w2 at the end.
    for (const Case &c : {Case{"empty.txt", "0"}, Case{"one.txt", "1"}}) {
        SimpleDownload(QString::fromLatin1(c.server), dir.filePath(QStringLiteral("s") + c.local));
        EXPECT_EQ(readFile(dir.filePath(QStringLiteral("s") + c.local)), QByteArray()) << c.server;
        QPointer<TffDownload> w = new TffDownload(nullptr);
        w->InitInterface(false, QString::fromLatin1(c.server), 0);
        w->LoadFile(QString::fromLatin1(c.server), dir.filePath(QStringLiteral("w") + c.local),
                    false);
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("w") + c.local))) << c.server;
        flushDeletes();
        EXPECT_TRUE(w.isNull()) << "the window frees itself";
    }
    EXPECT_EQ(entries(dir.path()), (QStringList{"s0", "s1", "s2", "w2"}));
}

TEST_F(DownloadServer, AskOpenWithOpenLandsInTheTemporaryFolderAndOpensIt)
{
    const QByteArray content = pattern(200000);
    serverFile(QStringLiteral("reports/q1.pdf"), content);
    ModalAnswers answers;
    answers.then([](QWidget *modal) {
        auto *c = dynamic_cast<TffConfirmDownload *>(modal);
        ASSERT_NE(c, nullptr);
        c->btnOpen->Click();
    });
    QPointer<TffDownload> w = new TffDownload(nullptr);
    w->InitInterface(true, QStringLiteral("q1.pdf"), content.size());
    EXPECT_FALSE(w->SaveChosen());
    // The local name came from the server with a folder: only its file name joins the folder.
    w->LoadFile(QStringLiteral("reports/q1.pdf"), QStringLiteral("../reports/q1.pdf"), true);
    // Built from TMPDIR as set in SetUp; the "../reports/" part of the local name must have no
    // influence on the folder.
    const QString landed = QDir(tmp.path()).absoluteFilePath(QStringLiteral("q1.pdf"));
    EXPECT_EQ(readFile(landed), content);
    EXPECT_EQ(opened, QStringList{landed});
    EXPECT_EQ(entries(tmp.path()), QStringList{"q1.pdf"});
    flushDeletes();
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(", ").toStdString();
}

TEST_F(DownloadServer, AskOpenWithSaveProposesTheLocalNameAndOpensNothing)
{
    const QByteArray content = pattern(5000, 3);
    serverFile(QStringLiteral("plan.docx"), content);
    const QString chosen = dir.filePath(QStringLiteral("my plan.docx"));
    QString proposed;
    QPointer<TffDownload> w = new TffDownload(nullptr);
    {
        // The block ends the first ModalAnswers before the second one is created. With two timers
        // running, both would react to the same window.
        ModalAnswers answers;
        answers
            .then([](QWidget *modal) {
                auto *c = dynamic_cast<TffConfirmDownload *>(modal);
                ASSERT_NE(c, nullptr);
                c->btnSave->Click();
            })
            .then([&](QWidget *modal) {
                // The cast succeeds only for Qt's own dialog, so the test relies on the save
                // dialog being a QFileDialog widget.
                auto *dlg = qobject_cast<QFileDialog *>(modal);
                ASSERT_NE(dlg, nullptr);
                EXPECT_EQ(dlg->acceptMode(), QFileDialog::AcceptSave);
                const QStringList selected = dlg->selectedFiles();
                proposed = selected.isEmpty() ? QString() : QFileInfo(selected.first()).fileName();
                dlg->selectFile(chosen);
                // accept() is protected in QFileDialog but public in QDialog. The cast makes it
                // callable, and the virtual call still runs the file dialog's version.
                static_cast<QDialog *>(dlg)->accept();
            });
        w->InitInterface(true, QStringLiteral("plan.docx"), content.size());
        EXPECT_TRUE(w->SaveChosen());
        w->LoadFile(QStringLiteral("plan.docx"), QStringLiteral("plan.docx"), true);
        EXPECT_EQ(proposed, "plan.docx");
        EXPECT_EQ(readFile(chosen), content);
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_TRUE(entries(tmp.path()).isEmpty())
            << "the temporary folder is not used when saving";
        EXPECT_TRUE(answers.allAnswered());
        EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(", ").toStdString();
    }

    // A cancelled save dialog closes the window without an error and fetches nothing.
    const int before = getfileRequests(QStringLiteral("plan.docx"));
    ModalAnswers cancel;
    cancel.then([](QWidget *modal) { dynamic_cast<TffConfirmDownload *>(modal)->btnSave->Click(); })
        .then([](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
    w = new TffDownload(nullptr);
    w->InitInterface(true, QStringLiteral("plan.docx"), content.size());
    // LoadFile returns normally when the save dialog is cancelled, unlike the question window,
    // whose cancel raises EAbort.
    w->LoadFile(QStringLiteral("plan.docx"), QStringLiteral("plan.docx"), false);
    flushDeletes();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(getfileRequests(QStringLiteral("plan.docx")), before);
    EXPECT_TRUE(cancel.unexpected.isEmpty()) << cancel.unexpected.join(", ").toStdString();
}

TEST_F(DownloadServer, SeriesShowsTheOverallBarAndKeepsGoingAfterAFailure)
{
    const QList<QByteArray> contents = {pattern(700000, 1), pattern(300, 2), pattern(1200000, 3)};
    for (int i = 0; i < contents.size(); ++i)
        serverFile(QStringLiteral("series/f%1.bin").arg(i), contents[i]);
    qint64 total = 0;
    // Progress counts the two trailing bytes of each file, so they belong in the total: 700002 +
    // 302 + 1200002 = 1900306.
    for (const QByteArray &c : contents)
        total += c.size() + 2;
    writeFile(dir.filePath("missing.bin"), "kept");

    QStringList errors;
    ModalAnswers answers;
    // One answer for the one failure expected; an error box from any of the three good files would
    // use it up or land in unexpected.
    answers.then([&](QWidget *modal) {
        errors << messageText(modal);
        closeModal(modal);
    });
    QPointer<TffDownload> w = new TffDownload(nullptr);
    w->InitInterface(total);
    qint64 doneBefore = 0;
    for (int i = 0; i < contents.size(); ++i) {
        const qint64 size = contents[i].size() + 2;
        EXPECT_TRUE(w->LoadFile(QStringLiteral("series/f%1.bin").arg(i),
                                dir.filePath(QStringLiteral("f%1.bin").arg(i)),
                                QStringLiteral("File %1").arg(i), doneBefore, size));
        EXPECT_EQ(readFile(dir.filePath(QStringLiteral("f%1.bin").arg(i))), contents[i]);
        // The overall bar stands at (done before + the last reported position).
        EXPECT_EQ(w->TotalPosition(), doneBefore + w->slProgress->Position());
        // The total fits an int, so the bar counts plain bytes, in contrast to the scaled 5 GiB
        // case.
        EXPECT_EQ(w->slTotal->Position(), w->TotalPosition());
        EXPECT_EQ(w->lbTotalInfo->Caption(),
                  QStringLiteral("Total: %1 of %2 bytes").arg(w->TotalPosition()).arg(total));
        EXPECT_TRUE(w->Visible());
        doneBefore += size;
        if (i == 1) {
            // A file the server does not have: one error box, the old file stays, the window too.
            EXPECT_FALSE(w->LoadFile(QStringLiteral("series/none.bin"), dir.filePath("missing.bin"),
                                     QStringLiteral("none"), doneBefore, 10));
            EXPECT_EQ(readFile(dir.filePath("missing.bin")), "kept");
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0].contains("404")) << errors[0].toStdString();
            EXPECT_FALSE(w.isNull());
        }
    }
    EXPECT_EQ(w->slTotal->Max(), total);
    EXPECT_TRUE(w->slProgress->Position() > 0);
    EXPECT_EQ(entries(dir.path()), (QStringList{"f0.bin", "f1.bin", "f2.bin", "missing.bin"}));
    // A series window stays open after its last file; the caller closes it, and it then frees
    // itself.
    w->Close();
    flushDeletes();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(answers.unexpected, QStringList());
}

TEST_F(DownloadServer, CancelAsksAndStopsKeepingTheOldFile)
{
    // Large enough for a 1 ms timer to fire while the body is still arriving.
    const QByteArray content = pattern(24 * 1024 * 1024, 5);
    serverFile(QStringLiteral("long.bin"), content);
    const QString local = dir.filePath(QStringLiteral("long.bin"));
    for (int answer : {mrNo, mrYes}) {
        writeFile(local, "previous");
        cancelAnswer = answer;
        questions.clear();
        QPointer<TffDownload> w = new TffDownload(nullptr);
        w->InitInterface(false, QStringLiteral("long.bin"), content.size() + 2);
        // Clicked from inside the transfer, as the user would, once it is under way.
        QTimer click;
        click.setInterval(1);
        // The timer can fire during LoadFile because the transfer keeps handling events. The empty
        // question list limits this to one click, since the timer goes on after the answer mrNo.
        QObject::connect(&click, &QTimer::timeout, [&] {
            if (w && w->Transferring() && questions.isEmpty())
                w->btnCancel->Click();
        });
        click.start();
        if (answer == mrYes) {
            // A confirmed cancel reaches the caller as EAbort, after which the old file must be
            // intact and no temporary file may be left.
            EXPECT_THROW(w->LoadFile(QStringLiteral("long.bin"), local, false), EAbort);
            EXPECT_EQ(readFile(local), "previous");
        } else {
            w->LoadFile(QStringLiteral("long.bin"), local, false);
            EXPECT_EQ(readFile(local), content) << "No lets the download go on";
        }
        click.stop();
        EXPECT_EQ(questions, QStringList{"Cancel the download?"});
        EXPECT_EQ(entries(dir.path()), QStringList{"long.bin"});
        flushDeletes();
        EXPECT_TRUE(w.isNull()) << "the window closes in either case";
    }
}

TEST_F(DownloadServer, ClosingTheWindowDuringTheDownloadIsCancel)
{
    serverFile(QStringLiteral("close.bin"), pattern(16 * 1024 * 1024));
    const QString local = dir.filePath(QStringLiteral("close.bin"));
    QPointer<TffDownload> w = new TffDownload(nullptr);
    // A size of 0 shows that closing works the same when the length is not known beforehand.
    w->InitInterface(false, QStringLiteral("close.bin"), 0);
    QTimer closer;
    closer.setInterval(1);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (w && w->Transferring() && questions.isEmpty())
            w->close(); // the title bar's close button
    });
    closer.start();
    EXPECT_THROW(w->LoadFile(QStringLiteral("close.bin"), local, false), EAbort);
    closer.stop();
    EXPECT_EQ(questions.size(), 1);
    // There was no file under this name before, so after the cancel the folder must be empty.
    EXPECT_FALSE(QFile::exists(local));
    EXPECT_TRUE(entries(dir.path()).isEmpty());
}

TEST_F(DownloadServer, SingleFileFailureShowsOneErrorAndClosesTheWindow)
{
    const QString local = dir.filePath(QStringLiteral("x.txt"));
    writeFile(local, "mine");
    QStringList errors;
    ModalAnswers answers;
    answers.then([&](QWidget *modal) {
        EXPECT_NE(dynamic_cast<TDSAMessageForm *>(modal), nullptr);
        errors << messageText(modal);
        closeModal(modal);
    });
    QPointer<TffDownload> w = new TffDownload(nullptr);
    w->InitInterface(false, QStringLiteral("x.txt"), 10);
    // The server answers 403 to a name that leads out of its folder. In single-file mode LoadFile
    // turns this into a message box and returns without throwing.
    w->LoadFile(QStringLiteral("../outside.txt"), local, false);
    EXPECT_EQ(errors.size(), 1);
    // value(0) gives an empty string when no error was recorded, so the check fails instead of
    // reading past the list.
    EXPECT_TRUE(errors.value(0).contains("403")) << errors.value(0).toStdString();
    EXPECT_EQ(readFile(local), "mine");
    EXPECT_EQ(entries(dir.path()), QStringList{"x.txt"});
    flushDeletes();
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(answers.unexpected.isEmpty());

    // A folder that cannot take the file is not a transfer failure: it reaches the caller.
    w = new TffDownload(nullptr);
    w->InitInterface(false, QStringLiteral("x.txt"), 10);
    // Creating the local file fails with an exception and no box; the window must still free
    // itself on this path.
    EXPECT_THROW(w->LoadFile(QStringLiteral("x.txt"), dir.filePath("no/folder/x.txt"), false),
                 EFCreateError);
    flushDeletes();
    EXPECT_TRUE(w.isNull());
    // SimpleDownload has no window to show an error in, so the HTTP failure goes to the caller as
    // an exception, and no local file is created.
    EXPECT_THROW(SimpleDownload(QStringLiteral("absent.txt"), dir.filePath("absent.txt")),
                 EIdHTTPProtocolException);
    EXPECT_FALSE(QFile::exists(dir.filePath("absent.txt")));
}

// A server of its own, killed while a file is on its way.
TEST_F(DownloadServer, AServerThatDiesMidwayGivesOneErrorAndSavesNothing)
{
    for (bool series : {false, true}) {
        // A fresh server for each round: the shared one must stay up for the other tests, and this
        // one is dead once the round is over.
        ReferenceServer dying;
        QString error;
        ASSERT_TRUE(dying.start(&error)) << error.toStdString();
        QLN_Path = dying.baseUrl();
        writeFile(dying.filesDir() + "/huge.bin", pattern(64 * 1024 * 1024));
        const QString local = dir.filePath(QStringLiteral("huge.bin"));
        writeFile(local, "before");

        QStringList errors;
        ModalAnswers answers;
        answers.then([&](QWidget *modal) {
            errors << messageText(modal);
            closeModal(modal);
        });
        QPointer<TffDownload> w = new TffDownload(nullptr);
        QTimer killer;
        killer.setInterval(1);
        // Waiting for a position above 0 makes sure that part of the body has arrived, so the
        // connection breaks in mid-transfer and is not refused at the start. isRunning() prevents
        // a second stop().
        QObject::connect(&killer, &QTimer::timeout, [&] {
            if (w && w->Transferring() && w->slProgress->Position() > 0 && dying.isRunning())
                dying.stop();
        });
        killer.start();
        if (series) {
            w->InitInterface(qint64(64) * 1024 * 1024 + 2);
            EXPECT_FALSE(w->LoadFile(QStringLiteral("huge.bin"), local, QStringLiteral("huge"), 0,
                                     64 * 1024 * 1024 + 2));
            EXPECT_FALSE(w.isNull()) << "a series window stays usable";
            EXPECT_TRUE(w->Visible());
            // After a failure the series window stays open and nothing else frees it here, while
            // the single-file window below deletes itself.
            delete w;
        } else {
            w->InitInterface(false, QStringLiteral("huge.bin"), 64 * 1024 * 1024 + 2);
            w->LoadFile(QStringLiteral("huge.bin"), local, false);
            flushDeletes();
            EXPECT_TRUE(w.isNull());
        }
        killer.stop();
        EXPECT_FALSE(dying.isRunning());
        EXPECT_EQ(errors.size(), 1) << series;
        EXPECT_FALSE(errors.value(0).isEmpty());
        EXPECT_EQ(readFile(local), "before");
        EXPECT_EQ(entries(dir.path()), QStringList{"huge.bin"});
    }
}

TEST(DownloadTls, SimpleDownloadOverHttpsVerifiesTheServer)
{
    FakeShell shell;
    ReferenceServer::Options options;
    options.tls = true;
    ReferenceServer server(options);
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    writeFile(server.filesDir() + "/secure.txt", "over TLS");
    QLN_Path = server.baseUrl();
    ASSERT_TRUE(QLN_Path.startsWith("https://"));
    QTemporaryDir dir;
    // Without the test CA the certificate does not verify.
    EXPECT_THROW(SimpleDownload(QStringLiteral("secure.txt"), dir.filePath("a.txt")), EIdSSLError);
    EXPECT_FALSE(QFile::exists(dir.filePath("a.txt")));
    // Set after the failed attempt and honoured by the next one, so the CA file has to be read per
    // download and not once per process.
    qputenv("QLN_CA_FILE", QFile::encodeName(server.caFile()));
    SimpleDownload(QStringLiteral("secure.txt"), dir.filePath("a.txt"));
    // Removed before the checks, so that the variable does not reach other tests in the same
    // process.
    qunsetenv("QLN_CA_FILE");
    EXPECT_EQ(readFile(dir.filePath("a.txt")), "over TLS");
    EXPECT_EQ(server.requestLog().value(0).value("scheme").toString(), "https");
}

#endif // QLN_HAVE_REFERENCE_SERVER
