/*
 * Resolves symbolic colours, font names and image resources to Qt values, and implements the font,
 * pen, brush, bitmap and picture objects used for drawing. Setters compare, store and then notify
 * through OnChange, so a change climbs from a canvas to its bitmap and on to the picture holding
 * it. A bitmap keeps its pixels in one QImage that its canvas paints into directly, which is why
 * code that reads or replaces that image calls flush() first. Fonts build their QFont on demand
 * and drop it on modification. Lookups that depend on installed fonts or registered resources are
 * cached in statics behind a mutex.
 */
#include "qlnplatform/Graphics.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QMutex>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <array>
#include <cmath>

// ---------------------------------------------------------------------------------------
// Colours

namespace {

// Maps a system colour index to a palette role. Inactive captions and grey text read the Disabled
// group and the rest read Active, so the result does not follow window focus. An index without a
// case gives black.
QColor paletteColor(int index, const QPalette &pal)
{
    switch (index) {
    case COLOR_SCROLLBAR: return pal.color(QPalette::Active, QPalette::Mid);
    case COLOR_BACKGROUND: return pal.color(QPalette::Active, QPalette::Dark);
    case COLOR_ACTIVECAPTION:
    case COLOR_GRADIENTACTIVECAPTION:
    case COLOR_HIGHLIGHT:
    case COLOR_MENUHILIGHT: return pal.color(QPalette::Active, QPalette::Highlight);
    case COLOR_INACTIVECAPTION:
    case COLOR_GRADIENTINACTIVECAPTION: return pal.color(QPalette::Disabled, QPalette::Highlight);
    case COLOR_MENU:
    case COLOR_MENUBAR: return pal.color(QPalette::Active, QPalette::Window);
    case COLOR_WINDOW: return pal.color(QPalette::Active, QPalette::Base);
    case COLOR_WINDOWFRAME: return pal.color(QPalette::Active, QPalette::Shadow);
    case COLOR_MENUTEXT: return pal.color(QPalette::Active, QPalette::WindowText);
    case COLOR_WINDOWTEXT: return pal.color(QPalette::Active, QPalette::Text);
    case COLOR_CAPTIONTEXT:
    case COLOR_HIGHLIGHTTEXT: return pal.color(QPalette::Active, QPalette::HighlightedText);
    case COLOR_INACTIVECAPTIONTEXT: return pal.color(QPalette::Disabled, QPalette::HighlightedText);
    case COLOR_ACTIVEBORDER:
    case COLOR_INACTIVEBORDER:
    case COLOR_BTNFACE: return pal.color(QPalette::Active, QPalette::Button);
    case COLOR_APPWORKSPACE: return pal.color(QPalette::Active, QPalette::Mid);
    case COLOR_BTNSHADOW: return pal.color(QPalette::Active, QPalette::Dark);
    case COLOR_GRAYTEXT: return pal.color(QPalette::Disabled, QPalette::Text);
    case COLOR_BTNTEXT: return pal.color(QPalette::Active, QPalette::ButtonText);
    case COLOR_BTNHIGHLIGHT: return pal.color(QPalette::Active, QPalette::Light);
    case COLOR_3DDKSHADOW: return pal.color(QPalette::Active, QPalette::Shadow);
    case COLOR_3DLIGHT: return pal.color(QPalette::Active, QPalette::Midlight);
    case COLOR_INFOTEXT: return pal.color(QPalette::Active, QPalette::ToolTipText);
    case COLOR_INFOBK: return pal.color(QPalette::Active, QPalette::ToolTipBase);
    case COLOR_HOTLIGHT: return pal.color(QPalette::Active, QPalette::Link);
    default: return QColor(0, 0, 0);
    }
}

struct ColorName
{
    TColor color;
    const char *name;
};

// Serves both directions of the name conversion. The count must match the number of rows: a larger
// one would leave trailing entries with a null name, and a smaller one does not compile. Where two
// rows had equal values, the earlier name would be the one written out.
constexpr std::array<ColorName, 52> kColorNames{{
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {clHotLight, "clHotLight"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuBar, "clMenuBar"},
}};

} // namespace

// Plain colours pass through unchanged, so the call can be repeated on its own result. For a
// system colour the low byte is the index handed to paletteColor.
TColor ColorToRGB(TColor color, const QPalette &palette)
{
    if (!IsSystemColor(color))
        return color;
    return QColorToColor(paletteColor(int(unsigned(color) & 0xFF), palette));
}

TColor ColorToRGB(TColor color)
{
    if (!IsSystemColor(color))
        return color;
    // The application palette is used only when a GUI application object exists; a console program
    // or very early start-up falls back to a default-constructed QPalette.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return ColorToRGB(color, QGuiApplication::palette());
    return ColorToRGB(color, QPalette());
}

// Handles the two special values before resolving: clNone becomes fully transparent and clDefault
// is treated as clWindow. Any other colour comes out opaque.
QColor ColorToQColor(TColor color)
{
    if (color == clNone)
        return QColor(Qt::transparent);
    if (color == clDefault)
        color = clWindow;
    const TColor rgb = ColorToRGB(color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// The alpha of the QColor is dropped, so a transparent colour does not survive a round trip
// through TColor.
TColor QColorToColor(const QColor &color)
{
    const QRgb rgb = color.rgb();
    return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

// Writes the constant's name when the value is in the table, otherwise eight hex digits. For
// example 0x00A1B2 has no leading zeros of its own and is padded to "$0000A1B2". StringToColor
// reads both forms back.
QString ColorToString(TColor color)
{
    for (const auto &c : kColorNames)
        if (c.color == color)
            return QString::fromLatin1(c.name);
    // The cast to quint32 keeps a value with the top bit set at eight digits instead of printing a
    // minus sign.
    return QStringLiteral("$%1").arg(quint32(color), 8, 16, QLatin1Char('0')).toUpper();
}

// Matches case-insensitively and leaves color untouched when it returns false.
bool IdentToColor(const QString &ident, TColor &color)
{
    for (const auto &c : kColorNames) {
        if (ident.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) {
            color = c.color;
            return true;
        }
    }
    return false;
}

// Tries a colour name first, then "$" or "0x" hex, then decimal. Surrounding blanks are ignored,
// but the exception text quotes the input as given.
TColor StringToColor(const QString &text)
{
    TColor c = 0;
    const QString t = text.trimmed();
    if (IdentToColor(t, c))
        return c;
    bool ok = false;
    qlonglong v = 0;
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    // The range spans both signed and unsigned 32-bit spellings, so "-1" and "$FFFFFFFF" yield the
    // same colour. Parsing in 64 bits is what allows values beyond either end to be detected.
    if (!ok || v < -2147483648LL || v > 0xFFFFFFFFLL)
        throw EConvertError(QStringLiteral("\"%1\" is not a valid colour value").arg(text));
    return TColor(quint32(v));
}

// ---------------------------------------------------------------------------------------
// Graphics objects

TGraphicsObject::~TGraphicsObject() = default;

void TGraphicsObject::Changed()
{
    if (OnChange)
        OnChange(this);
}

namespace platform {

namespace {
// The family list is read once per process, so fonts added to the database later are not seen
// here. The font database needs a GUI application, which mapFontFamily checks before coming this
// way.
QStringList installedFamilies()
{
    static const QStringList families = QFontDatabase::families();
    return families;
}

// The order of names is the order of preference. The result is the spelling the font database
// uses, not the one asked for, and is empty when none is installed.
QString firstInstalled(std::initializer_list<const char *> names)
{
    const QStringList families = installedFamilies();
    for (const char *n : names) {
        const QString name = QString::fromLatin1(n);
        for (const QString &f : families)
            if (f.compare(name, Qt::CaseInsensitive) == 0)
                return f;
    }
    return QString();
}
} // namespace

// Turns the font name stored in a design into a family that can be used on this machine. Known
// names go to a sans, serif or mono substitute, other names are kept if installed, and anything
// left becomes sans. Answers are cached by lower-case name for the life of the process.
QString mapFontFamily(const QString &designName)
{
    // Without a GUI application the name is returned as it is and nothing is cached, so a later
    // call can still find the proper substitute.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return designName;
    static QMutex mutex;
    static QHash<QString, QString> cache;
    QMutexLocker lock(&mutex);
    const QString key = designName.toLower();
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return it.value();

    // Must be initialised before serif and mono, which fall back to it. The system's general font
    // is the last resort when none of the listed families is installed.
    static const QString sans = [] {
        QString f = firstInstalled({"Liberation Sans", "DejaVu Sans", "Arimo", "Nimbus Sans"});
        return f.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).family() : f;
    }();
    static const QString serif = [] {
        QString f = firstInstalled({"Liberation Serif", "DejaVu Serif", "Tinos"});
        return f.isEmpty() ? sans : f;
    }();
    static const QString mono = [] {
        QString f = firstInstalled({"Liberation Mono", "DejaVu Sans Mono", "Cousine"});
        return f.isEmpty() ? sans : f;
    }();

    // The number selects the substitute: 0 for sans, 1 for serif, 2 for mono. Keys must be lower
    // case because the lookup uses the lowered name.
    static const QHash<QString, int> known = {
        {QStringLiteral("ms sans serif"), 0},   {QStringLiteral("ms shell dlg"), 0},
        {QStringLiteral("ms shell dlg 2"), 0},  {QStringLiteral("microsoft sans serif"), 0},
        {QStringLiteral("tahoma"), 0},          {QStringLiteral("arial"), 0},
        {QStringLiteral("verdana"), 0},         {QStringLiteral("segoe ui"), 0},
        {QStringLiteral("marlett"), 0},         {QStringLiteral("system"), 0},
        {QStringLiteral("times new roman"), 1}, {QStringLiteral("ms serif"), 1},
        {QStringLiteral("courier new"), 2},     {QStringLiteral("courier"), 2},
        {QStringLiteral("lucida console"), 2},  {QStringLiteral("fixedsys"), 2},
        {QStringLiteral("consolas"), 2},
    };
    QString result;
    const auto k = known.constFind(key);
    if (k != known.constEnd()) {
        result = k.value() == 0 ? sans : k.value() == 1 ? serif : mono;
    } else {
        // The pointer refers into a temporary byte array that lives until the end of this
        // statement; firstInstalled returns a QString of its own, so nothing dangles afterwards.
        const QString installed = firstInstalled({designName.toLatin1().constData()});
        result = installed.isEmpty() ? sans : installed;
    }
    cache.insert(key, result);
    return result;
}

// Finds an embedded image by its base name, ignoring directory, suffix and case: "icons/Open.PNG"
// is looked up as "open". Returns the full ":/" path, or an empty string when no image has that
// name.
QString findImageResource(const QString &name)
{
    static QMutex mutex;
    static QHash<QString, QString> index;
    static bool built = false;
    QMutexLocker lock(&mutex);
    const QString key = QFileInfo(name).completeBaseName().toLower();
    // Rebuilds the whole index from the Qt resource tree. It touches the shared statics and so
    // relies on the caller holding the mutex.
    auto build = [] {
        index.clear();
        QStringList paths;
        QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString suffix = QFileInfo(path).suffix().toLower();
            if (suffix == QLatin1String("png") || suffix == QLatin1String("bmp")
                || suffix == QLatin1String("gif") || suffix == QLatin1String("jpg")
                || suffix == QLatin1String("jpeg"))
                paths << path;
        }
        // Shorter and earlier paths win, so the result does not depend on iteration order.
        std::sort(paths.begin(), paths.end(), [](const QString &a, const QString &b) {
            // With ":/open.png" and ":/icons/open.png" the first is shorter, sorts first and takes
            // the name. Equal lengths are decided by comparing the paths.
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        for (const QString &p : paths) {
            const QString k = QFileInfo(p).completeBaseName().toLower();
            // A base name already present is skipped; together with the sort this is what makes
            // the preferred path win.
            if (!index.contains(k))
                index.insert(k, p);
        }
        built = true;
    };
    if (!built)
        build();
    auto it = index.constFind(key);
    if (it == index.constEnd()) {
        // Resources may have been registered since (a library loaded later).
        build();
        // The rebuild cleared the hash, so the earlier iterator is no longer valid and the lookup
        // has to be repeated. An unknown name therefore costs a full scan on each request.
        it = index.constFind(key);
        if (it == index.constEnd())
            return QString();
    }
    return it.value();
}

// Translates a raster operation code to a QPainter composition mode, passed as an int. On an
// unsupported code it returns false and leaves *mode alone; mode may be null when the caller only
// wants to know whether the code is supported.
bool compositionForRop(TCopyMode rop, int *mode)
{
    QPainter::CompositionMode m;
    switch (rop) {
    case SRCCOPY: m = QPainter::CompositionMode_Source; break;
    case SRCAND: m = QPainter::RasterOp_SourceAndDestination; break;
    case SRCPAINT: m = QPainter::RasterOp_SourceOrDestination; break;
    case SRCINVERT: m = QPainter::RasterOp_SourceXorDestination; break;
    case NOTSRCCOPY: m = QPainter::RasterOp_NotSource; break;
    case SRCERASE: m = QPainter::RasterOp_SourceAndNotDestination; break;
    case NOTSRCERASE: m = QPainter::RasterOp_NotSourceAndNotDestination; break;
    case MERGEPAINT: m = QPainter::RasterOp_NotSourceOrDestination; break;
    case DSTINVERT: m = QPainter::RasterOp_NotDestination; break;
    case BLACKNESS: m = QPainter::RasterOp_ClearDestination; break;
    case WHITENESS: m = QPainter::RasterOp_SetDestination; break;
    default: return false;
    }
    if (mode)
        *mode = int(m);
    return true;
}

} // namespace platform

// ---------------------------------------------------------------------------------------
// TFont

TFont::TFont()
    : m_name(QStringLiteral("MS Sans Serif")), m_height(-11), m_color(clWindowText),
      m_charset(DEFAULT_CHARSET), m_pitch(fpDefault), m_quality(fqDefault), m_pixelsPerInch(96)
{
}

TFont::~TFont() = default;

// Copies the attributes but neither OnChange nor the cached QFont. An equal source returns early,
// so listeners hear only of real differences.
void TFont::Assign(const TFont &source)
{
    if (&source == this || source == *this)
        return;
    m_name = source.m_name;
    m_height = source.m_height;
    m_color = source.m_color;
    m_style = source.m_style;
    m_charset = source.m_charset;
    m_pitch = source.m_pitch;
    m_quality = source.m_quality;
    m_pixelsPerInch = source.m_pixelsPerInch;
    modified();
}

// Compares the attributes only; the cached QFont and the OnChange handler play no part. Assign
// relies on this to detect a no-op, so a new attribute has to be added in both places.
bool TFont::operator==(const TFont &o) const
{
    return m_name == o.m_name && m_height == o.m_height && m_color == o.m_color
        && m_style == o.m_style && m_charset == o.m_charset && m_pitch == o.m_pitch
        && m_quality == o.m_quality && m_pixelsPerInch == o.m_pixelsPerInch;
}

// An empty name is ignored and the current one stays.
void TFont::SetName(const QString &name)
{
    if (name.isEmpty() || name == m_name)
        return;
    m_name = name;
    modified();
}

// Negative heights are character heights, hence the sign change. The default height of -11 at 96
// pixels per inch gives 11 * 72 / 96 = 8.25, rounded to 8 points.
int TFont::Size() const { return -MulDiv(m_height, 72, m_pixelsPerInch); }

// The inverse of Size: 8 points at 96 pixels per inch give 10.67, rounded and stored as -11. Going
// through SetHeight suppresses the notification when the rounded height is unchanged.
void TFont::SetSize(int points) { SetHeight(-MulDiv(points, m_pixelsPerInch, 72)); }

void TFont::SetHeight(int pixels)
{
    if (pixels == m_height)
        return;
    m_height = pixels;
    modified();
}

void TFont::SetColor(TColor color)
{
    if (color == m_color)
        return;
    m_color = color;
    modified();
}

void TFont::SetStyle(TFontStyles style)
{
    if (style == m_style)
        return;
    m_style = style;
    modified();
}

void TFont::SetCharset(TFontCharset charset)
{
    if (charset == m_charset)
        return;
    m_charset = charset;
    modified();
}

void TFont::SetPitch(TFontPitch pitch)
{
    if (pitch == m_pitch)
        return;
    m_pitch = pitch;
    modified();
}

void TFont::SetQuality(TFontQuality quality)
{
    if (quality == m_quality)
        return;
    m_quality = quality;
    modified();
}

// The pixel height is kept, so it is the point size that changes: -11 reads as 8 points at 96 but
// as 4 at 192. Code that wants to keep the points must set the size again afterwards. Zero and
// negative values are ignored, which keeps the division in Size valid.
void TFont::SetPixelsPerInch(int ppi)
{
    if (ppi <= 0 || ppi == m_pixelsPerInch)
        return;
    m_pixelsPerInch = ppi;
    modified();
}

// The cached QFont is dropped before listeners run, so a handler that calls ToQFont gets the new
// font.
void TFont::modified()
{
    m_qfont.reset();
    Changed();
}

// Builds the QFont from the attributes on first use and returns the cached copy until modified()
// clears it. The colour is not part of a QFont and has to be applied by whoever paints.
QFont TFont::ToQFont() const
{
    if (m_qfont)
        return *m_qfont;
    QFont f;
    f.setFamily(platform::mapFontFamily(m_name));
    f.setBold(m_style.testFlag(fsBold));
    f.setItalic(m_style.testFlag(fsItalic));
    f.setUnderline(m_style.testFlag(fsUnderline));
    f.setStrikeOut(m_style.testFlag(fsStrikeOut));
    // GDI does not kern by default; without kerning the widths of pieces add up, which the
    // ellipsis and prefix code relies on.
    f.setKerning(false);
    if (m_pitch == fpFixed) {
        f.setFixedPitch(true);
        f.setStyleHint(QFont::Monospace);
    }
    switch (m_quality) {
    case fqNonAntialiased:
    case fqDraft: f.setStyleStrategy(QFont::NoAntialias); break;
    case fqAntialiased:
    case fqClearType:
    case fqClearTypeNatural:
    case fqProof: f.setStyleStrategy(QFont::PreferAntialias); break;
    case fqDefault: break;
    }
    int h = m_height;
    // Height zero means the default size of 8 points at the current resolution.
    if (h == 0)
        h = -MulDiv(8, m_pixelsPerInch, 72);
    if (h < 0) {
        f.setPixelSize(-h);
    } else {
        // A positive height is the cell height (ascent + descent).
        f.setPixelSize(100);
        // The ratio of cell height to pixel size is measured at 100 pixels and scaled. If the cell
        // measures 116 there, a requested height of 16 gives 16 * 100 / 116 = 13.8, so 14 pixels.
        // The lower bound of 1 keeps the size valid for setPixelSize.
        const int cell = QFontMetrics(f).height();
        f.setPixelSize(std::max(1, cell > 0 ? int(std::lround(h * 100.0 / cell)) : h));
    }
    // Before the application exists the family cannot be mapped yet; do not keep that.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        m_qfont = f;
    return f;
}

// Takes over family, size, style and pitch; colour, charset, quality and resolution stay as they
// are. It notifies even when nothing differs.
void TFont::FromQFont(const QFont &font)
{
    TFontStyles style;
    if (font.bold())
        style |= fsBold;
    if (font.italic())
        style |= fsItalic;
    if (font.underline())
        style |= fsUnderline;
    if (font.strikeOut())
        style |= fsStrikeOut;
    m_name = font.family();
    // A QFont carries either a pixel or a point size and reports the other as -1. Points are
    // converted with this font's resolution, so 9 points at 96 become -12. If neither is positive
    // the old height remains.
    if (font.pixelSize() > 0)
        m_height = -font.pixelSize();
    else if (font.pointSizeF() > 0)
        m_height = -int(std::lround(font.pointSizeF() * m_pixelsPerInch / 72.0));
    m_style = style;
    m_pitch = font.fixedPitch() ? fpFixed : fpDefault;
    modified();
}

// ---------------------------------------------------------------------------------------
// TPen, TBrush

TPen::TPen() = default;
TPen::~TPen() = default;

// OnChange stays with the receiver. Unlike TFont::Assign this notifies even when the attributes
// are equal.
void TPen::Assign(const TPen &source)
{
    if (&source == this)
        return;
    m_color = source.m_color;
    m_width = source.m_width;
    m_style = source.m_style;
    m_mode = source.m_mode;
    Changed();
}

void TPen::SetColor(TColor color)
{
    if (color == m_color)
        return;
    m_color = color;
    Changed();
}

void TPen::SetWidth(int width)
{
    // Clamping comes before the comparison, so a negative width on a pen of width 0 counts as no
    // change.
    width = std::max(0, width);
    if (width == m_width)
        return;
    m_width = width;
    Changed();
}

void TPen::SetStyle(TPenStyle style)
{
    if (style == m_style)
        return;
    m_style = style;
    Changed();
}

void TPen::SetMode(TPenMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    Changed();
}

TBrush::TBrush() = default;
TBrush::~TBrush() = default;

void TBrush::Assign(const TBrush &source)
{
    if (&source == this)
        return;
    m_color = source.m_color;
    m_style = source.m_style;
    m_bitmap = source.m_bitmap;
    Changed();
}

void TBrush::SetColor(TColor color)
{
    // Setting a colour on a clear brush makes it solid, as the original library does.
    if (color == m_color && m_style != bsClear)
        return;
    m_color = color;
    if (m_style == bsClear)
        m_style = bsSolid;
    Changed();
}

void TBrush::SetStyle(TBrushStyle style)
{
    if (style == m_style)
        return;
    m_style = style;
    Changed();
}

// Takes the bitmap's current pixels through image(), which first releases its canvas. QImage
// shares its data until one side is modified, so later painting on the bitmap does not alter the
// brush. A null pointer clears the pattern, and the brush style is not touched.
void TBrush::SetBitmap(const TBitmap *bitmap)
{
    m_bitmap = bitmap ? bitmap->image() : QImage();
    Changed();
}

void TBrush::SetBitmap(const QImage &image)
{
    m_bitmap = image;
    Changed();
}

// ---------------------------------------------------------------------------------------
// TGraphic

TGraphic::~TGraphic() = default;

void TGraphic::SetTransparent(bool value)
{
    if (value == m_transparent)
        return;
    m_transparent = value;
    Changed();
}

// Marks the graphic modified before the handler runs, so the handler already sees the flag.
void TGraphic::Changed()
{
    m_modified = true;
    if (OnChange)
        OnChange(this);
}

// Opens the file and leaves decoding to the virtual LoadFromStream. An EInvalidGraphic from there
// is thrown again with the file name added, since the stream code knows only the device.
void TGraphic::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInvalidGraphic(QStringLiteral("Cannot open image file \"%1\": %2")
                                  .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    try {
        LoadFromStream(&file);
    } catch (const EInvalidGraphic &e) {
        throw EInvalidGraphic(QStringLiteral("Cannot load image file \"%1\": %2")
                                  .arg(QDir::toNativeSeparators(fileName), e.Message()));
    }
}

void TGraphic::SaveToFile(const QString &fileName) const
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInvalidGraphic(QStringLiteral("Cannot write image file \"%1\": %2")
                                  .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    SaveToStream(&file);
}

// ---------------------------------------------------------------------------------------
// TBitmap

namespace {
// Only 24-bit and 32-bit bitmaps have a storage layout of their own; any other pixel format is
// held as 32-bit RGB. Code using ScanLine must follow this layout rather than the nominal format.
QImage::Format qtFormat(TPixelFormat f)
{
    switch (f) {
    case pf24bit: return QImage::Format_BGR888;
    case pf32bit: return QImage::Format_ARGB32;
    default: return QImage::Format_RGB32;
    }
}
} // namespace

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height, TPixelFormat format) : m_format(format)
{
    reformat(width, height, format);
}

TBitmap::~TBitmap()
{
    // The canvas paints into m_image; end it first.
    m_canvas.reset();
}

int TBitmap::Width() const { return m_width; }
int TBitmap::Height() const { return m_height; }
void TBitmap::SetWidth(int width) { SetSize(width, m_height); }
void TBitmap::SetHeight(int height) { SetSize(m_width, height); }

// Negative sizes count as zero. Existing pixels are kept from the top left corner: going from 10 x
// 10 to 20 x 5 keeps a 10 x 5 area and leaves the rest white.
void TBitmap::SetSize(int width, int height)
{
    width = std::max(0, width);
    height = std::max(0, height);
    if (width == m_width && height == m_height)
        return;
    reformat(width, height, m_format);
    Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat format)
{
    if (format == m_format)
        return;
    reformat(m_width, m_height, format);
    Changed();
}

// Pixels are not converted; only the way drawableImage interprets the alpha byte of a 32-bit
// bitmap changes.
void TBitmap::SetAlphaFormat(TAlphaFormat format)
{
    if (format == m_alphaFormat)
        return;
    m_alphaFormat = format;
    Changed();
}

// Prepares the new image completely before touching a member, so a failed allocation throws with
// the bitmap unchanged. It does not notify; that is up to the caller.
void TBitmap::reformat(int width, int height, TPixelFormat format)
{
    flush();
    QImage next;
    if (width > 0 && height > 0) {
        next = QImage(width, height, qtFormat(format));
        if (next.isNull())
            throw EInvalidGraphicOperation(
                QStringLiteral("Not enough memory for a %1 x %2 bitmap").arg(width).arg(height));
        next.fill(QColor(255, 255, 255));
        if (!m_image.isNull()) {
            // Keep what overlaps, as resizing a bitmap does.
            QPainter p(&next);
            // Source mode copies the pixels with their alpha. The default mode would blend them
            // with the white fill. The painter's scope also ends before next is assigned to
            // m_image.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(0, 0, m_image);
        }
    }
    // The image is assigned into the same member, so the device pointer held by the canvas keeps
    // its address. The size is stored even when one side is zero and the image is null; that lets
    // SetWidth(32) followed by SetHeight(16) on an empty bitmap end up at 32 x 16.
    m_image = next;
    m_width = width;
    m_height = height;
    m_format = format;
}

// Makes the canvas let go of the image so that its pixels can be read or replaced. The canvas
// object itself survives and can be used again.
void TBitmap::flush() const
{
    if (m_canvas)
        m_canvas->Release();
}

// A fixed colour is returned as stored, possibly a system colour. Otherwise the bottom left pixel
// decides, so the answer can change as the bitmap is painted. An empty bitmap gives clDefault.
TColor TBitmap::TransparentColor() const
{
    if (m_transparentMode == tmFixed && m_transparentColor != clDefault)
        return m_transparentColor;
    if (m_image.isNull())
        return clDefault;
    flush();
    const QRgb px = m_image.pixel(0, m_height - 1);
    return RGB(qRed(px), qGreen(px), qBlue(px));
}

// Also sets the mode: clDefault switches to automatic and any other colour to fixed.
void TBitmap::SetTransparentColor(TColor color)
{
    m_transparentColor = color;
    m_transparentMode = color == clDefault ? tmAuto : tmFixed;
    Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode mode)
{
    if (mode == m_transparentMode)
        return;
    if (mode == tmAuto)
        m_transparentColor = clDefault;
    else
        m_transparentColor = TransparentColor();
    m_transparentMode = mode;
    Changed();
}

// Created on first use, owned by the bitmap and bound to m_image by address. Painting reported by
// the canvas is passed on as a change of the bitmap.
TCanvas *TBitmap::Canvas()
{
    if (!m_canvas) {
        m_canvas = std::make_unique<TCanvas>();
        m_canvas->SetDevice(&m_image);
        m_canvas->OnChange = [this] { Changed(); };
    }
    return m_canvas.get();
}

// Returns null for a row outside the bitmap. Writing through the pointer raises no Changed, so the
// caller has to announce it. The pointer becomes stale once the image is replaced, for example by
// SetSize or SetPixelFormat.
void *TBitmap::ScanLine(int y)
{
    if (y < 0 || y >= m_height || m_image.isNull())
        return nullptr;
    flush();
    return m_image.scanLine(y);
}

const void *TBitmap::ScanLine(int y) const
{
    if (y < 0 || y >= m_height || m_image.isNull())
        return nullptr;
    flush();
    // constScanLine leaves shared pixel data shared, whereas scanLine in the writable overload
    // detaches it first.
    return m_image.constScanLine(y);
}

// Qt aligns the rows it allocates to 4 bytes: a 24-bit row of 5 pixels takes 16 bytes, not 15.
// Step between rows with this value instead of computing it from the width.
int TBitmap::BytesPerScanLine() const { return m_image.isNull() ? 0 : int(m_image.bytesPerLine()); }

const QImage &TBitmap::image() const
{
    flush();
    return m_image;
}

// Returns the image in the format that matches the alpha setting. For ignored or premultiplied
// alpha the result wraps this bitmap's own memory without copying, so it must not outlive the
// bitmap or a change of its pixels. ToImage makes a deep copy for callers that keep the result.
QImage TBitmap::drawableImage() const
{
    flush();
    if (m_image.isNull())
        return QImage();
    if (m_format == pf32bit) {
        // The alpha byte means nothing unless the bitmap says so; a view that ignores it.
        const QImage::Format f = m_alphaFormat == afIgnored   ? QImage::Format_RGB32
            : m_alphaFormat == afPremultiplied ? QImage::Format_ARGB32_Premultiplied
                                               : QImage::Format_ARGB32;
        if (f == QImage::Format_ARGB32)
            return m_image;
        return QImage(m_image.constBits(), m_width, m_height, m_image.bytesPerLine(), f);
    }
    return m_image;
}

QImage TBitmap::ToImage() const { return drawableImage().copy(); }

void TBitmap::Draw(TCanvas &canvas, const TRect &rect) const
{
    if (m_image.isNull())
        return;
    std::optional<TColor> key;
    // TransparentColor may return a system colour, which has to be resolved to RGB before it can
    // be compared with pixels.
    if (Transparent())
        key = ColorToRGB(TransparentColor());
    canvas.drawImage(rect, drawableImage(), Rect(0, 0, m_width, m_height), key);
}

// Replaces the pixels and derives the formats from the image: an alpha channel gives 32-bit with
// defined alpha, 24-bit depth stays 24-bit, and the rest becomes the device format. A null image
// empties the bitmap. Transparency settings are kept.
void TBitmap::SetImage(const QImage &image)
{
    flush();
    if (image.isNull()) {
        m_image = QImage();
        m_width = m_height = 0;
        Changed();
        return;
    }
    if (image.hasAlphaChannel()) {
        m_format = pf32bit;
        m_alphaFormat = afDefined;
    } else if (image.depth() == 24) {
        m_format = pf24bit;
        m_alphaFormat = afIgnored;
    } else {
        m_format = pfDevice;
        m_alphaFormat = afIgnored;
    }
    // Conversion guarantees that the storage matches m_format, which the row access and
    // drawableImage depend on.
    m_image = image.convertToFormat(qtFormat(m_format));
    m_width = m_image.width();
    m_height = m_image.height();
    Changed();
}

// The reader detects the file format itself, so this is not limited to BMP. A decoding failure
// throws before SetImage and leaves the old picture in place.
void TBitmap::LoadFromStream(QIODevice *stream)
{
    QImageReader reader(stream);
    QImage img = reader.read();
    if (img.isNull())
        throw EInvalidGraphic(reader.errorString());
    SetImage(img);
}

// Streams carry no file name to choose a format from, so the output is BMP; SaveToFile picks by
// suffix instead.
void TBitmap::SaveToStream(QIODevice *stream) const
{
    flush();
    QImageWriter writer(stream, "BMP");
    if (!writer.write(m_image))
        throw EInvalidGraphic(QStringLiteral("Cannot write bitmap: %1").arg(writer.errorString()));
}

void TBitmap::SaveToFile(const QString &fileName) const
{
    flush();
    QByteArray format = QFileInfo(fileName).suffix().toLatin1().toUpper();
    // A missing or unsupported suffix falls back to BMP data under the given name. Qt lists its
    // formats in lower case, hence the conversion for the test.
    if (!QImageWriter::supportedImageFormats().contains(format.toLower()))
        format = "BMP";
    QImageWriter writer(fileName, format);
    if (!writer.write(m_image))
        throw EInvalidGraphic(QStringLiteral("Cannot write image file \"%1\": %2")
                                  .arg(QDir::toNativeSeparators(fileName), writer.errorString()));
}

// Null empties the bitmap. Another TBitmap is copied with its formats and transparency settings;
// any other graphic is rendered through ToImage and its formats are derived again by SetImage.
void TBitmap::Assign(const TGraphic *source)
{
    if (source == this)
        return;
    if (!source) {
        SetSize(0, 0);
        return;
    }
    if (auto *b = dynamic_cast<const TBitmap *>(source)) {
        flush();
        // image() releases the source's canvas first, and the deep copy gives this bitmap pixels
        // of its own.
        m_image = b->image().copy();
        m_width = b->m_width;
        m_height = b->m_height;
        m_format = b->m_format;
        m_alphaFormat = b->m_alphaFormat;
        m_transparentMode = b->m_transparentMode;
        m_transparentColor = b->m_transparentColor;
        m_transparent = b->m_transparent;
        Changed();
        return;
    }
    SetImage(source->ToImage());
    m_transparent = source->Transparent();
}

// A name starting with ":" is taken as a complete resource path, anything else goes through the
// index by base name. A missing resource and an undecodable one raise different exceptions, and
// both leave the bitmap unchanged.
void TBitmap::LoadFromResourceName(const QString &resName)
{
    const QString path =
        resName.startsWith(QLatin1Char(':')) ? resName : platform::findImageResource(resName);
    if (path.isEmpty() || !QFile::exists(path))
        throw EResNotFound(QStringLiteral("Resource %1 not found").arg(resName));
    QImageReader reader(path);
    QImage img = reader.read();
    if (img.isNull())
        throw EInvalidGraphic(
            QStringLiteral("Cannot load resource %1: %2").arg(resName, reader.errorString()));
    SetImage(img);
}

// The first argument is ignored, because resources are looked up in one common tree.
void TBitmap::LoadFromResourceName(quintptr, const QString &resName) { LoadFromResourceName(resName); }

void TBitmap::Changed() { TGraphic::Changed(); }

// ---------------------------------------------------------------------------------------
// TPicture

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::changed()
{
    if (OnChange)
        OnChange(this);
}

// Stores a bitmap copy; the caller keeps ownership of graphic. The copy is finished before the old
// graphic is released, so an exception leaves the picture as it was.
void TPicture::SetGraphic(const TGraphic *graphic)
{
    if (!graphic) {
        Clear();
        return;
    }
    auto b = std::make_unique<TBitmap>();
    b->Assign(graphic);
    // Attached after Assign, so filling the copy does not notify by itself and listeners get the
    // single changed() below.
    b->OnChange = [this](TGraphic *) { changed(); };
    m_graphic = std::move(b);
    changed();
}

// Creates an empty bitmap when there is no graphic, and replaces one of another type, discarding
// its content. The picture owns the result; the pointer is no longer valid after the graphic is
// replaced or cleared.
TBitmap *TPicture::Bitmap()
{
    auto *b = dynamic_cast<TBitmap *>(m_graphic.get());
    if (!b) {
        auto nb = std::make_unique<TBitmap>();
        nb->OnChange = [this](TGraphic *) { changed(); };
        b = nb.get();
        m_graphic = std::move(nb);
        changed();
    }
    return b;
}

int TPicture::Width() const { return m_graphic ? m_graphic->Width() : 0; }
int TPicture::Height() const { return m_graphic ? m_graphic->Height() : 0; }

// Loads into a separate bitmap, so a missing or broken file throws without losing the current
// graphic.
void TPicture::LoadFromFile(const QString &fileName)
{
    auto b = std::make_unique<TBitmap>();
    b->LoadFromFile(fileName);
    b->OnChange = [this](TGraphic *) { changed(); };
    m_graphic = std::move(b);
    changed();
}

// An empty picture writes nothing and creates no file.
void TPicture::SaveToFile(const QString &fileName) const
{
    if (m_graphic)
        m_graphic->SaveToFile(fileName);
}

void TPicture::LoadFromStream(QIODevice *stream)
{
    auto b = std::make_unique<TBitmap>();
    b->LoadFromStream(stream);
    b->OnChange = [this](TGraphic *) { changed(); };
    m_graphic = std::move(b);
    changed();
}

// A null source and an empty one both clear this picture; otherwise the graphic is copied, so the
// two pictures stay independent.
void TPicture::Assign(const TPicture *source)
{
    if (source == this)
        return;
    if (!source || !source->m_graphic)
        Clear();
    else
        SetGraphic(source->m_graphic.get());
}

// Clearing an already empty picture does not notify.
void TPicture::Clear()
{
    if (!m_graphic)
        return;
    m_graphic.reset();
    changed();
}
