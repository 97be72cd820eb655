/*
 * Loads libcurl at run time and hands the rest of the program a table of function pointers to it.
 * The first call to curl() builds a single Loader, which opens the library, fills the table,
 * checks it for gaps and runs curl's global initialisation, throwing an Exception if a step fails.
 * Later calls return the same table. curlLoaded() reads a flag set at the end of that sequence, so
 * it reports the state without starting a load.
 */
#include "http/CurlLibrary.h"

#include "qlnplatform/SysUtils.h"

#include <QLibrary>
#include <QStringList>

#include <atomic>

namespace platform::http {

namespace {

std::atomic<bool> g_loaded{false};

template<class F>
void resolve(QLibrary &library, F &function, const char *name, QStringList &missing)
{
    // F is deduced from the table member, so the cast takes on whatever signature that member
    // declares; a mismatch with the real function would go unnoticed here.
    function = reinterpret_cast<F>(library.resolve(name));
    // Gaps are collected rather than thrown at once, so that the error can name all of them
    // together.
    if (!function)
        missing << QLatin1String(name);
}

// Owns the opened library for the rest of the process: libcurl is not closed while sessions
// or their handles may still exist, and curl_global_cleanup is never safe to call late.
class Loader
{
public:
    Loader()
#if defined(Q_OS_WIN)
        : m_library(QStringLiteral("libcurl"))
#else
        : m_library(QStringLiteral("curl"), 4) // the ABI our header describes
#endif
    {
        if (!m_library.load())
            throw Exception(QStringLiteral("The HTTP library could not be loaded: %1. Reinstall the "
                                           "client or the libcurl package.")
                                .arg(m_library.errorString()));
        QStringList missing;
// The argument serves as both member and symbol name: easy_init fills api.easy_init from
// "curl_easy_init".
#define QLN_CURL_RESOLVE(f) resolve(m_library, api.f, "curl_" #f, missing)
        QLN_CURL_RESOLVE(global_init);
        QLN_CURL_RESOLVE(easy_strerror);
        QLN_CURL_RESOLVE(multi_strerror);
        QLN_CURL_RESOLVE(url_strerror);
        QLN_CURL_RESOLVE(easy_init);
        QLN_CURL_RESOLVE(easy_cleanup);
        QLN_CURL_RESOLVE(easy_reset);
        QLN_CURL_RESOLVE(easy_setopt);
        QLN_CURL_RESOLVE(easy_getinfo);
        QLN_CURL_RESOLVE(easy_option_by_id);
        QLN_CURL_RESOLVE(multi_init);
        QLN_CURL_RESOLVE(multi_cleanup);
        QLN_CURL_RESOLVE(multi_add_handle);
        QLN_CURL_RESOLVE(multi_remove_handle);
        QLN_CURL_RESOLVE(multi_perform);
        QLN_CURL_RESOLVE(multi_poll);
        QLN_CURL_RESOLVE(multi_wakeup);
        QLN_CURL_RESOLVE(multi_info_read);
        QLN_CURL_RESOLVE(slist_append);
        QLN_CURL_RESOLVE(slist_free_all);
        QLN_CURL_RESOLVE(url);
        QLN_CURL_RESOLVE(url_cleanup);
        QLN_CURL_RESOLVE(url_set);
        QLN_CURL_RESOLVE(url_get);
        QLN_CURL_RESOLVE(free);
#undef QLN_CURL_RESOLVE
        if (!missing.isEmpty()) {
            const QString file = m_library.fileName();
            (void)m_library.unload(); // nothing of it was used
            throw Exception(QStringLiteral("The HTTP library %1 is older than the client needs (it lacks "
                                           "%2). Install libcurl %3 or later.")
                                .arg(file, missing.join(QStringLiteral(", ")),
                                     QStringLiteral(LIBCURL_VERSION)));
        }
        // Must follow the check above, because global_init and easy_strerror are called through
        // pointers that could otherwise be null.
        const CURLcode init = api.global_init(CURL_GLOBAL_DEFAULT);
        if (init != CURLE_OK)
            throw Exception(QStringLiteral("The HTTP library could not start: %1")
                                .arg(QString::fromUtf8(api.easy_strerror(init))));
        // Set last, so a failed attempt leaves it false.
        g_loaded = true;
    }

private:
    QLibrary m_library;

public:
    CurlLibrary api{};
};

} // namespace

const CurlLibrary &curl()
{
    // Initialised once; when the constructor throws, the next call tries again.
    static const Loader loader;
    return loader.api;
}

bool curlLoaded()
{
    return g_loaded;
}

} // namespace platform::http
