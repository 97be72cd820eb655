// Helper process for the registry tests (the hive folder comes from QLN_REGISTRY_DIR).
//   registry_writer write <key> <prefix> <count>   writes <prefix><i> = "<prefix>:<i>:<filler>"
//                                                  and prints i once that write has returned
//   registry_writer read <key> <value>             prints the string value
//   registry_writer delete <key>                   deletes the key
//   registry_writer keys <key>                     prints the subkey names, one a line
// "--machine" in front works on HKEY_LOCAL_MACHINE instead of the current user's hive.
// Exits with 2 and the message on stderr when the registry raises.

#include "qlnplatform/Registry.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>

namespace {

QString payload(const QString &prefix, int i)
{
    // Long enough to span more than one page write if a commit were torn.
    return QStringLiteral("%1:%2:%3").arg(prefix).arg(i).arg(QString(300, QLatin1Char('x')));
}

} // namespace

int main(int argc, char **argv)
{
    HKEY root = HKEY_CURRENT_USER;
    if (argc > 1 && std::strcmp(argv[1], "--machine") == 0) {
        root = HKEY_LOCAL_MACHINE;
        --argc;
        ++argv;
    }
    try {
        if (argc == 5 && std::strcmp(argv[1], "write") == 0) {
            TRegistry reg;
            reg.SetRootKey(root);
            if (!reg.OpenKey(QString::fromUtf8(argv[2]), true)) {
                std::fprintf(stderr, "%s\n", qPrintable(reg.LastErrorMsg()));
                return 2;
            }
            const QString prefix = QString::fromUtf8(argv[3]);
            const int count = std::atoi(argv[4]);
            for (int i = 0; i < count; ++i) {
                reg.WriteString(prefix + QString::number(i), payload(prefix, i));
                std::printf("%d\n", i);
                std::fflush(stdout);
            }
            return 0;
        }
        if (argc == 4 && std::strcmp(argv[1], "read") == 0) {
            TRegistry reg;
            reg.SetRootKey(root);
            if (!reg.OpenKeyReadOnly(QString::fromUtf8(argv[2]))) {
                std::fprintf(stderr, "%s\n", qPrintable(reg.LastErrorMsg()));
                return 2;
            }
            std::printf("%s\n", reg.ReadString(QString::fromUtf8(argv[3])).toUtf8().constData());
            return 0;
        }
        if (argc == 3 && std::strcmp(argv[1], "delete") == 0) {
            TRegistry reg;
            reg.SetRootKey(root);
            if (!reg.DeleteKey(QString::fromUtf8(argv[2]))) {
                std::fprintf(stderr, "%s\n", qPrintable(reg.LastErrorMsg()));
                return 2;
            }
            return 0;
        }
        if (argc == 3 && std::strcmp(argv[1], "keys") == 0) {
            TRegistry reg;
            reg.SetRootKey(root);
            if (!reg.OpenKeyReadOnly(QString::fromUtf8(argv[2]))) {
                std::fprintf(stderr, "%s\n", qPrintable(reg.LastErrorMsg()));
                return 2;
            }
            for (const QString &name : reg.GetKeyNames())
                std::printf("%s\n", name.toUtf8().constData());
            return 0;
        }
    } catch (const Exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    std::fprintf(stderr,
                 "usage: registry_writer [--machine] write <key> <prefix> <count> | read <key> <value> "
                 "| delete <key> | keys <key>\n");
    return 1;
}
