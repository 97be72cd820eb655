#include "qlnwin/CRC32.h"
#include "qlnwin/plugins.h"

#include "qlnlib/qln_app.h"
#include "qlnlib/qlnintf.h"

#include "qlnplatform/Classes.h"
#include "qlnplatform/Forms.h"
#include "qlnplatform/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

namespace {

QString testPackage(const QString &id)
{
    return QStringLiteral(QLN_BINARY_DIR "/testplugins/") + id + QStringLiteral(".bpl");
}

// A Plugins/ folder of its own, filled with copies of the test packages.
class PluginFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_plugins = m_dir.path() + QStringLiteral("/Plugins/");
        QDir().mkpath(m_plugins);
        QLN_Path = QStringLiteral("http://127.0.0.1:1/qln/");
    }
    void TearDown() override
    {
        // Read-only folders must become writable again for the clean-up.
        for (const QString &d :
             QDir(m_plugins).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
            QFile::setPermissions(m_plugins + d, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner);
        QLN_Path.clear();
    }
    // Copies the package id (a built test package) to Plugins/<folder>/<fileName>.
    void install(const QString &id, const QString &folder, const QString &fileName)
    {
        const QString dir = folder.isEmpty() ? m_plugins : m_plugins + folder + QLatin1Char('/');
        QDir().mkpath(dir);
        ASSERT_TRUE(QFile::copy(testPackage(id), dir + fileName)) << qPrintable(testPackage(id));
    }
    void write(const QString &relative, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(m_plugins + relative).absolutePath());
        QFile f(m_plugins + relative);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QStringList appNames(const TPluginList &list)
    {
        QStringList names;
        for (int i = 0; i < list.Count(); ++i)
            names << list.Items(i)->AppName;
        return names;
    }
    // Whether any file below the temporary folder is still mapped into the process.
    bool anyMapped() const
    {
#ifdef Q_OS_LINUX
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (!maps.open(QIODevice::ReadOnly | QIODevice::Text))
            return false;
        return maps.readAll().contains(QFile::encodeName(m_dir.path()));
#else
        return false;
#endif
    }
    static bool applicationOwnsA(const QString &className)
    {
        for (int i = 0; i < Application->ComponentCount(); ++i) {
            if (Application->Components(i)->ClassNameIs(className))
                return true;
        }
        return false;
    }

    QTemporaryDir m_dir;
    QString m_plugins;
};

} // namespace

TEST(Crc32, MatchesTheStandardChecksumAndChains)
{
    EXPECT_EQ(Crc32(0, "abc", 3), 0x352441C2u);
    EXPECT_EQ(Crc32(0, "", 0), 0u);
    EXPECT_EQ(Crc32(0, "123456789", 9), 0xCBF43926u);
    // Chained pieces give the checksum of the whole.
    EXPECT_EQ(Crc32(Crc32(0, "ab", 2), "c", 1), 0x352441C2u);
    // A null buffer or no bytes leave the running value alone (zlib itself would answer 0).
    EXPECT_EQ(Crc32(0x352441C2u, nullptr, 10), 0x352441C2u);
    EXPECT_EQ(Crc32(0x12345678u, "abc", 0), 0x12345678u);
    EXPECT_EQ(Crc32(0x12345678u, "abc", -1), 0x12345678u);
}

TEST_F(PluginFolder, ScanTakesPackagesOfPlainSubfoldersOnly)
{
    install("P0", "a", "P0.bpl");
    install("P1", "b", "p1.v2.bpl");    // two dots: the id ends at the first
    install("P2", "", "P2.bpl");        // directly in Plugins/: ignored
    install("P3", ".hidden", "P3.bpl"); // hidden folder: ignored
    install("P4", "ro", "P4.bpl");      // read-only folder: ignored
    install("P5", "c", "P5.BPL");
    write("c/readme.txt", "not a package");
    write("c/P6.bpl.part", "a download in progress");
    ASSERT_TRUE(
        QFile::setPermissions(m_plugins + "ro", QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    ASSERT_TRUE(QFile::link(m_plugins + "a", m_plugins + "zlink")); // a link: ignored

    TPluginList list(m_plugins);
    EXPECT_EQ(list.PluginFolder(), m_plugins);
    EXPECT_EQ(list.Count(), 0);
    list.ScanPlugins();
    EXPECT_EQ(appNames(list), QStringList({"P0", "P1", "P5"}));
    EXPECT_EQ(list.Items(1)->PackageFile, m_plugins + "b/p1.v2.bpl");
    EXPECT_EQ(list.Items(0)->Handle, 0u);
    EXPECT_EQ(list.Items(0)->App, nullptr);

    // Scanning again lists the packages again; one folder can be scanned by name.
    list.ScanPlugins();
    EXPECT_EQ(list.Count(), 6);
    list.ScanPluginFolder("ro");
    EXPECT_EQ(appNames(list).last(), "P4");
}

TEST_F(PluginFolder, FindPluginAppLoadsOnceAndIgnoresCase)
{
    install("P6", "six", "P6.bpl");
    install("P1", "one", "p1.v2.bpl");
    TPluginList list(m_plugins);
    list.ScanPlugins();

    EXPECT_EQ(list.FindPluginApp("NOSUCH"), nullptr);
    TQLNApp *app = list.FindPluginApp("p6");
    ASSERT_NE(app, nullptr);
    EXPECT_STREQ(app->ClassName(), "TP6App");
    EXPECT_EQ(app->Owner(), Application);
    TPluginItem *item = list.FindItem("P6");
    ASSERT_NE(item, nullptr);
    EXPECT_NE(item->Handle, 0u);
    EXPECT_EQ(app->ResourceModule(), item->Handle);
    // The module's SOAP client is prepared for its script.
    EXPECT_EQ(app->SoapClient()->URL(), "http://127.0.0.1:1/qln/P6/soap/test.php");

    const quintptr handle = item->Handle;
    const QStringList classes = RegisteredClassNames(handle);
    EXPECT_EQ(list.FindPluginApp("P6"), app);
    EXPECT_EQ(item->Handle, handle);
    EXPECT_EQ(RegisteredClassNames(handle), classes);

    TQLNApp *one = list.FindPluginApp("P1");
    ASSERT_NE(one, nullptr);
    EXPECT_STREQ(one->ClassName(), "TP1App");

    list.UnloadPlugin(item);
    EXPECT_EQ(item->Handle, 0u);
    EXPECT_EQ(item->App, nullptr);
    EXPECT_EQ(GetClass("TP6App"), nullptr);
    EXPECT_FALSE(applicationOwnsA("TP6Helper"));
    EXPECT_NE(GetClass("TP1App"), nullptr);
}

TEST_F(PluginFolder, BrokenPackagesLeaveNothingBehind)
{
    install("NOCLS", "n", "NOCLS.bpl");
    install("RAISES", "r", "RAISES.bpl");
    write("t/TEXT.bpl", "this is not a library");
    install("P7", "z", "P7.bpl");
    TPluginList list(m_plugins);
    list.ScanPlugins();
    ASSERT_EQ(appNames(list), QStringList({"NOCLS", "RAISES", "TEXT", "P7"}));

    struct Case
    {
        const char *id;
        const char *message;  // a part of the message
        const char *leftover; // a class of the package that must be gone
    };
    const Case cases[] = {
        {"NOCLS", "Не удалось загрузить плагин NOCLS [loc]", "TNOCLSHelper"},
        {"RAISES", "The RAISES module refuses to start", "TRAISESHelper"},
        {"TEXT", "TEXT.bpl", nullptr},
    };
    for (const Case &c : cases) {
        // Each attempt fails the same way, with nothing left registered or owned.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                list.FindPluginApp(c.id);
                ADD_FAILURE() << c.id << " loaded";
            } catch (const Exception &e) {
                EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.message)))
                    << qPrintable(e.Message());
            }
            EXPECT_EQ(list.FindItem(c.id)->Handle, 0u) << c.id;
            EXPECT_EQ(list.FindItem(c.id)->App, nullptr) << c.id;
            if (c.leftover) {
                EXPECT_EQ(GetClass(c.leftover), nullptr) << c.leftover;
                EXPECT_FALSE(applicationOwnsA(c.leftover)) << c.leftover;
            }
        }
    }
    EXPECT_THROW(list.FindPluginApp("TEXT"), EPackageError);
    // The screens tree asks without raising and learns which package failed and why.
    QString error;
    EXPECT_EQ(list.TryFindPluginApp("NOCLS", &error), nullptr);
    EXPECT_TRUE(error.contains("Не удалось загрузить плагин NOCLS [loc]")) << qPrintable(error);
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(m_plugins + "n/NOCLS.bpl")))
        << qPrintable(error);
    EXPECT_EQ(list.TryFindPluginApp("NOSUCH", &error), nullptr);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_NE(list.TryFindPluginApp("P7", &error), nullptr);
    EXPECT_TRUE(error.isEmpty());
    // The client goes on: another package still loads.
    ASSERT_NE(list.FindPluginApp("P7"), nullptr);
    list.Clear();
    EXPECT_FALSE(anyMapped());
}

TEST_F(PluginFolder, TenPackagesLoadAndUnloadWithoutLeftovers)
{
    for (int i = 0; i < 10; ++i)
        install(QStringLiteral("P%1").arg(i), QStringLiteral("pkg%1").arg(i),
                QStringLiteral("P%1.bpl").arg(i));
    const int before = Application->ComponentCount();
    {
        auto list = std::make_unique<TPluginList>(m_plugins);
        list->ScanPlugins();
        ASSERT_EQ(list->Count(), 10);
        // Loaded in another order than scanned; unloaded in the reverse of it.
        for (int i : {3, 0, 9, 1, 2, 8, 4, 7, 5, 6}) {
            TQLNApp *app = list->FindPluginApp(QStringLiteral("P%1").arg(i));
            ASSERT_NE(app, nullptr);
            EXPECT_EQ(RegisteredClassNames(list->Items(i)->Handle).size(), 2);
        }
        // Each module and the helper it left with the application object.
        EXPECT_EQ(Application->ComponentCount(), before + 20);
        EXPECT_TRUE(anyMapped());
        QStringList freed;
        for (int i = 0; i < 10; ++i) {
            TQLNApp *app = list->Items(i)->App;
            // A copy: the module's own text may live in the package, which is unmapped next.
            app->OnDestroy = [&freed, app](TObject *) {
                freed << QString::fromUtf8(app->App_id().toUtf8());
            };
        }
        list->Clear();
        EXPECT_EQ(freed, QStringList({"P6", "P5", "P7", "P4", "P8", "P2", "P1", "P9", "P0", "P3"}));
        EXPECT_EQ(list->Count(), 0);
        // The main window frees the catalogue at exit.
    }
    EXPECT_EQ(Application->ComponentCount(), before);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(GetClass(QStringLiteral("TP%1App").arg(i)), nullptr);
        EXPECT_EQ(GetClass(QStringLiteral("TP%1Helper").arg(i)), nullptr);
    }
    EXPECT_FALSE(anyMapped());
}
