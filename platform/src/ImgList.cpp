#include "qlnplatform/ImgList.h"

#include <QPainter>

TCustomImageList::TCustomImageList(TComponent *AOwner) : TComponent(AOwner) {}

TCustomImageList::~TCustomImageList() = default;

void TCustomImageList::changed()
{
    if (OnChange)
        OnChange(this);
}

void TCustomImageList::SetWidth(int value)
{
    value = std::max(0, value);
    if (value == m_width)
        return;
    m_width = value;
    m_images.clear();
    changed();
}

void TCustomImageList::SetHeight(int value)
{
    value = std::max(0, value);
    if (value == m_height)
        return;
    m_height = value;
    m_images.clear();
    changed();
}

int TCustomImageList::Add(const QImage &image)
{
    if (image.isNull() || m_width <= 0 || m_height <= 0)
        return -1;
    QImage img = image.convertToFormat(QImage::Format_ARGB32);
    if (img.size() != QSize(m_width, m_height))
        img = img.scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    m_images.push_back(img);
    changed();
    return int(m_images.size()) - 1;
}

int TCustomImageList::AddMasked(const QImage &image, TColor maskColor)
{
    if (image.isNull())
        return -1;
    QImage img = image.convertToFormat(QImage::Format_ARGB32);
    if (maskColor != clNone) {
        const QRgb key = ColorToQColor(ColorToRGB(maskColor)).rgb() & 0xFFFFFF;
        for (int y = 0; y < img.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if ((line[x] & 0xFFFFFF) == key)
                    line[x] = 0;
        }
    }
    return Add(img);
}

int TCustomImageList::AddStrip(const QImage &strip, TColor maskColor)
{
    if (strip.isNull() || m_width <= 0)
        return -1;
    int first = -1;
    for (int x = 0; x + m_width <= strip.width(); x += m_width) {
        const QImage piece = strip.copy(x, 0, m_width, strip.height());
        const int i = maskColor == clNone ? Add(piece) : AddMasked(piece, maskColor);
        if (first < 0)
            first = i;
    }
    return first;
}

void TCustomImageList::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    m_images.erase(m_images.begin() + index);
    changed();
}

void TCustomImageList::Clear()
{
    if (m_images.empty())
        return;
    m_images.clear();
    changed();
}

QImage TCustomImageList::Image(int index) const
{
    if (index < 0 || index >= Count())
        return QImage();
    return m_images[size_t(index)];
}

void TCustomImageList::Draw(TCanvas *canvas, int x, int y, int index, bool enabled) const
{
    if (!canvas || index < 0 || index >= Count())
        return;
    QImage img = m_images[size_t(index)];
    if (!enabled) {
        // grey by luminance, half transparent: the system's disabled look
        for (int yy = 0; yy < img.height(); ++yy) {
            auto *line = reinterpret_cast<QRgb *>(img.scanLine(yy));
            for (int xx = 0; xx < img.width(); ++xx) {
                const int g = qGray(line[xx]);
                line[xx] = qRgba(g, g, g, qAlpha(line[xx]) / 2);
            }
        }
    }
    canvas->drawImage(x, y, img);
}
