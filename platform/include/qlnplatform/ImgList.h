#pragma once

// TImageList: images of one size for the controls that show small pictures (tree and list
// views, tool buttons). Width and Height are the size every image is drawn at; a list with
// width 0 holds no pictures and only lends its height (a tree view's row height).

#include "qlnplatform/Classes.h"
#include "qlnplatform/Graphics.h"
#include "qlnplatform/qlnplatform_export.h"

#include <QImage>

#include <vector>

class QLNPLATFORM_EXPORT TCustomImageList : public TComponent
{
    QLN_CLASS(TCustomImageList, TComponent)

    explicit TCustomImageList(TComponent *AOwner);
    ~TCustomImageList() override;

    int Width() const { return m_width; }
    // Changing the size clears the list, as the original does.
    void SetWidth(int value);
    int Height() const { return m_height; }
    void SetHeight(int value);
    int Count() const { return int(m_images.size()); }

    // Adds the image scaled to the list's size (nearest pixels); answers its index, -1 for
    // a null image.
    int Add(const QImage &image);
    // The same with maskColor (0x00BBGGRR) made transparent.
    int AddMasked(const QImage &image, TColor maskColor);
    // Cuts a strip of Width-wide images and adds each (the image-strip resource form).
    int AddStrip(const QImage &strip, TColor maskColor = clNone);
    void Delete(int index);
    void Clear();
    // A null image for an index outside the list.
    QImage Image(int index) const;
    // The images themselves, for controls that keep a pointer to the list's pictures (the
    // tool buttons); valid while the list lives.
    const std::vector<QImage> *Images() const { return &m_images; }

    // Draws image index at (x, y); a disabled image is drawn greyed.
    void Draw(TCanvas *canvas, int x, int y, int index, bool enabled = true) const;

    TNotifyEvent OnChange;

private:
    void changed();

    int m_width = 16;
    int m_height = 16;
    std::vector<QImage> m_images;
};

class QLNPLATFORM_EXPORT TImageList : public TCustomImageList
{
    QLN_CLASS(TImageList, TCustomImageList)

    explicit TImageList(TComponent *AOwner) : TCustomImageList(AOwner) {}
};
