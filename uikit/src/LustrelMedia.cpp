// Skin images: an index of the library's ":/skins" resources by lower-case name, and a
// cache of decoded images (QImage shares pixels until someone writes).

#include "LustrelKit/LustrelMedia.h"

#include <qlnplatform/Graphics.h>

#include <QDir>
#include <QHash>
#include <QImageReader>
#include <QMutex>

#include <iterator>
#include <map>

namespace {

// Every map here is guarded by mutex, and neither method locks it, so callers take the lock before
// build() or any lookup. The mutex is not recursive: code holding it must not call a function that
// locks it again.
struct SkinIndex
{
    QMutex mutex;
    QHash<QString, QString> paths; // lower-case name -> resource path
    QHash<QString, QImage> images;
    // the device-pixel-ratio variants ("bBtnTop@1.5x"): lower-case name -> ratio -> path
    QHash<QString, std::map<double, QString>> variantPaths;
    QHash<QString, QImage> variants; // "name@ratio" -> image
    QHash<qint64, QString> nameOfImage; // cache key of a 1x image handed out -> name
    QStringList names;
    bool built = false;

    // Scans the resources once, on the first lookup; later calls return at the flag.
    void build()
    {
        if (built)
            return;
        const QDir dir(QStringLiteral(":/skins"));
        for (const QString &file : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
            // completeBaseName drops only the last suffix, so the dot inside a ratio such as
            // "@1.5x" survives.
            const QString name = QFileInfo(file).completeBaseName();
            const qsizetype at = name.lastIndexOf(u'@');
            if (at > 0 && name.endsWith(u'x')) {
                bool ok = false;
                const double ratio = name.mid(at + 1, name.size() - at - 2).toDouble(&ok);
                if (ok && ratio > 1.0) {
                    variantPaths[name.left(at).toLower()][ratio] = dir.filePath(file);
                    continue;
                }
            }
            paths.insert(name.toLower(), dir.filePath(file));
            names << name;
        }
        built = true;
    }

    static QImage read(const QString &path)
    {
        QImageReader reader(path);
        QImage img = reader.read();
        // RGB32 drops any alpha channel. A failed read stays null for callers to test.
        return img.isNull() ? img : img.convertToFormat(QImage::Format_RGB32);
    }
};

SkinIndex &skins()
{
    static SkinIndex index;
    return index;
}

} // namespace

QImage LoadSkinImage(const QString &name)
{
    SkinIndex &s = skins();
    QMutexLocker lock(&s.mutex);
    s.build();
    const QString key = name.toLower();
    auto cached = s.images.constFind(key);
    if (cached != s.images.constEnd())
        return *cached;
    const QString path = s.paths.value(key);
    if (path.isEmpty())
        return QImage();
    const QImage img = SkinIndex::read(path);
    // Failures are not cached, so the next request tries the file again.
    if (img.isNull())
        return QImage();
    s.images.insert(key, img);
    // Copies share the cache key until one is written to, which lets skinNameOf recognise an image
    // handed out earlier.
    s.nameOfImage.insert(img.cacheKey(), key);
    return img;
}

bool LoadSkinBitmap(TBitmap *bitmap, const QString &name)
{
    if (!bitmap)
        return false;
    const QImage img = LoadSkinImage(name);
    if (img.isNull())
        return false;
    bitmap->SetImage(img);
    return true;
}

namespace kit {

QImage LoadSkinVariant(const QString &name, double ratio)
{
    SkinIndex &s = skins();
    {
        // The inner scope frees the lock before the fallback to LoadSkinImage, which takes the
        // same mutex and would otherwise deadlock.
        QMutexLocker lock(&s.mutex);
        s.build();
        const QString key = name.toLower();
        const auto found = s.variantPaths.constFind(key);
        if (ratio > 1.0 && found != s.variantPaths.constEnd() && !found->empty()) {
            // the drawing at this ratio, or the next finer one; past the finest, the finest
            auto it = found->lower_bound(ratio - 1e-6);
            // With drawings at 1.5 and 2, a ratio of 1.25 picks 1.5 and 3 picks 2. The small
            // tolerance lets a ratio a hair above 1.5 still match it.
            if (it == found->end())
                it = std::prev(found->end());
            const QString vkey = key + u'@' + QString::number(it->first);
            auto cached = s.variants.constFind(vkey);
            if (cached != s.variants.constEnd())
                return *cached;
            const QImage img = SkinIndex::read(it->second);
            if (!img.isNull()) {
                s.variants.insert(vkey, img);
                return img;
            }
        }
    }
    return LoadSkinImage(name);
}

// Gives an empty string for images not registered, including the finer variants and copies changed
// since loading.
QString skinNameOf(const QImage &image)
{
    SkinIndex &s = skins();
    QMutexLocker lock(&s.mutex);
    return s.nameOfImage.value(image.cacheKey());
}

// Ties an image made from a skin to that skin's name, since its own cache key is unknown to the
// index.
void adoptSkinName(const QImage &image, const QString &name)
{
    SkinIndex &s = skins();
    QMutexLocker lock(&s.mutex);
    s.nameOfImage.insert(image.cacheKey(), name.toLower());
}

QImage skinVariantFor(const QImage &image, double ratio)
{
    if (ratio <= 1.0 || image.isNull())
        return QImage();
    const QString name = skinNameOf(image);
    if (name.isEmpty())
        return QImage();
    const QImage v = LoadSkinVariant(name, ratio);
    // Without a finer drawing, LoadSkinVariant returns the cached 1x image; the equal key shows
    // this, and null reports nothing finer.
    return v.cacheKey() == image.cacheKey() ? QImage() : v;
}

QStringList skinVariantRatios(const QString &name)
{
    SkinIndex &s = skins();
    QMutexLocker lock(&s.mutex);
    s.build();
    QStringList out;
    // The map is ordered, so ratios come out ascending; an unknown name gives an empty list.
    for (const auto &[ratio, path] : s.variantPaths.value(name.toLower()))
        out << QString::number(ratio);
    return out;
}

QStringList skinImageNames()
{
    SkinIndex &s = skins();
    QMutexLocker lock(&s.mutex);
    s.build();
    // Names keep their original case and leave out the ratio variants.
    return s.names;
}

} // namespace kit

namespace {
// The canvas draws skins on a high-density screen from their finer drawings.
const bool kVariantSourceSet = [] {
    platform::setImageVariantSource(&kit::skinVariantFor);
    return true;
}();
} // namespace
