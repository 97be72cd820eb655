// The plug-in and client update against the reference server: the checks, the downloads with
// their containers, Cancel with the resume question, every refusal with the installed file kept,
// a client killed in the middle of an update, and the two checks of the workspace start.
#include "ReferenceServer.h"
#include "qlntest/scopes.h"
#include "qlntest/shared_server.h"
#include "qlntest/wait.h"

#include <qlnwin/CRC32.h>
#include <qlnwin/ResumeFrm.h>
#include <qlnwin/pdForm.h>
#include <qlnwin/plugins.h>
#include <qlnwin/updates.h>

#include <LustrelKit/bButtons.h>
#include <LustrelKit/bLabel.h>
#include <LustrelKit/bProgressBar.h>
#include <qlnlib/qln_app.h>
#include <qlnlib/qlndlg.h>
#include <qlnlib/qlnintf.h>
#include <qlnplatform/Forms.h>
#include <qlnplatform/Paths.h>
#include <qlnplatform/SysUtils.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

using qln::testing::ReferenceServer;

namespace {

// Updates go over the network: a longer bound than the usual one.
bool waitFor(const std::function<bool()> &cond, int timeoutMs = 10000)
{
    return qlntest::waitFor(cond, timeoutMs);
}

// A xorshift generator: the same size and seed give the same bytes. Its state must not be 0, which
// would repeat for ever; the start value keeps small seeds away from that. The bytes hardly
// compress, so containers and downloads stay about as long as the content.
QByteArray pattern(qint64 size, int seed = 0)
{
    QByteArray data(size, Qt::Uninitialized);
    quint32 x = 2463534242u + quint32(seed);
    for (qint64 i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = char(x);
    }
    return data;
}

// A file that cannot be opened gives the text "<missing>", so a comparison tells it from an empty
// file.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Makes the parent folders as needed and replaces existing content. A failed ASSERT leaves only
// this function: the test is marked as failed, but the caller goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A container as the server makes it: "QLNZ", CRC-32, announced length, one zlib stream.
QByteArray container(const QByteArray &content, qint64 announced = -1, int cutStream = 0)
{
    // compress2 takes the capacity in bound and replaces it with the length actually used, which
    // the resize below relies on.
    uLongf bound = compressBound(uLong(content.size()));
    QByteArray z(int(bound), Qt::Uninitialized);
    EXPECT_EQ(compress2(reinterpret_cast<Bytef *>(z.data()), &bound,
                        reinterpret_cast<const Bytef *>(content.constData()), uLong(content.size()),
                        6),
              Z_OK);
    // cutStream removes bytes from the end of the zlib stream, its closing checksum included, so
    // unpacking cannot reach a proper end. The header is still made from the whole content.
    z.resize(int(bound) - cutStream);
    const quint32 crc = Crc32(0, content.constData(), content.size());
    // A negative value announces the true length. The parameter is 64 bits wide so that 0xFFFFFFFF
    // can be announced without being taken for -1.
    const quint32 length = quint32(announced < 0 ? content.size() : announced);
    QByteArray header("QLNZ");
    // Both numbers are written lowest byte first: a length of 5000, or 0x1388, becomes 88 13 00
    // 00. The header is 12 bytes long, and the zlib stream starts at offset 12.
    for (quint32 v : {crc, length})
        for (int i = 0; i < 4; ++i)
            header.append(char(v >> (8 * i)));
    return header + z;
}

// Appends four bytes that make the CRC-32 of the whole equal to target: the checksum is affine
// in those bytes, so one solve over GF(2) finds them.
QByteArray withCrc(QByteArray data, quint32 target)
{
    // Checksum of the data with a trial tail. The tail goes in lowest byte first, the same order
    // as in the final append; otherwise the solution found would not fit.
    auto crcWith = [&](quint32 tail) {
        QByteArray d = data;
        for (int i = 0; i < 4; ++i)
            d.append(char(tail >> (8 * i)));
        return Crc32(0, d.constData(), d.size());
    };
    // The checksum with a zero tail is the constant part of the affine function. XOR with it
    // leaves in rows[i] the effect of tail bit i alone, and the effects of several bits combine by
    // XOR.
    const quint32 base = crcWith(0);
    quint32 rows[32]; // column i of the matrix is crcWith(1 << i) ^ base
    for (int i = 0; i < 32; ++i)
        rows[i] = crcWith(1u << i) ^ base;
    // Solve sum(x_i * rows[i]) = target ^ base by elimination on the columns.
    quint32 cols[32], basis[32];
    // basis[i] records which tail bits produced cols[i]. Each swap and XOR below is applied to
    // both arrays, so cols[i] stays the effect of the tail basis[i].
    for (int i = 0; i < 32; ++i) {
        cols[i] = rows[i];
        basis[i] = 1u << i;
    }
    quint32 want = target ^ base, x = 0;
    // Works from the highest checksum bit down; next counts the columns already used as pivots.
    // Columns before next are not chosen again.
    for (int bit = 31, next = 0; bit >= 0; --bit) {
        int pivot = -1;
        for (int i = next; i < 32; ++i)
            if (cols[i] >> bit & 1) {
                pivot = i;
                break;
            }
        // Without a free column for this bit there is nothing to eliminate. Four appended bytes
        // can reach any CRC-32 value, so for this checksum each bit finds its pivot.
        if (pivot < 0)
            continue;
        std::swap(cols[pivot], cols[next]);
        std::swap(basis[pivot], basis[next]);
        // Takes the bit out of the other columns. Later pivots then no longer contain it and
        // cannot disturb a bit of want that is already settled.
        for (int i = 0; i < 32; ++i)
            if (i != next && (cols[i] >> bit & 1)) {
                cols[i] ^= cols[next];
                basis[i] ^= basis[next];
            }
        // want is what is still missing from the target. A set bit is cleared with the pivot
        // column, and the tail bits behind that column are collected in x; when want has reached
        // 0, x is the tail.
        if (want >> bit & 1) {
            want ^= cols[next];
            x ^= basis[next];
        }
        ++next;
    }
    for (int i = 0; i < 4; ++i)
        data.append(char(x >> (8 * i)));
    return data;
}

// Hidden files are included, so a temporary file left behind would show up. The list is sorted
// because QDirIterator promises no order; a missing folder gives an empty list.
QStringList filesBelow(const QString &dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dir).relativeFilePath(it.next());
    files.sort();
    return files;
}

// One object serves as main form and as source of localized strings. It records the status texts
// for the tests and ignores the other calls of the shell.
class FakeShell : public IMainForm, public ILocalization
{
public:
    QStringList statuses;
    // The %s places are filled in by the code under test, which is why the tests compare finished
    // texts. An id missing here gives an empty string.
    QHash<QString, QString> strings{{"20", "Cancel"},
                                    {"303", "Ready"},
                                    {"512", "Plug-in update"},
                                    {"513", "Cancel the client update?"},
                                    {"514", "A new client is available at %s. Install it now?"},
                                    {"515", "Client update"},
                                    {"517", "Updating plug-ins"},
                                    {"518", "Updating the client"},
                                    {"520", "%s: %s of %s bytes"},
                                    {"521", "Total: %s of %s bytes"},
                                    {"522", "The update is not finished. Go on or stop?"},
                                    {"523", "Go on"},
                                    {"524", "Stop"},
                                    {"525", "Checking for updates..."}};

    void StartWorkspace() override {}
    void OpenSession() override {}
    void ShowHelp(const QString &, const QString &) override {}
    TQLNApp *GetPluginApp(const QString &) override { return nullptr; }
    void LoadScreens() override {}
    void SetStatus(const QString &Text) override { statuses << Text; }
    void SetProgress(int, int) override {}
    int OpenScreen(const QString &, const QString &, const QString &) override { return 0; }
    void CheckScreenAccess(const QString &, const QString &) override {}
    void BeginWait() override {}
    void EndWait() override {}
    void SetPassword(const QString &) override {}
    void ReloadInterface() override {}
    void LoadLogo() override {}
    QString GetLocString(const QString &Id) override { return strings.value(Id); }
};

// Releases a window through its own Free() instead of delete, so that unique_ptr can own it.
struct FreeForm
{
    void operator()(TPluginDownload *f) const { f->Free(); }
};
using Window = std::unique_ptr<TPluginDownload, FreeForm>;

// The server is shared by the tests of this suite, so each test works in a folder of its own and
// has to undo what it changes there. Data folder, shell and recorded messages are new for each
// test.
class PluginUpdate : public qlntest::SharedServerTest<PluginUpdate>
{
protected:
    void SetUp() override
    {
        // The shared server may have failed to start; s_error then holds the reason.
        ASSERT_NE(s_server, nullptr) << "reference server did not start: " << s_error.toStdString();
        ASSERT_TRUE(m_data.isValid());
        // The folder takes the running test's name, for example "TClientCheckAndUpdate", so files
        // offered by different tests cannot collide.
        m_test =
            QStringLiteral("T") +
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QLN_Path = s_server->baseUrl();
        ServiceParams.clear();
        CurrentLang = QStringLiteral("eng");
        MainForm = &m_shell;
        MainLocalization = &m_shell;
        // Answers message boxes without showing them. m_answer is read when the question comes, so
        // a test may change it halfway.
        m_previousDialog = qln::setMessageDlgFunc([this](const qln::MessageDlgRequest &r) {
            m_questions << r.message;
            return m_answer;
        });
        // Errors that reach the application's handler are collected, and the tests can check both
        // their number and their text.
        Application->OnException = [this](TObject *, const Exception &E) {
            m_errors << E.Message();
        };
        s_server->clearRequestLog();
    }
    // Withdraws this test's files from the shared server, so later tests are not offered them. The
    // two handlers capture the fixture and must be gone before it is destroyed.
    void TearDown() override
    {
        QDir(s_server->distDir() + "/plugins/common/" + m_test).removeRecursively();
        QDir(s_server->distDir() + "/plugins/eng/" + m_test).removeRecursively();
        qln::setMessageDlgFunc(m_previousDialog);
        Application->OnException = nullptr;
        MainForm = nullptr;
        MainLocalization = nullptr;
        QLN_Path.clear();
    }

    // A file every user is offered, below this test's own folder: dest is m_test/relative.
    void offer(const QString &relative, const QByteArray &bytes, const QString &group = "common")
    {
        writeFile(s_server->distDir() + "/plugins/" + group + "/" + m_test + "/" + relative, bytes);
    }
    // Counterpart of offer(): the place below the data folder where an offered file arrives.
    QString local(const QString &relative) const
    {
        return m_data.path() + "/" + m_test + "/" + relative;
    }

    // DataFolder points the window at the temporary folder, so the test does not touch the user's
    // installed files. Each call gives a new window without the results of an earlier check.
    Window window()
    {
        Window w(new TPluginDownload(nullptr));
        w->DataFolder = m_data.path();
        return w;
    }
    // Compares the decoded destination, since the list carries it in Base64. Positions are looked
    // up because the list can hold other files too; -1 means the file was not offered.
    int index(const TPluginDownload &w, const QString &relative) const
    {
        for (int i = 0; i < w.PluginsInfo.size(); ++i) {
            if (QString::fromUtf8(QByteArray::fromBase64(w.PluginsInfo[i].dest.toLatin1())) ==
                m_test + "/" + relative)
                return i;
        }
        return -1;
    }
    // Turns each log entry into JSON text and counts those naming both the download script and
    // this file. Searching the text saves knowing in which field the path stands.
    int downloadsOf(const QString &relative) const
    {
        int n = 0;
        for (const QJsonObject &line : s_server->requestLog()) {
            const QString all =
                QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact));
            if (all.contains("getplugin.php") && all.contains(m_test + "/" + relative))
                ++n;
        }
        return n;
    }
    // Runs the update of a hand-made list: one entry per (source, dest, crc).
    void runList(TPluginDownload &w, const QList<PluginInfo> &entries)
    {
        // Goes past CheckPlugins, so a test can present entries the server would not offer. The
        // three lists must have the same length and order, and TotalSize must be the sum of
        // DownloadSizes.
        w.PluginsInfo = entries;
        w.NeedsDownload = QList<bool>(entries.size(), true);
        w.DownloadSizes.clear();
        w.TotalSize = 0;
        for (const PluginInfo &e : entries) {
            w.DownloadSizes << e.m_size;
            w.TotalSize += e.m_size;
        }
        w.RunPluginUpdate();
    }
    // Source and destination are encoded as on the wire, and the checksum is split: 0x12345678
    // gives 0x1234 as the high half and 0x5678 as the low one.
    static PluginInfo entry(const QString &source, const QString &dest, quint32 crc, qint32 size)
    {
        PluginInfo e;
        e.source = QString::fromLatin1(source.toUtf8().toBase64());
        e.dest = QString::fromLatin1(dest.toUtf8().toBase64());
        e.m_crcHigh = qint32(crc >> 16);
        e.m_crcLow = qint32(crc & 0xFFFF);
        e.m_size = size;
        return e;
    }

    QTemporaryDir m_data;
    QString m_test;
    FakeShell m_shell;
    QStringList m_questions;
    QStringList m_errors;
    // No unless a test says otherwise, so a question that was not expected does not start an
    // update.
    int m_answer = IDNO;
    qln::MessageDlgFunc m_previousDialog;
};

} // namespace

TEST_F(PluginUpdate, ChecksAndDownloadsWhatDiffers)
{
    const QByteArray package = pattern(300000);
    const QByteArray table = "1\tCustomers\r\n2\tOrders\r\n";
    offer("Plugins/X/X.bpl", package);          // offered as a ".zip" container
    offer("Plugins/X/X.eng", table);            // offered as it is
    writeFile(local("Plugins/X/X.eng"), table); // already up to date

    // One file is missing and the other is already equal, so the check has to tell the two apart
    // within one list.
    Window w = window();
    ASSERT_TRUE(w->CheckPlugins());
    EXPECT_EQ(m_shell.statuses.first(), "Checking for updates...");
    EXPECT_EQ(m_shell.statuses.last(), "Ready");
    // Both files must be in the list, including the one that needs no download.
    const int pkg = index(*w, "Plugins/X/X.bpl");
    const int eng = index(*w, "Plugins/X/X.eng");
    ASSERT_GE(pkg, 0);
    ASSERT_GE(eng, 0);
    // The source is a container although the destination ends in ".bpl", so the window has to
    // unpack it.
    EXPECT_TRUE(QString::fromUtf8(QByteArray::fromBase64(w->PluginsInfo[pkg].source.toLatin1()))
                    .endsWith(".zip"));
    // A missing local file (checksum 0) with a positive size is downloaded.
    EXPECT_TRUE(w->NeedsDownload[pkg]);
    EXPECT_EQ(w->DownloadSizes[pkg], w->PluginsInfo[pkg].m_size);
    EXPECT_FALSE(w->NeedsDownload[eng]);
    EXPECT_EQ(w->DownloadSizes[eng], 0);
    qint64 sum = 0;
    // A file that is not needed counts as 0 bytes, which makes TotalSize the amount to be fetched
    // and not the size of everything offered.
    for (qint64 s : w->DownloadSizes)
        sum += s;
    EXPECT_EQ(w->TotalSize, sum);

    w->RunPluginUpdate();
    EXPECT_TRUE(m_errors.isEmpty()) << qPrintable(m_errors.join("\n"));
    EXPECT_TRUE(w->LastError.isEmpty()) << qPrintable(w->LastError);
    // The inflated content under the destination name, not the container.
    EXPECT_EQ(readFile(local("Plugins/X/X.bpl")), package);
    EXPECT_EQ(filesBelow(m_data.path() + "/" + m_test),
              QStringList({"Plugins/X/X.bpl", "Plugins/X/X.eng"}));
    // The counted bytes must end exactly at the announced total, or the total progress bar would
    // stop short of its end or run past it.
    EXPECT_EQ(w->DoneSize, w->TotalSize);
    EXPECT_EQ(w->totalProgressBar->Max(), int(w->TotalSize));
    EXPECT_TRUE(w->lbTotalInfo->Caption().startsWith("Total: "))
        << qPrintable(w->lbTotalInfo->Caption());
    // The file that was already equal must not have been requested at all.
    EXPECT_EQ(downloadsOf("Plugins/X/X.eng"), 0);

    // Everything is up to date now.
    Window again = window();
    // The second check computes checksums from the files just written, so it also confirms that
    // their content matches what the server announces.
    EXPECT_FALSE(again->CheckPlugins());
    EXPECT_EQ(again->TotalSize, 0);
}

TEST_F(PluginUpdate, ChecksumZeroIsDownloadedEveryTimeAndTwiceOfferedFilesOnce)
{
    // A missing local file counts as checksum 0 as well. For a file whose real checksum is 0 the
    // comparison cannot tell "missing" from "up to date", and the window downloads it each time.
    const QByteArray zero = withCrc("a file whose checksum is zero\r\n", 0);
    ASSERT_EQ(Crc32(0, zero.constData(), zero.size()), 0u);
    offer("zero.txt", zero);
    const QByteArray same = "offered by two groups\r\n";
    // Two groups offer the same destination with the same content, which must lead to a single
    // request.
    offer("dup.txt", same, "common");
    offer("dup.txt", same, "eng");

    // In the first run both files are missing and each is fetched once. In the second, dup.txt is
    // equal and not fetched, while zero.txt is fetched again. Clearing the log at the start makes
    // the counts hold for one run.
    for (int run = 1; run <= 2; ++run) {
        s_server->clearRequestLog();
        Window w = window();
        // True in the second run too: zero.txt alone is enough for that.
        ASSERT_TRUE(w->CheckPlugins());
        const int z = index(*w, "zero.txt");
        ASSERT_GE(z, 0);
        EXPECT_EQ(w->PluginsInfo[z].m_crcHigh, 0);
        EXPECT_EQ(w->PluginsInfo[z].m_crcLow, 0);
        EXPECT_TRUE(w->NeedsDownload[z]) << "run " << run;
        w->RunPluginUpdate();
        EXPECT_TRUE(m_errors.isEmpty()) << qPrintable(m_errors.join("\n"));
        EXPECT_EQ(readFile(local("zero.txt")), zero);
        EXPECT_EQ(readFile(local("dup.txt")), same);
        EXPECT_EQ(downloadsOf("zero.txt"), 1) << "run " << run;
        EXPECT_EQ(downloadsOf("dup.txt"), run == 1 ? 1 : 0) << "run " << run;
    }
}

TEST_F(PluginUpdate, RefusalsKeepTheInstalledFile)
{
    const QByteArray content = pattern(5000, 7);
    const quint32 crc = Crc32(0, content.constData(), content.size());
    offer("good.txt", content);
    // The content has 5000 bytes, and the containers lie about it in different ways: announced as
    // 5100, with 40 bytes cut from the stream, announced as 4900, and announced as 4294967295.
    // Their checksums are still those of the real content.
    offer("short.zip", container(content, content.size() + 100));
    offer("cut.zip", container(content, -1, 40));
    offer("long.zip", container(content, content.size() - 100));
    offer("bomb.zip", container(content, 0xFFFFFFFFll));
    QByteArray damaged = container(content);
    // Offset 20 lies behind the 12-byte header, so the damage hits the zlib stream and not the
    // announced values. XOR with a non-zero value is sure to change the byte.
    damaged[20] = char(damaged[20] ^ 0x55);
    offer("damaged.zip", damaged);
    const QString base = "../../plugins/common/" + m_test + "/";
    const QByteArray old = "the installed file\r\n";

    // message is a part of the expected error text, enough to show that the refusal came for the
    // intended reason.
    struct Case
    {
        const char *name;
        QString source;
        QString dest;
        quint32 crc;
        const char *message;
    };
    // The first destination climbs out with a backslash, so that separator has to be understood
    // too. The second lies inside the data folder and is refused only for being absolute. crc ^ 1
    // differs from the real checksum in a single bit.
    const QList<Case> cases = {
        {"outside", base + "good.txt", "..\\" + m_test + "-evil.txt", crc,
         "outside the client's folder"},
        {"absolute", base + "good.txt", m_data.path() + "/abs.txt", crc, "is absolute"},
        {"bad crc", base + "good.txt", m_test + "/keep.txt", crc ^ 1, "arrived damaged"},
        {"short stream", base + "short.zip", m_test + "/keep.txt", crc, "ended early"},
        {"cut stream", base + "cut.zip", m_test + "/keep.txt", crc, "ended early"},
        {"oversize stream", base + "long.zip", m_test + "/keep.txt", crc, "more than the"},
        {"oversize announced", base + "bomb.zip", m_test + "/keep.txt", 0,
         "more than a plug-in file may unpack"},
        {"damaged stream", base + "damaged.zip", m_test + "/keep.txt", crc, "damaged"},
        {"missing on the server", base + "none.txt", m_test + "/keep.txt", crc, "404"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so each refusal is measured against a file known to be
        // intact.
        writeFile(local("keep.txt"), old);
        m_errors.clear();
        Window w = window();
        // The bad entry stands between two good ones: first.txt shows that finished work is kept,
        // and after.txt that the run ends at the error.
        runList(*w, {entry(base + "good.txt", m_test + "/first.txt", crc, content.size()),
                     entry(c.source, c.dest, c.crc, 6000),
                     entry(base + "good.txt", m_test + "/after.txt", crc, content.size())});
        // Exactly one error: the run reports the refusal once and does not go on to collect more.
        ASSERT_EQ(m_errors.size(), 1);
        EXPECT_TRUE(m_errors[0].contains(c.message)) << qPrintable(m_errors[0]);
        EXPECT_EQ(w->LastError, m_errors[0]);
        EXPECT_FALSE(w->isVisible());
        // The file completed before stays replaced, the rest of the run is not done.
        EXPECT_EQ(readFile(local("first.txt")), content);
        EXPECT_EQ(readFile(local("keep.txt")), old);
        // The exact list proves two things: after.txt was not fetched, and no partial or temporary
        // file stayed behind.
        EXPECT_EQ(filesBelow(m_data.path() + "/" + m_test), QStringList({"first.txt", "keep.txt"}));
        EXPECT_FALSE(QFile::exists(m_data.path() + "/../" + m_test + "-evil.txt"));
        EXPECT_FALSE(QFile::exists(m_data.path() + "/abs.txt"));
        // Removed so that the next case has to download it again to pass.
        QFile::remove(local("first.txt"));
    }
}

TEST_F(PluginUpdate, CancelAsksToGoOnOrStop)
{
    const QByteArray small = "a small file\r\n";
    // 6291456 bytes of hardly compressible data, so the download lasts long enough for a 1 ms
    // timer to catch it.
    const QByteArray big = pattern(6 << 20, 3);
    offer("a.txt", small);
    offer("b.txt", big);
    // Whether this last file arrives shows if the run went on after the question.
    offer("c.txt", small);
    const QByteArray old = "old b\r\n";

    for (const int button : {1, 2}) { // Button1 goes on, Button2 stops
        SCOPED_TRACE(button == 1 ? "go on" : "stop");
        // The second pass must not find files from the first one. The folder is made again under
        // the same path, and b.txt starts with its old content.
        QDir(m_data.path()).removeRecursively();
        QDir().mkpath(m_data.path());
        writeFile(local("b.txt"), old);
        Window w = window();
        ASSERT_TRUE(w->CheckPlugins());
        int asked = 0;
        bool clicked = false;
        // A timer does not fire while its own handler runs, so the resume form, shown inside
        // the first handler, is answered by a second one.
        QTimer answer;
        answer.setInterval(1);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *resume = qobject_cast<TResumeForm *>(top);
                // The check for mrNone skips a form that has been answered but is still visible,
                // so the question is counted and clicked once.
                if (resume && resume->isVisible() && resume->ModalResult() == mrNone) {
                    ++asked;
                    EXPECT_EQ(resume->Caption(), "Plug-in update");
                    EXPECT_EQ(resume->Label1->Caption(),
                              "The update is not finished. Go on or stop?");
                    EXPECT_EQ(resume->Button1->Caption(), "Go on");
                    EXPECT_EQ(resume->Button2->Caption(), "Stop");
                    (button == 1 ? resume->Button1 : resume->Button2)->Click();
                }
            }
        });
        // Waits until b.txt is the current file and then presses Cancel once. By that time a.txt
        // is finished and c.txt has not begun.
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!clicked && w->FileName == "b.txt") {
                clicked = true;
                // Click() returns only when the resume form has been closed, so the answering
                // timer has to run before it and can be stopped right after.
                answer.start();
                w->cancelBtn->Click();
                answer.stop();
            }
        });
        poll.start();
        // The poll timer fires while this call runs, which requires the update to keep the event
        // loop going during a transfer.
        w->RunPluginUpdate();
        poll.stop();
        EXPECT_TRUE(clicked);
        EXPECT_EQ(asked, 1);
        // Neither answer is an error: nothing is reported, and LastError stays empty after Stop as
        // well.
        EXPECT_TRUE(m_errors.isEmpty()) << qPrintable(m_errors.join("\n"));
        EXPECT_TRUE(w->LastError.isEmpty());
        EXPECT_EQ(readFile(local("a.txt")), small);
        // Going on clears Cancelled again and brings both remaining files. Stopping leaves the old
        // b.txt untouched and c.txt absent, while the finished a.txt keeps its new content.
        if (button == 1) {
            EXPECT_FALSE(w->Cancelled);
            EXPECT_EQ(readFile(local("b.txt")), big);
            EXPECT_EQ(readFile(local("c.txt")), small);
        } else {
            EXPECT_TRUE(w->Cancelled);
            EXPECT_EQ(readFile(local("b.txt")), old);
            EXPECT_EQ(filesBelow(m_data.path() + "/" + m_test), QStringList({"a.txt", "b.txt"}));
        }
    }
}

TEST_F(PluginUpdate, ClientCheckAndUpdate)
{
    QTemporaryDir programDir;
    const QString program = programDir.filePath("qlnwin");
    // The local program and the server's copy have the same bytes, so the first check finds no
    // update but still delivers build date and setup name.
    writeFile(program, "the running client\n");
    writeFile(s_server->distDir() + "/win/qlnwin", "the running client\n");
    ASSERT_TRUE(s_server->admin({"set-setting", "client_build_date", "2024-03-05"}));

    {
        Window w = window();
        // Compares this stand-alone file with the server's copy, not the test program that is
        // running.
        w->ProgramFile = program;
        EXPECT_FALSE(w->CheckClient());
        EXPECT_EQ(w->BuildDate.year, 2024);
        EXPECT_EQ(w->BuildDate.month, 3);
        EXPECT_EQ(w->BuildDate.day, 5);
        EXPECT_EQ(w->SetupFile, "qlnwin-setup.sh");
        // isVisibleTo asks whether the bar would appear if the window were shown. The window is
        // not on screen here, so isVisible() would be false in any case.
        EXPECT_FALSE(w->totalProgressBar->isVisibleTo(w.get()));
        // Without the total bar the window closes up: the button sits 6 pixels below the file's
        // progress bar, and the client area ends 6 pixels below the button.
        EXPECT_EQ(w->cancelBtn->Top(), w->progressBar->Top() + w->progressBar->Height() + 6);
        EXPECT_EQ(w->ClientHeight(), w->cancelBtn->Top() + w->cancelBtn->Height() + 6);
    }

    // A new client: the setup program is downloaded into a folder of its own and started with
    // that folder as its one argument.
    writeFile(s_server->distDir() + "/win/qlnwin", "a newer client\n");
    // The script writes its first argument into this file, which proves both that it ran and what
    // it was given. printf adds no line end, so the content can be compared exactly.
    const QString marker = programDir.filePath("setup-ran");
    writeFile(s_server->distDir() + "/win/qlnwin-setup.sh",
              QByteArray("#!/bin/sh\nprintf '%s' \"$1\" > '") + QFile::encodeName(marker) + "'\n");
    Window w = window();
    w->ProgramFile = program;
    ASSERT_TRUE(w->CheckClient());
    // EAbort is raised after a successful start of the setup program too. The empty m_errors and
    // the filled StartedSetup tell success from failure.
    EXPECT_THROW(w->RunClientUpdate(), EAbort);
    EXPECT_TRUE(m_errors.isEmpty()) << qPrintable(m_errors.join("\n"));
    ASSERT_FALSE(w->StartedSetup.isEmpty());
    // The setup program is a process of its own, so its result has to be waited for. The shell
    // creates the file before printf fills it, hence the second condition.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(marker) && !readFile(marker).isEmpty(); }));
    const QString folder = QFileInfo(w->StartedSetup).absolutePath();
    EXPECT_EQ(QString::fromLocal8Bit(readFile(marker)), folder + "/");
    EXPECT_NE(folder, QDir::tempPath());
    // Other users may neither read nor write the folder from which the setup program is started.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther),
              0);
    // The folder is still there after the setup program has been started, so the test clears it
    // away itself.
    QDir(folder).removeRecursively();

    // Cancel during the client update asks "513"; Yes stops it and nothing is started.
    QFile::remove(marker);
    // The shell stops at "exit 0" and does not run into the 6 MiB behind it. The padding only
    // makes the download long enough to be cancelled.
    writeFile(s_server->distDir() + "/win/qlnwin-setup.sh",
              QByteArray("#!/bin/sh\nprintf x > '") + QFile::encodeName(marker) + "'\nexit 0\n" +
                  pattern(6 << 20, 5));
    {
        Window c = window();
        c->ProgramFile = program;
        ASSERT_TRUE(c->CheckClient());
        // Yes here means "cancel the update". The default answer, No, would let it go on.
        m_answer = IDYES;
        bool clicked = false;
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // clicked keeps later ticks from pressing Cancel again, so exactly one question may be
            // recorded.
            if (!clicked && c->FileName == "qlnwin-setup.sh") {
                clicked = true;
                c->cancelBtn->Click();
            }
        });
        poll.start();
        EXPECT_THROW(c->RunClientUpdate(), EAbort);
        poll.stop();
        EXPECT_TRUE(clicked);
        EXPECT_EQ(m_questions, QStringList({"Cancel the client update?"}));
        EXPECT_TRUE(c->Cancelled);
        // No setup program may have been started, and the absent marker confirms it from the
        // script's side.
        EXPECT_TRUE(c->StartedSetup.isEmpty());
        EXPECT_TRUE(m_errors.isEmpty()) << qPrintable(m_errors.join("\n"));
        EXPECT_FALSE(QFile::exists(marker));
    }
    // Prepares the last part: the new client stays on the server while its setup program is gone.
    QFile::remove(s_server->distDir() + "/win/qlnwin-setup.sh");

    // Without the setup program on the server nothing is started.
    Window missing = window();
    missing->ProgramFile = program;
    // Still true, because this check depends on the program file, which differs; the missing setup
    // program shows only when the update runs.
    ASSERT_TRUE(missing->CheckClient());
    m_errors.clear();
    EXPECT_THROW(missing->RunClientUpdate(), EAbort);
    // The exception is the same EAbort as after a success, so the recorded error is what marks the
    // failure.
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_TRUE(m_errors[0].contains("announces no checksum")) << qPrintable(m_errors[0]);
    EXPECT_TRUE(missing->StartedSetup.isEmpty());
    // The server is shared by the suite, so the date set above must not stay for later tests.
    ASSERT_TRUE(s_server->admin({"set-setting", "client_build_date", ""}));
}

TEST_F(PluginUpdate, WorkspaceChecksWithAndWithoutDisableUpdates)
{
    offer("w.txt", "a plug-in file\r\n");
    QStringList hooks;
    QDate programDate;
    // The first two hooks leave their names in a list, which shows their order and number; the
    // third catches the build date.
    const shell::UpdateCheckHooks h{[&] { hooks << "before"; }, [&] { hooks << "after"; },
                                    [&](const QDate &d) { programDate = d; }};
    ASSERT_TRUE(s_server->admin({"set-setting", "client_build_date", "2023-11-20"}));
    // Counts log entries that contain the text anywhere, at most once per entry.
    auto requests = [&](const QString &what) {
        int n = 0;
        for (const QJsonObject &line : s_server->requestLog())
            n += QString::fromUtf8(QJsonDocument(line).toJson()).contains(what) ? 1 : 0;
        return n;
    };

    // DisableUpdates: the client check still asks the server and takes its date, nothing else.
    shell::runClientUpdateCheck(nullptr, true, h);
    shell::runPluginUpdateCheck(nullptr, true, h);
    // With updates disabled the client information is requested once, while the plug-in list and
    // the downloads are not requested at all.
    EXPECT_EQ(requests("plf_getClientFileInfo"), 1);
    EXPECT_EQ(requests("plf_getPlugins"), 0);
    EXPECT_EQ(requests("getplugin.php"), 0);
    EXPECT_TRUE(m_questions.isEmpty());
    EXPECT_EQ(programDate, QDate(2023, 11, 20));
    // The two disabled checks together produce a single "after" and no "before".
    EXPECT_EQ(hooks, QStringList({"after"}));
    // These checks are not given the fixture's data folder, so the file is looked for in the user
    // data folder instead of m_data.
    EXPECT_FALSE(QFile::exists(platform::userDataDir() + "/" + m_test + "/w.txt"));

    // Updates on: the client differs, so the user is asked; No ends the start all the same.
    hooks.clear();
    m_answer = IDNO;
    // Answering No raises EAbort just as an update does, so the caller needs a single way to end
    // the start.
    EXPECT_THROW(shell::runClientUpdateCheck(nullptr, false, h), EAbort);
    ASSERT_EQ(m_questions.size(), 1);
    // The %s of string 514 is replaced by the server's address.
    EXPECT_EQ(m_questions[0],
              "A new client is available at " + s_server->baseUrl() + ". Install it now?");
    EXPECT_EQ(hooks, QStringList({"before", "after"}));
    // The plug-in check downloads at once, without a question.
    hooks.clear();
    shell::runPluginUpdateCheck(nullptr, false, h);
    // Still the one question from the client check, so the plug-in check has asked nothing.
    EXPECT_EQ(m_questions.size(), 1);
    EXPECT_TRUE(m_errors.isEmpty()) << qPrintable(m_errors.join("\n"));
    EXPECT_EQ(readFile(platform::userDataDir() + "/" + m_test + "/w.txt"), "a plug-in file\r\n");
    EXPECT_EQ(hooks, QStringList({"before", "after"}));
    ASSERT_TRUE(s_server->admin({"set-setting", "client_build_date", ""}));
}

TEST_F(PluginUpdate, AKilledUpdateLeavesOldOrCompletePackages)
{
    // New versions of two packages: the built ones with padding behind them, which the loader
    // does not read and which makes each download long.
    const QString built = QStringLiteral(QLN_BINARY_DIR "/testplugins/");
    const QByteArray old8 = readFile(built + "P8.bpl"), old9 = readFile(built + "P9.bpl");
    // 8 MiB of hardly compressible padding each, with different seeds, so the two packages cannot
    // be taken for each other.
    const QByteArray new8 = old8 + pattern(8 << 20, 8), new9 = old9 + pattern(8 << 20, 9);
    offer("Plugins/KA/P8.bpl", new8);
    offer("Plugins/KB/P9.bpl", new9);
    const QString updater = QStringLiteral(QLN_BINARY_DIR "/bin/plugin_updater");
    const QString marker = m_data.filePath("paused");
    // Puts both old packages back, so each case starts from the same state.
    auto install = [&] {
        writeFile(local("Plugins/KA/P8.bpl"), old8);
        writeFile(local("Plugins/KB/P9.bpl"), old9);
    };
    // Comparing bytes is not enough here: the packages left after the kill must also be found by a
    // scan and deliver their applications.
    auto loadsBoth = [&] {
        TPluginList list(m_data.path() + "/" + m_test + "/Plugins/");
        list.ScanPlugins();
        EXPECT_EQ(list.Count(), 2);
        EXPECT_NE(list.FindPluginApp("P8"), nullptr);
        EXPECT_NE(list.FindPluginApp("P9"), nullptr);
    };

    // pauseAt names the file at which the helper stops and waits to be killed; firstNew says
    // whether P8.bpl has been replaced by then. Stopped at P8 both packages are old; stopped at P9
    // the first is new and the second old.
    struct Case
    {
        const char *pauseAt;
        bool firstNew;
    };
    for (const Case c : {Case{"P8.bpl", false}, Case{"P9.bpl", true}}) {
        SCOPED_TRACE(c.pauseAt);
        install();
        QFile::remove(marker);
        QProcess child;
        // Passes the child's error output through to the test's own, where it can be read when a
        // case fails.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(updater, {s_server->baseUrl(), m_data.path(), c.pauseAt, marker});
        ASSERT_TRUE(child.waitForStarted());
        // Also ends when the child exits, so a helper that fails early does not use up the whole
        // 60 seconds. The next check tells the two outcomes apart.
        ASSERT_TRUE(waitFor(
            [&] { return QFile::exists(marker) || child.state() == QProcess::NotRunning; }, 60000));
        ASSERT_EQ(child.state(), QProcess::Running) << "the update ended before it could be killed";
        // The process gets no chance to tidy up, so whatever is on disk at this moment is what the
        // next start will find.
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished());
        // The two comparisons together allow only a wholly new or a wholly old file, not a
        // mixture. Comparing to a bool also keeps 8 MiB of bytes out of a failure message.
        EXPECT_EQ(readFile(local("Plugins/KA/P8.bpl")) == new8, c.firstNew);
        EXPECT_EQ(readFile(local("Plugins/KA/P8.bpl")) == old8, !c.firstNew);
        EXPECT_EQ(readFile(local("Plugins/KB/P9.bpl")), old9);
        // The update writes no temporary file that outlives it.
        EXPECT_EQ(filesBelow(m_data.path() + "/" + m_test),
                  QStringList({"Plugins/KA/P8.bpl", "Plugins/KB/P9.bpl"}));
        loadsBoth();
    }

    // The next start completes the update.
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Started without a place to pause, so it runs to its end. It continues from the last case,
    // where P8.bpl is already new and P9.bpl still old.
    child.start(updater, {s_server->baseUrl(), m_data.path()});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(readFile(local("Plugins/KA/P8.bpl")), new8);
    EXPECT_EQ(readFile(local("Plugins/KB/P9.bpl")), new9);
    loadsBoth();
}
