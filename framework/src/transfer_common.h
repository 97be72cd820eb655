#pragma once

// What the download and upload windows share: script addresses, localized texts that never
// stop a transfer, progress bars over 64-bit counts, the progress line's shortened name and
// the busy animation.

#include <QFont>
#include <QString>
#include <QVariantList>

class TLustrelAnimation;
class TLustrelProgressBar;

namespace qln::transfer {

// Progress steps come per piece of a transfer; the windows process pending messages (repaint,
// clicks) at most this often.
constexpr int kPumpIntervalMs = 15;

// QLN_Path made to end with "/", then "common/soap/scripts/" + script + "?filename=" and the
// name percent-encoded, so that "&", "#", "+", "%" and non-ASCII reach the server as given.
QString scriptUrl(const QString &script, const QString &fileName);

// The shell's text for an id (empty without a shell).
QString loc(const QString &id);
// A localized format filled with args. A text whose conversions do not match the arguments
// (a translator's %d where a text is given) is retried with the arguments as texts, then as
// numbers; when nothing fits the format is shown as it is rather than failing the transfer.
QString formatText(const QString &format, const QVariantList &args);

// Progress bars count in int: a 64-bit maximum is scaled down by a power of two until it fits,
// and positions with it. Returns the shift to use for positions.
int setBarMax(TLustrelProgressBar *bar, qint64 max);
void setBarPosition(TLustrelProgressBar *bar, qint64 position, int shift);

// The name as the progress line shows it: unchanged when format filled with (name, "0", size)
// fits width, else "..." and the longest tail of the name that fits, cut a character at a time.
QString cutInfoLabel(const QString &name, const QString &format, qint64 size, const QFont &font,
                     int width);

// The last component of a name that came from the server ("\" or "/" separated); EInOutError
// when nothing usable is left ("", ".", "..").
QString serverFileName(const QString &name);

// The error box of a failed transfer: error type, OK, centred on the screen.
void showError(const QString &message);

// The 24-frame file-transfer strip of the progress windows.
void loadTransferAnimation(TLustrelAnimation *animation);

} // namespace qln::transfer
