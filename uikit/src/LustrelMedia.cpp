// Skin images: an index of the library's ":/skins" resources by lower-case name, and a
// cache of decoded images (QImage shares pixels until someone writes).

#include "LustrelKit/LustrelMedia.h"

#include <qlnplatform/Graphics.h>

#include <QDir>
#include <QHash>
#include <QImageReader>
#include <QMutex>

namespace {

struct SkinIndex
{
    QMutex mutex;
    QHash<QString, QString> paths; // lower-case name -> resource path
    QHash<QString, QImage> images;
    QStringList names;
    bool built = false;

    void build()
    {
        if (built)
            return;
        const QDir dir(QStringLiteral(":/skins"));
        for (const QString &file : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
            const QString name = QFileInfo(file).completeBaseName();
            paths.insert(name.toLower(), dir.filePath(file));
            names << name;
        }
        built = true;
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
    QImageReader reader(path);
    QImage img = reader.read();
    if (img.isNull())
        return QImage();
    img = img.convertToFormat(QImage::Format_RGB32);
    s.images.insert(key, img);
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

QStringList skinImageNames()
{
    SkinIndex &s = skins();
    QMutexLocker lock(&s.mutex);
    s.build();
    return s.names;
}

} // namespace kit
