// qlnreg: the client's settings as registry text (qlnreg.1). An administrator exports the host
// records of one machine and imports them into the machine hive of another, which every user
// then sees; a user moves their own settings the same way.

#include "qlnplatform/RegistryText.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace {

// Returns 1 so that a caller can report and leave in one statement; main keeps 2 for a command
// line it cannot use.
int failed(const QString &message)
{
    std::fprintf(stderr, "qlnreg: %s\n", qPrintable(message));
    return 1;
}

// Builds the whole text in memory before any output is opened, so an unknown key or a failed
// export leaves an existing file as it was.
int exportKey(const QString &key, const QString &file)
{
    HKEY root = 0;
    QString path;
    if (!platform::parseRegistryKeyName(key, root, path))
        return failed(
            QStringLiteral("\"%1\" is not a key of HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE or "
                           "HKEY_CLASSES_ROOT")
                .arg(key));
    QByteArray text;
    try {
        text = platform::exportRegistryText(root, path);
    } catch (const Exception &e) {
        return failed(e.Message());
    }
    if (file == QLatin1String("-")) {
        // The write may only fill QFile's buffer, so the flush is checked too: a full disk or
        // closed pipe can show up only there.
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly) || out.write(text) != text.size() ||
            !out.flush())
            return failed(QStringLiteral("cannot write to standard output"));
        return 0;
    }
    // The file appears complete or not at all.
    QSaveFile out(file);
    // QSaveFile writes to a temporary file that commit() renames over the target. If a step before
    // it fails, the destructor discards the temporary file and the old target stays.
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        return failed(QStringLiteral("cannot write %1: %2").arg(file, out.errorString()));
    return 0;
}

int importFile(const QString &file)
{
    QFile in;
    const bool standardInput = file == QLatin1String("-");
    // The comma expression sets the name just for a real file; standard input is opened from the C
    // stream and has none.
    const bool opened = standardInput ? in.open(stdin, QIODevice::ReadOnly)
                                      : (in.setFileName(file), in.open(QIODevice::ReadOnly));
    if (!opened)
        return failed(QStringLiteral("cannot read %1: %2").arg(file, in.errorString()));
    const QByteArray text = in.readAll();
    try {
        // The error text below promises that nothing was imported, so importRegistryText must
        // throw before it changes any setting.
        platform::importRegistryText(text);
    } catch (const Exception &e) {
        return failed(
            QStringLiteral("%1: %2; nothing was imported")
                .arg(standardInput ? QStringLiteral("standard input") : file, e.Message()));
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qlnreg"));
    // QLN_VERSION must expand to a string literal, as QStringLiteral accepts nothing else.
    QCoreApplication::setApplicationVersion(QStringLiteral(QLN_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Exports a key of the Quillon client's settings with everything below it as registry text "
        "(\"Windows Registry Editor Version 5.00\", UTF-8), or imports such a file, all or "
        "nothing."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("export <key> <file> | import <file>; "
                                                "\"-\" is standard output or input"));
    // parse() is used because process() would exit with 1 on a bad option, the code of a failed
    // export or import.
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "qlnreg: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    // showVersion() and showHelp() end the process, so no return follows; with both options given,
    // the version wins.
    if (parser.isSet(version))
        parser.showVersion();
    if (parser.isSet(help))
        parser.showHelp();
    const QStringList args = parser.positionalArguments();
    // The count includes the command word: "export KEY -" gives 3. It is tested first, so args[0]
    // is not read from an empty list.
    if (args.size() == 3 && args[0] == QLatin1String("export"))
        return exportKey(args[1], args[2]);
    if (args.size() == 2 && args[0] == QLatin1String("import"))
        return importFile(args[1]);
    std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
    return 2;
}
