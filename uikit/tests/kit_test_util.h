#pragma once

// Small helpers of the control tests: bounded waits and pixels read back from a widget.

#include "qlntest/wait.h"

#include "qlnplatform/Graphics.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <functional>

namespace kittest {

using qlntest::waitFor;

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
