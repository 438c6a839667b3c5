#pragma once

// One request on the network thread: its curl easy handle, set up from the
// job, and what has arrived so far. The curl callbacks live beside it.

#include "http/curl_functions.h"
#include "http/file_pump.h"
#include "http/network_thread.h"

#include <chrono>

namespace aktenhort::http::detail {

struct Transfer {
    Transfer() = default;
    ~Transfer();
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;

    enum class Stage {
        Preparing, // the body is being prepared; not handed to curl yet
        Running,   // in curl's hands
        Draining,  // the answer is complete; its target is still being written
    };
    Stage stage = Stage::Running;

    NetworkThread *thread = nullptr;
    CURL *easy = nullptr;
    curl_slist *headerList = nullptr;
    bool added = false; // to the multi handle
    int redirects = 0;
    KeepAlive keepAlive;
    // The kernel gave a connection up because its peer stopped answering.
    bool peerStoppedAnswering = false;

    std::shared_ptr<BodyPump> source; // the request body, if any
    std::shared_ptr<SinkPump> sink;   // where a kept body goes, else into body

    // The current response.
    bool statusSeen = false;
    bool keepBody = false;
    HeaderList headers;
    QByteArray body;
    // An exception thrown inside a curl callback; it ends the call.
    std::exception_ptr failure;

    std::chrono::steady_clock::time_point lastReport{};
};

// Makes job.transfer->easy and sets it up for job's request, whose body (if
// any) is prepared. Throws NetworkException.
void configure(Job &job);
// Switches the easy handle to method, with the body for a POST.
void useMethod(Job &job, const QByteArray &method);

// A request's address, baseUrl directly followed by path, and its host.
struct Address {
    QByteArray url;
    QString host;
};
// Throws NetworkException when baseUrl is not an http(s) address with a
// host, or libcurl, which reads it, cannot be had.
Address requestAddress(const QString &baseUrl, const QString &path);

bool isRedirect(long status);
// Whether both addresses have the same scheme, host and port.
bool sameOrigin(const QByteArray &a, const QByteArray &b);
// The path of an address without its query, for the log.
QByteArray pathOf(const QByteArray &url);

} // namespace aktenhort::http::detail
