/*
 * Measures start-up by ending the program at its first exposed window. When the environment
 * variable is non-empty, a filter on the application object sees the events of the program's
 * windows; at the expose event it prints the peak memory read from /proc and, on request, the
 * mapped libraries. The process then ends without returning to the event loop.
 */
#include "startup_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QList>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

namespace shell {

namespace {

long peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // From a line such as "VmHWM:  5120 kB" the six-character prefix and the blanks are cut off,
    // and the first word gives 5120.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The shared libraries mapped into the process, each once (Linux; elsewhere none).
QList<QByteArray> loadedLibraries()
{
    QList<QByteArray> libraries;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return libraries;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        // The path runs from the first slash to the end of the line. A library is usually mapped
        // in several pieces, hence the duplicate check below.
        const qsizetype path = line.indexOf('/');
        if (path < 0 || !line.contains(".so"))
            continue;
        const QByteArray file = line.mid(path);
        if (!libraries.contains(file))
            libraries << file;
    }
    return libraries;
}

class ExposeProbe : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose) {
            auto *window = qobject_cast<QWindow *>(watched);
            // Qt also sends an expose event when a window stops being exposed, so the event type
            // alone is not enough.
            if (window && window->isExposed()) {
                std::printf("exposed %ld\n", peakResidentKb());
                if (qEnvironmentVariable("QLN_STARTUP_PROBE") == QLatin1String("libraries"))
                    for (const QByteArray &library : loadedLibraries())
                        std::printf("library %s\n", library.constData());
                // _Exit runs no destructors and need not write out buffered output, so the flush
                // has to come first.
                std::fflush(stdout);
                std::_Exit(0);
            }
        }
        return false;
    }
};

} // namespace

void installStartupProbe()
{
    // An unset and an empty variable both leave the program as it is. Otherwise the application
    // object must already exist, since the filter is attached to it.
    if (qEnvironmentVariableIsEmpty("QLN_STARTUP_PROBE"))
        return;
    QCoreApplication::instance()->installEventFilter(new ExposeProbe);
}

} // namespace shell
