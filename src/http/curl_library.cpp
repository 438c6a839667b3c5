/*
 * Opens libcurl through the platform's dynamic loader and fills one process-wide table of function
 * pointers from it. loadCurl() runs load() a single time and keeps the verdict, so a failure is as
 * final as a success; curl() turns the null table into an exception. The table is written during
 * that one load and only read afterwards. The file name for tests has a mutex of its own and
 * counts only when it is set before the load.
 */
#include "http/curl_library.h"

#include "http/curl_functions.h"
#include "http/network_thread.h"
#include "http/transport.h"
#include "http/transport_failures.h"

#include <mutex>
#include <type_traits>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace aktenhort::http {

namespace detail {

namespace {

#if defined(Q_OS_WIN)
constexpr const char *kLibrary = "libcurl.dll";
#elif defined(Q_OS_MACOS)
constexpr const char *kLibrary = "libcurl.4.dylib";
#else
constexpr const char *kLibrary = "libcurl.so.4";
#endif

// The oldest libcurl with every option and call the transport uses
// (CURLOPT_PROTOCOLS_STR came with 7.85.0).
constexpr unsigned kOldestVersion = 0x075500;

std::mutex g_nameMutex;
QByteArray g_libraryForTests;

// g_functions and g_usable are written inside call_once on this flag. Passing call_once orders
// every reader after those writes, so the table needs no lock.
std::once_flag g_loaded;
CurlFunctions g_functions;
bool g_usable = false;

void *openLibrary(const QByteArray &name)
{
#if defined(Q_OS_WIN)
    return reinterpret_cast<void *>(::LoadLibraryA(name.constData()));
#else
    // RTLD_NOW binds the library's undefined functions here, so a missing one fails the opening
    // instead of a later call.
    return ::dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
#endif
}

void *symbol(void *library, const char *name)
{
#if defined(Q_OS_WIN)
    return reinterpret_cast<void *>(::GetProcAddress(static_cast<HMODULE>(library), name));
#else
    return ::dlsym(library, name);
#endif
}

// Fills g_functions; false when the library or one of its functions is
// missing, it is too old, or it does not initialise. The library stays
// open for the rest of the process either way.
bool load()
{
    QByteArray name;
    {
        // The lock covers only the copy of the name, so opening the library, which may be slow,
        // holds up nobody who sets it.
        std::lock_guard lock(g_nameMutex);
        name = g_libraryForTests.isEmpty() ? QByteArray(kLibrary) : g_libraryForTests;
    }
    void *library = openLibrary(name);
    if (!library)
        return false;
    bool complete = true;
    const auto resolve = [&](auto &function, const char *functionName) {
        // The pointer type comes from the table's member, the function from the string. Nothing
        // checks that the two belong together: a mismatched pair would compile and load.
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
            symbol(library, functionName));
        complete = complete && function;
    };
    CurlFunctions &f = g_functions;
    resolve(f.globalInit, "curl_global_init");
    resolve(f.versionInfo, "curl_version_info");
    resolve(f.free, "curl_free");
    resolve(f.easyInit, "curl_easy_init");
    resolve(f.easyCleanup, "curl_easy_cleanup");
    resolve(f.easySetopt, "curl_easy_setopt");
    resolve(f.easyGetinfo, "curl_easy_getinfo");
    resolve(f.easyPause, "curl_easy_pause");
    resolve(f.slistAppend, "curl_slist_append");
    resolve(f.slistFreeAll, "curl_slist_free_all");
    resolve(f.multiInit, "curl_multi_init");
    resolve(f.multiCleanup, "curl_multi_cleanup");
    resolve(f.multiSetopt, "curl_multi_setopt");
    resolve(f.multiAddHandle, "curl_multi_add_handle");
    resolve(f.multiRemoveHandle, "curl_multi_remove_handle");
    resolve(f.multiPerform, "curl_multi_perform");
    resolve(f.multiInfoRead, "curl_multi_info_read");
    resolve(f.multiPoll, "curl_multi_poll");
    resolve(f.multiWakeup, "curl_multi_wakeup");
    resolve(f.url, "curl_url");
    resolve(f.urlCleanup, "curl_url_cleanup");
    resolve(f.urlSet, "curl_url_set");
    resolve(f.urlGet, "curl_url_get");
    // Checked before the first call through the table, since versionInfo itself may be null.
    if (!complete)
        return false;
    const curl_version_info_data *version = f.versionInfo(CURLVERSION_NOW);
    // version_num holds major, minor and patch in one byte each: 0x075500 is 7.85.0, as 0x55 is
    // 85. 7.84.0 gives 0x075400 and is refused, 8.0.0 gives 0x080000 and passes.
    if (!version || version->version_num < kOldestVersion)
        return false;
    // Comes last, so a library refused above is never initialised.
    return f.globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

} // namespace

const CurlFunctions *loadCurl()
{
    std::call_once(g_loaded, [] {
        g_usable = load();
        if (!g_usable)
            qCWarning(lcTransport, "libcurl cannot be loaded");
    });
    // After a failed load the table may be partly filled, so callers get null instead of its
    // address.
    return g_usable ? &g_functions : nullptr;
}

const CurlFunctions &curl()
{
    const CurlFunctions *functions = loadCurl();
    if (!functions)
        throw NetworkException(curlMissingText());
    return *functions;
}

} // namespace detail

void startNetwork()
{
    detail::start();
}

QString curlMissingText()
{
    return QStringLiteral("Aktenhort kann keine Verbindung aufbauen: Die Netzwerkbibliothek libcurl "
                          "(ab Version 7.85) fehlt oder lässt sich nicht laden. Installiere sie "
                          "neu und starte Aktenhort dann noch einmal.");
}

void setCurlLibraryForTests(QByteArray fileName)
{
    std::lock_guard lock(detail::g_nameMutex);
    detail::g_libraryForTests = std::move(fileName);
}

} // namespace aktenhort::http
