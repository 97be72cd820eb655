// qlnreg as an administrator runs it: export to a file or standard output, import from a file
// or standard input into other stores, a refused file named with its line and nothing
// written, exit codes.

#include "qlntest/scopes.h"

#include "qlnplatform/Registry.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The exit code stays -1 when the program does not start, runs out of time or crashes, so such a
// run can't pass for an expected 0, 1 or 2.
struct Outcome
{
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// qlnreg with its stores in dir.
Outcome qlnreg(const QString &dir, const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QLN_REGISTRY_DIR"), dir);
    // Dropped so that a value in the environment the tests were started from does not reach the
    // child.
    env.remove(QStringLiteral("QLN_REGISTRY_READONLY"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QLNREG_PROGRAM), args);
    Outcome r;
    if (!p.waitForStarted(10000))
        return r;
    p.write(input);
    // Closing the channel gives the child its end of input. Without it, an import from "-" would
    // wait for more until the 30 second limit.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

const QString kHosts = QStringLiteral("Software\\Quillon\\QLN Windows Client\\Hosts");

class Qlnreg : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body.
        ASSERT_TRUE(m_from.isValid() && m_to.isValid() && m_files.isValid());
        // The machine the records come from.
        qputenv("QLN_REGISTRY_DIR", QFile::encodeName(m_from.path()));
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(kHosts + QStringLiteral("\\Host0"), true));
        reg.WriteString(QStringLiteral("HostName"), QStringLiteral("Главный сервер"));
        reg.WriteString(QStringLiteral("URL"), QStringLiteral("main.example/qln"));
        reg.WriteInteger(QStringLiteral("Port"), 8443);
    }

    // The records as the destination machine sees them.
    QString hostName(const QString &dir)
    {
        // Redirects this process's own registry access and leaves it redirected. The runs of
        // qlnreg don't depend on that, as each is handed its directory in its own environment.
        qputenv("QLN_REGISTRY_DIR", QFile::encodeName(dir));
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKeyReadOnly(kHosts + QStringLiteral("\\Host0")))
            return QStringLiteral("(missing)");
        // Joins the string and the integer, so one comparison with "Главный сервер 8443" checks
        // both value types.
        return reg.ReadString(QStringLiteral("HostName")) +
               QStringLiteral(" %1").arg(reg.ReadInteger(QStringLiteral("Port")));
    }

    QTemporaryDir m_from, m_to, m_files;
};

TEST_F(Qlnreg, ExportToAFileAndImportItOnAnotherMachine)
{
    const QString file = m_files.filePath(QStringLiteral("hosts.reg"));
    const Outcome out =
        qlnreg(m_from.path(),
               {QStringLiteral("export"), QStringLiteral("HKEY_LOCAL_MACHINE\\") + kHosts, file});
    ASSERT_EQ(out.exitCode, 0) << out.err.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.startsWith("Windows Registry Editor Version 5.00\r\n"));
    // D0 93 D0 BB is "Гл" in UTF-8, the start of the Cyrillic host name. A UTF-16 export would
    // fail here and at the header above.
    EXPECT_TRUE(text.contains("\"HostName\"=\"\xD0\x93\xD0\xBB")) << "UTF-8 text";

    const Outcome in = qlnreg(m_to.path(), {QStringLiteral("import"), file});
    ASSERT_EQ(in.exitCode, 0) << in.err.toStdString();
    EXPECT_EQ(hostName(m_to.path()), QStringLiteral("Главный сервер 8443"));
}

TEST_F(Qlnreg, StandardOutputAndInput)
{
    const Outcome out =
        qlnreg(m_from.path(),
               {QStringLiteral("export"), QStringLiteral("HKLM\\") + kHosts, QStringLiteral("-")});
    ASSERT_EQ(out.exitCode, 0) << out.err.toStdString();
    // The exported bytes go to the second run undecoded, so the pipe must carry the same text a
    // file would.
    const Outcome in =
        qlnreg(m_to.path(), {QStringLiteral("import"), QStringLiteral("-")}, out.out);
    ASSERT_EQ(in.exitCode, 0) << in.err.toStdString();
    EXPECT_EQ(hostName(m_to.path()), QStringLiteral("Главный сервер 8443"));
}

TEST_F(Qlnreg, AMalformedFileIsRefusedWithItsLineAndNothingIsImported)
{
    const QString file = m_files.filePath(QStringLiteral("bad.reg"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Quillon\\QLN Windows Client\\Hosts\\Host0]\r\n"
            "\"HostName\"=\"Written only with the rest\"\r\n"
            "\"Port\"=dword:xyz\r\n");
    // Flushes the buffered text to disk before the child opens the file.
    f.close();
    const Outcome in = qlnreg(m_to.path(), {QStringLiteral("import"), file});
    EXPECT_EQ(in.exitCode, 1);
    EXPECT_TRUE(in.err.startsWith(QStringLiteral("qlnreg: ") + file + QStringLiteral(": line 5: ")))
        << in.err.toStdString();
    EXPECT_TRUE(in.err.contains(QStringLiteral("nothing was imported"))) << in.err.toStdString();
    // Even the key must be absent, since a key created without its values would give a different
    // text.
    EXPECT_EQ(hostName(m_to.path()), QStringLiteral("(missing)"));
}

TEST_F(Qlnreg, FaultsOfTheCommandLineAndOfTheKey)
{
    struct Case
    {
        QStringList args;
        int exitCode;
        const char *says;
    };
    // Exit code 2 goes with arguments that can't be understood, such as an export without a
    // target. Exit code 1 goes with a well-formed command whose key or file fails.
    const Case cases[] = {
        {{}, 2, "Usage:"},
        {{QStringLiteral("frobnicate")}, 2, "Usage:"},
        {{QStringLiteral("export"), QStringLiteral("HKLM\\Software")}, 2, "Usage:"},
        {{QStringLiteral("--bogus")}, 2, "Unknown option"},
        {{QStringLiteral("export"), QStringLiteral("HKLM\\Software\\Nothing"), QStringLiteral("-")},
         1,
         "does not exist"},
        {{QStringLiteral("export"), QStringLiteral("Software\\Quillon"), QStringLiteral("-")},
         1,
         "is not a key of"},
        {{QStringLiteral("import"), m_files.filePath(QStringLiteral("none.reg"))},
         1,
         "cannot read"},
        {{QStringLiteral("export"), QStringLiteral("HKLM\\") + kHosts,
          m_files.filePath(QStringLiteral("no/such/dir/x.reg"))},
         1,
         "cannot write"},
    };
    // The checks are non-fatal, so one failing row still lets the rest run, and each message names
    // its arguments.
    for (const Case &c : cases) {
        const Outcome r = qlnreg(m_from.path(), c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.says)))
            << c.args.join(u' ').toStdString() << ": " << r.err.toStdString();
    }
    const Outcome version = qlnreg(m_from.path(), {QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    // QLN_VERSION has to be a string literal, because it is joined to the prefix at compile time.
    // The text is expected on standard output, unlike the messages above.
    EXPECT_TRUE(version.out.startsWith("qlnreg " QLN_VERSION)) << version.out.constData();
}

} // namespace
