#pragma once

// Small helpers of the control tests: bounded waits and pixels read back from a widget.

#include "qlntest/child_process.h"
#include "qlntest/wait.h"

#include "qlnplatform/Graphics.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QImage>
#include <QWidget>

#include <functional>

namespace kittest {

using qlntest::waitFor;

// Runs one test of this executable in a child process on one offscreen screen of
// 800 x 600 at a device pixel ratio (the body starts with QLN_SKIP_UNLESS_CHILD()).
inline childtest::Result runOnScreen(const QString &test, double ratio)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("screen-%1.json").arg(ratio));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    f.write(QStringLiteral("{\"screens\": [{\"name\": \"work\", \"x\": 0, \"y\": 0, \"width\": 800, "
                           "\"height\": 600, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": %1}]}")
                .arg(ratio)
                .toUtf8());
    f.close();
    return childtest::run(test, {QStringLiteral("QT_QPA_PLATFORM=offscreen:configfile=") + path,
                                 QStringLiteral("QLN_TEST_RATIO=%1").arg(ratio)});
}

// The widget as it shows on screen (its parents' pixels under it), in its own coordinates.
inline QImage shot(QWidget *w)
{
    QWidget *top = w->window();
    const QImage all = top->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint at = w->mapTo(top, QPoint(0, 0));
    return all.copy(at.x(), at.y(), w->width(), w->height());
}

inline TColor pixel(const QImage &img, int x, int y)
{
    return QColorToColor(QColor(img.pixel(x, y)));
}

} // namespace kittest
