// File upload: the outgoing body correction, the 1024-byte pieces with their progress steps,
// and TffUploader against the reference server, whose stored files must equal the originals
// whatever they hold (CR LF at the end, the boundary text, nothing, non-ASCII names), however
// the body is cut into pieces, with Cancel, Esc, failures and a server that dies midway.
#include "fake_mainform.h"
#include "modal_answers.h"
#include "qlnlib/qlndlg.h"
#include "qlnlib/uploader.h"

#ifdef QLN_HAVE_REFERENCE_SERVER
#include "ReferenceServer.h"
#include "qlntest/shared_server.h"
#endif

#include "LustrelKit/bButtons.h"
#include "LustrelKit/bDialogs.h"
#include "LustrelKit/bLabel.h"
#include "LustrelKit/bProgressBar.h"

#include "qlnplatform/Forms.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

using transfertest::ModalAnswers;
using transfertest::waitFor;

namespace {

// Byte i is (i * 97 + i / 1021 + seed) mod 256: with seed 0, byte 1 is 97 and byte 1021 is 222.
// Without the i / 1021 term the data would repeat every 256 bytes, and a lost or swapped 1024-byte
// piece would go unnoticed.
QByteArray pattern(qint64 size, int seed = 0)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char((i * 97 + i / 1021 + seed) & 0xFF);
    return data;
}

// An unreadable file comes back as the text <missing>, not as an empty array, so a file that was
// never stored cannot pass for the empty one that a test expects.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates the parent folders first. ASSERT_TRUE leaves only this helper, so after a failed open
// the calling test still runs on, already marked as failed. The file is closed, and so flushed, on
// return, before an upload reads it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// The correction edits the stream in place, so the result is read back from the same buffer.
QByteArray corrected(const QByteArray &piece, const QByteArray &marker)
{
    TMemoryStream buffer(piece);
    qln::correctClosingMarker(buffer, marker);
    return buffer.Bytes();
}

// The window looks its texts up by these ids. Each %s is filled in order: 614 with 1 and 4 gives
// "File 1 of 4". The expected strings in the tests below depend on these exact texts.
void setTexts(FakeMainForm &form)
{
    form.strings = {{"20", "Cancel"},
                    {"605", "Upload %s"},
                    {"607", "Cancel the upload?"},
                    {"614", "File %s of %s"},
                    {"615", "%s: %s of %s bytes"}};
}

// Collects the captions of the labels at any depth below the box, one per line, so a test can
// search the message without knowing the box's layout.
QString messageText(QWidget *modal)
{
    QStringList texts;
    for (TLabel *label : modal->findChildren<TLabel *>())
        texts << label->Caption();
    return texts.join(QLatin1Char('\n'));
}

// Ends the modal loop that the upload is waiting in. A form gets mrOk as its result, while other
// widgets have no modal result to set and are simply closed.
void closeModal(QWidget *modal)
{
    if (auto *form = dynamic_cast<TCustomForm *>(modal))
        form->SetModalResult(mrOk);
    else
        modal->close();
}

} // namespace

// The search starts at offset 2. A marker found there is written two bytes earlier, over whatever
// stood in that place, and CR LF follows it: "xy--B--\r\n" becomes "--B--\r\n\r\n", and xy is
// gone. A marker at offset 0 or 1, or one that is incomplete in its piece, changes nothing.
TEST(UploadCorrection, MovesTheFirstMarkerFoundAfterTheFirstTwoBytes)
{
    const QByteArray m = "--B--\r\n";
    struct Case
    {
        QByteArray piece;
        QByteArray expected;
        const char *what;
    };
    const Case cases[] = {
        {"data\r\n--B--\r\n", "data--B--\r\n\r\n", "two bytes before the marker move behind it"},
        {"xy--B--\r\n", "--B--\r\n\r\n", "marker at position 2"},
        {"--B--\r\n", "--B--\r\n", "marker at the start"},
        {"x--B--\r\nabc", "x--B--\r\nabc", "marker at position 1"},
        {"abc--B--", "abc--B--", "only part of the marker: it lies across two pieces"},
        {"--B--\r\nabc", "--B--\r\nabc", "the rest of a marker begun in the piece before"},
        {"ab--B--\r\ncd--B--\r\n", "--B--\r\n\r\ncd--B--\r\n", "only the first occurrence"},
        {"", "", "empty piece"},
        {"no marker here at all", "no marker here at all", "no marker"},
    };
    for (const Case &c : cases) {
        const QByteArray out = corrected(c.piece, m);
        EXPECT_EQ(out, c.expected) << c.what;
        // The length is checked separately because the corrected pieces must still add up to the
        // size of the whole body.
        EXPECT_EQ(out.size(), c.piece.size()) << c.what;
    }
}

// Reads one prepared body with buffers both smaller and larger than 1024 bytes. The buffer size
// may change how many reads there are, but not the total, the stop at the closing boundary or the
// limit on a progress step.
TEST(UploadProgressStream, ReadsPiecesOfAtMost1024BytesEachAfterAProgressStep)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("f.bin"), pattern(50000));
    for (qint64 bufferSize : {1, 100, 1024, 3000, 65536}) {
        TUploadProgressStream stream;
        QList<qint64> steps;
        stream.OnProgress = [&](qint64 p, qint64 s) {
            EXPECT_EQ(s, stream.Size());
            steps << p;
        };
        const QByteArray marker = qln::prepareUpload(stream, dir.filePath("f.bin"));
        // The marker is the stream's closing text without its first two characters.
        EXPECT_EQ(marker, stream.PrepareStreamForDispatch().toLatin1().mid(2));
        ASSERT_EQ(stream.GetFields().size(), 1);
        EXPECT_EQ(stream.GetFields()[0].FieldName, "userfile");
        EXPECT_EQ(stream.GetFields()[0].FileName, "f.bin");
        const qint64 size = stream.Size();
        // Counted back from the end: the marker and two bytes more. A 40-byte marker in a body of
        // 50300 bytes gives 50258.
        const qint64 markerAt = size - marker.size() - 2;
        QByteArray got;
        QList<qint64> starts;
        std::vector<char> buffer(bufferSize);
        for (;;) {
            // Notes the offset at which each read begins, including the last one, which returns 0
            // and ends the loop.
            starts << got.size();
            const qint64 n = stream.Read(buffer.data(), bufferSize);
            ASSERT_LE(n, bufferSize);
            if (n == 0)
                break;
            got.append(buffer.data(), n);
        }
        EXPECT_EQ(got.size(), size);
        // A read has to stop short here even when the buffer could hold the rest, as the one of
        // 65536 bytes can. The marker then opens its own piece, at offset 0, where
        // correctClosingMarker leaves it alone.
        EXPECT_TRUE(starts.contains(markerAt))
            << "the closing boundary starts a read, " << bufferSize;
        // One step before every piece, each piece at most 1024 bytes, and one at the end.
        ASSERT_FALSE(steps.isEmpty());
        EXPECT_EQ(steps.first(), 0);
        EXPECT_EQ(steps.last(), size);
        for (int i = 1; i < steps.size(); ++i) {
            // Strictly greater, so no position is reported twice, not even with a one-byte buffer.
            EXPECT_GT(steps[i], steps[i - 1]);
            EXPECT_LE(steps[i] - steps[i - 1], 1024);
        }
    }
}

// Needs no server. The texts are set before a test body builds its window, because InitInterface
// puts them into the captions.
class UploadWindow : public ::testing::Test
{
protected:
    void SetUp() override { setTexts(shell.form); }
    FakeShell shell;
};

TEST_F(UploadWindow, LayoutAndTexts)
{
    TffUploader w(nullptr);
    // The path mixes both separators on purpose: the caption must show only what follows the
    // backslash.
    w.InitInterface(QStringLiteral("/home/u/docs\\Отчёт 2024.xlsx"));
    EXPECT_EQ(w.Caption(), "Upload Отчёт 2024.xlsx");
    EXPECT_EQ(w.btnCancel->Caption(), "Cancel");
    EXPECT_EQ(w.ClientWidth(), 354);
    EXPECT_EQ(w.ClientHeight(), 210);
    EXPECT_EQ(w.slFiles->Max(), 1);
    EXPECT_TRUE(w.btnCancel->Cancel());
    EXPECT_EQ(w.btnCancel->ModalResult(), mrCancel);
    EXPECT_EQ(w.lbInfo->Caption(), "");
}

#ifdef QLN_HAVE_REFERENCE_SERVER

using qln::testing::ReferenceServer;

namespace {

// Replaces the cancel question and the application's exception handler with recorders, so no
// dialog waits for a user, and TearDown puts both back. The server outlives the single test, so
// its stored files and request log can hold entries from earlier ones.
class UploadServer : public qlntest::SharedServerTest<UploadServer>
{
protected:
    void SetUp() override
    {
        ASSERT_NE(s_server, nullptr) << "reference server did not start: " << s_error.toStdString();
        setTexts(shell.form);
        // Set anew for each test, which also undoes the change made by the test that points the
        // client at a server of its own.
        QLN_Path = s_server->baseUrl();
        // The recorders capture this fixture, so they must be removed again before it is
        // destroyed.
        previousAsk = qln::setMessageDlgFunc([this](const qln::MessageDlgRequest &r) {
            questions << r.message;
            return cancelAnswer;
        });
        previousException = Application->OnException;
        Application->OnException = [this](TObject *, const Exception &e) {
            reported << e.Message();
        };
    }
    void TearDown() override
    {
        qln::setMessageDlgFunc(previousAsk);
        Application->OnException = previousException;
    }
    QString stored(const QString &name) const
    {
        return s_server->filesDir() + QLatin1Char('/') + name;
    }
    // Goes through the whole log and keeps the latest upload entry. The result is an empty object
    // if there was none.
    QJsonObject lastPut() const
    {
        QJsonObject last;
        for (const QJsonObject &line : s_server->requestLog())
            if (line.value("script").toString().endsWith("putfile.php"))
                last = line;
        return last;
    }

    FakeShell shell;
    QTemporaryDir dir;
    QStringList questions;
    QStringList reported;
    int cancelAnswer = mrYes;
    qln::MessageDlgFunc previousAsk;
    TExceptionEvent previousException;
};

// Watches a window from inside its transfer (timers run in the progress steps).
struct Watch
{
    // With interval 0 the callback runs each time events are processed, so it is called many times
    // during one upload and needs its own guard for an action meant to happen once. Declare a
    // Watch after the window it looks at: it is then destroyed first and cannot call into a dead
    // window.
    template <typename F> explicit Watch(F f)
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, f);
        timer.start();
    }
    QTimer timer;
};

} // namespace

TEST_F(UploadServer, TheServerStoresEveryFileByteExact)
{
    struct Case
    {
        QString local;
        QString server;
        QByteArray content;
    };
    const QByteArray tricky = "line one\r\n--\r\n\r\n--------QlnBoundary--\r\nend\r\n";
    // The server names hold characters with a meaning in URLs (&, #, + and %) besides non-ASCII
    // letters, so they arrive whole only if the request address is encoded correctly.
    const QList<Case> cases = {
        {"crlf.txt", "up/crlf.txt", "text that ends in CR LF\r\n"},
        {"double.txt", "up/double.txt", "ends in two\r\n\r\n"},
        {"tricky.txt", "up/tricky.txt", tricky},
        {"empty.bin", "up/empty.bin", QByteArray()},
        {"pattern.bin", "up/pattern.bin", pattern(777777)},
        {"Отчёт «итоги» 2024.txt", "up/Отчёт «итоги» & #1 + 100%.txt", "кириллица\r\n"},
        {"تقرير.txt", "up/تقرير.txt", "right to left"},
    };
    for (const Case &c : cases) {
        const QString local = dir.filePath(c.local);
        writeFile(local, c.content);
        TffUploader w(nullptr);
        w.InitInterface(local);
        QString filesLine;
        // The value -1 means not seen yet. It separates a transfer that the watcher never caught
        // from one that showed wrong numbers.
        int filesPosition = -1, filesMax = -1, barMax = -1;
        qint64 bodySize = -1;
        Watch watch([&] {
            if (w.Transferring()) {
                filesLine = w.lbFiles->Caption();
                filesPosition = w.slFiles->Position();
                filesMax = w.slFiles->Max();
                barMax = w.slProgress->Max();
                bodySize = w.BodySize();
            }
        });
        EXPECT_TRUE(w.UploadFile(local, c.server, c.content.size())) << c.server.toStdString();
        EXPECT_EQ(readFile(stored(c.server)), c.content) << c.server.toStdString();
        const QJsonObject log = lastPut();
        EXPECT_EQ(log.value("decoded").toObject().value("filename").toString(), c.server);
        EXPECT_EQ(log.value("upload").toObject().value("clientName").toString(), c.local);
        // The byte bar spans the whole request body, framing included.
        EXPECT_EQ(log.value("bodySize").toInteger(), w.BodySize());
        EXPECT_GT(w.BodySize(), c.content.size());
        // The last step shows the whole body sent.
        EXPECT_EQ(w.slProgress->Position(), w.slProgress->Max());
        EXPECT_TRUE(
            w.lbInfo->Caption().endsWith(QStringLiteral(": %1 of %1 bytes").arg(w.BodySize())))
            << w.lbInfo->Caption().toStdString();
        if (bodySize >= 0) {
            EXPECT_EQ(barMax, bodySize);
            EXPECT_EQ(filesLine, "File 1 of 1");
            EXPECT_EQ(filesPosition, 1);
            EXPECT_EQ(filesMax, 1);
        } else {
            ADD_FAILURE() << "the transfer was never seen under way: " << c.server.toStdString();
        }
        EXPECT_TRUE(questions.isEmpty());
    }
}

TEST_F(UploadServer, AFileHoldingTheBoundaryAndBodiesCutAnywhereStillArriveExact)
{
    // The request of the window without the window, through a stream that cuts the body where
    // a test wants: across the closing marker, or with the marker in a piece's first bytes.
    class Cutting : public TUploadProgressStream
    {
    public:
        qint64 cutAt = -1; // a piece ends here
        // Shortens a read that would cross cutAt: at position 10 with count 1024 and cutAt 500, it
        // asks for 490 bytes. Both comparisons are strict, so count never drops to 0, which the
        // caller would take for the end of the body.
        qint64 Read(void *buffer, qint64 count) override
        {
            const qint64 pos = Position();
            if (cutAt > pos && cutAt < pos + count)
                count = cutAt - pos;
            return TUploadProgressStream::Read(buffer, count);
        }
    };
    for (int variant = 0; variant < 3; ++variant) {
        Cutting stream;
        // Taken before prepareUpload, so the file can be filled with the very boundary that the
        // stream would otherwise use.
        const QByteArray original = stream.Boundary();
        // Content that holds this stream's boundary, delimiter and closing marker.
        QByteArray content = pattern(40000, variant);
        content.insert(1500, "\r\n--" + original + "\r\n");
        content.insert(20000, "--" + original + "--\r\n");
        content.append("\r\n");
        const QString local = dir.filePath(QStringLiteral("holds%1.bin").arg(variant));
        writeFile(local, content);
        const QByteArray marker = qln::prepareUpload(stream, local);
        EXPECT_NE(stream.Boundary(), original) << "the body gets a boundary the file does not hold";
        const qint64 size = stream.Size();
        const qint64 markerAt = size - marker.size() - 2;
        // Variant 0 adds no cut. Variant 1 splits the marker after its third byte, and variant 2
        // makes a read begin at markerAt - 1.
        if (variant == 1)
            stream.cutAt = markerAt + 3; // across two pieces
        if (variant == 2)
            stream.cutAt = markerAt - 1; // one byte before it joins its piece
        int applied = 0;
        // Declared before the HTTP client, which holds a pointer to it, so that it is destroyed
        // after the client.
        TIdConnectionIntercept intercept;
        intercept.OnSend = [&](TIdConnectionIntercept *, TMemoryStream &buffer) {
            const QByteArray before = buffer.Bytes();
            qln::correctClosingMarker(buffer, marker);
            // Adds 1 for each outgoing buffer that the correction altered.
            applied += buffer.Bytes() != before;
        };
        TIdHTTP http;
        http.SetProtocolVersion(pv1_0);
        http.SetIntercept(&intercept);
        const QString name = QStringLiteral("holds/%1.bin").arg(variant);
        http.Post(qln::uploadUrl(name), stream);
        EXPECT_EQ(applied, 0) << "the correction leaves a correct body as it is, variant "
                              << variant;
        EXPECT_EQ(readFile(stored(name)), content) << variant;
    }
}

// The file is 32 MiB so that the transfer is still running when the key arrives.
TEST_F(UploadServer, EscIsCancelWithTheQuestion)
{
    const QByteArray content = pattern(32 * 1024 * 1024, 7);
    const QString local = dir.filePath("esc.bin");
    writeFile(local, content);
    for (int answer : {mrNo, mrYes}) {
        // The mrNo round runs first and stores the file. Left there, it would fail the mrYes check
        // that nothing was stored.
        QFile::remove(stored("esc.bin"));
        cancelAnswer = answer;
        questions.clear();
        TffUploader w(nullptr);
        w.InitInterface(local);
        bool pressed = false;
        Watch watch([&] {
            if (!pressed && w.Transferring()) {
                // Set before the event is sent, because the watcher may fire again while the key
                // is being handled.
                pressed = true;
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(&w, &esc);
            }
        });
        const bool sent = w.UploadFile(local, "esc.bin", content.size());
        EXPECT_TRUE(pressed);
        EXPECT_EQ(questions, QStringList{"Cancel the upload?"});
        if (answer == mrNo) {
            EXPECT_TRUE(sent) << "No lets the upload finish with the OK result";
            EXPECT_EQ(readFile(stored("esc.bin")), content);
        } else {
            EXPECT_FALSE(sent);
            EXPECT_FALSE(QFile::exists(stored("esc.bin")));
        }
        EXPECT_FALSE(w.Visible());
        EXPECT_TRUE(reported.isEmpty()) << "a cancel is silent";
    }
}

// Covers two routes: a refusal by the server appears in a message box, while an unreadable local
// file goes to Application->OnException. Both end in false.
TEST_F(UploadServer, FailuresEndTheWindowWithFalse)
{
    const QString local = dir.filePath("a.txt");
    writeFile(local, "content");
    QStringList errors;
    {
        ModalAnswers answers;
        // The upload window is modal too. It is left out here so that only the boxes above it are
        // recorded and closed.
        answers.ignoring("TffUploader").then([&](QWidget *modal) {
            EXPECT_NE(dynamic_cast<TDSAMessageForm *>(modal), nullptr);
            errors << messageText(modal);
            closeModal(modal);
        });
        // The server refuses a name outside its folder: one error box, and no success.
        TffUploader w(nullptr);
        w.InitInterface(local);
        EXPECT_FALSE(w.UploadFile(local, "../outside.txt", 7));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains("403")) << errors[0].toStdString();
        EXPECT_TRUE(answers.unexpected.isEmpty());
    }
    // A local file that cannot be read: the application's report, then Cancel.
    TffUploader w(nullptr);
    w.InitInterface(local);
    EXPECT_FALSE(w.UploadFile(dir.filePath("absent.txt"), "absent.txt", 0));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].contains("absent.txt")) << reported[0].toStdString();
    EXPECT_FALSE(QFile::exists(stored("absent.txt")));
}

// One window serves several UploadFileEx calls. False means that this file failed and the caller
// may go on, while a cancel is thrown as EAbort, so the two cannot be confused.
TEST_F(UploadServer, SeriesCountsTheFilesAndStaysOpen)
{
    QStringList errors;
    ModalAnswers answers;
    answers.then([&](QWidget *modal) {
        errors << messageText(modal);
        closeModal(modal);
    });
    TffUploader w(nullptr);
    w.InitInterface(QStringLiteral("series"));
    w.SetFilesCount(4);
    w.StartUploadFiles();
    EXPECT_TRUE(w.Visible());
    QStringList lines;
    for (int i = 0; i < 3; ++i) {
        const QString local = dir.filePath(QStringLiteral("s%1.bin").arg(i));
        writeFile(local, pattern(3000 * (i + 1), i));
        EXPECT_TRUE(w.UploadFileEx(local, QStringLiteral("series/s%1.bin").arg(i), 3000 * (i + 1)));
        lines << w.lbFiles->Caption();
        EXPECT_EQ(readFile(stored(QStringLiteral("series/s%1.bin").arg(i))),
                  pattern(3000 * (i + 1), i));
    }
    EXPECT_EQ(lines, (QStringList{"File 1 of 4", "File 2 of 4", "File 3 of 4"}));
    EXPECT_FALSE(w.UploadFileEx(dir.filePath("s0.bin"), "../no.bin", 3000));
    EXPECT_EQ(errors.size(), 1);
    // The failed file still counts as the fourth.
    EXPECT_EQ(w.slFiles->Position(), 4);
    EXPECT_TRUE(w.Visible()) << "a failure leaves the series window open";
    // A cancel reaches the caller.
    cancelAnswer = mrYes;
    w.SetFilesCount(1);
    writeFile(dir.filePath("big.bin"), pattern(32 * 1024 * 1024));
    Watch watch([&] {
        // Clicks only until the question has been recorded, so it is asked once.
        if (w.Transferring() && questions.isEmpty())
            w.btnCancel->Click();
    });
    EXPECT_THROW(w.UploadFileEx(dir.filePath("big.bin"), "big.bin", 32 * 1024 * 1024), EAbort);
    EXPECT_EQ(questions.size(), 1);
    EXPECT_FALSE(QFile::exists(stored("big.bin")));
    w.Close();
}

// Uses a server of its own, since stopping the shared one would break the other tests. Both the
// single upload, which hides its window, and the series, which keeps it open, are tried.
TEST_F(UploadServer, AServerThatDiesMidwayGivesOneErrorAndTheClientGoesOn)
{
    const QString local = dir.filePath("huge.bin");
    writeFile(local, pattern(48 * 1024 * 1024));
    for (bool series : {false, true}) {
        ReferenceServer dying;
        QString error;
        ASSERT_TRUE(dying.start(&error)) << error.toStdString();
        QLN_Path = dying.baseUrl();
        QStringList errors;
        ModalAnswers answers;
        answers.ignoring("TffUploader").then([&](QWidget *modal) {
            errors << messageText(modal);
            closeModal(modal);
        });
        TffUploader w(nullptr);
        w.InitInterface(local);
        Watch watch([&] {
            // The bar counts bytes, so the server stops after 1 MiB of 48, with most of the body
            // still to send. The isRunning check keeps it from being stopped twice.
            if (w.Transferring() && w.slProgress->Position() > 1024 * 1024 && dying.isRunning())
                dying.stop();
        });
        if (series) {
            w.SetFilesCount(1);
            w.StartUploadFiles();
            EXPECT_FALSE(w.UploadFileEx(local, "huge.bin", 48 * 1024 * 1024));
            EXPECT_TRUE(w.Visible());
        } else {
            EXPECT_FALSE(w.UploadFile(local, "huge.bin", 48 * 1024 * 1024));
            EXPECT_FALSE(w.Visible());
        }
        // Proves that the stop really happened during the upload; otherwise the failure would have
        // had another cause.
        EXPECT_FALSE(dying.isRunning());
        EXPECT_EQ(errors.size(), 1) << series;
        EXPECT_TRUE(reported.isEmpty());
        EXPECT_FALSE(QFile::exists(dying.filesDir() + "/huge.bin"));
    }
}

#endif // QLN_HAVE_REFERENCE_SERVER
