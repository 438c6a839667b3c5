#pragma once

// A listing server on 127.0.0.1, on a thread of its own, for the benchmarks
// of the main screen. It answers GET /mobile/dokumente as the service does
// (the folder's sub-folders on every page, its documents paged by limit and
// offset) from answers made beforehand, so it answers at once, and notes
// when each answer has been written. Every other request gets a small
// {"ok":true,"data":{}}. While refusing, its port is closed and connections
// are refused, as for a client without a network.

#include "api/records.h"

#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace bench {

class ListingServer {
public:
    ListingServer();
    ~ListingServer();
    ListingServer(const ListingServer &) = delete;
    ListingServer &operator=(const ListingServer &) = delete;

    QString baseUrl() const;

    // data: {"ordner":[…],"dokumente":[…]} of a folder (none: the root).
    void setListing(std::optional<qint64> folderId, const aktenhort::Json &data);
    // Returns once the port is closed (or open again).
    void setRefusing(bool refusing);

    // When each request so far had arrived whole, and when its answer was
    // written (monotonic clock, ns).
    std::vector<long long> requestTimes() const;
    std::vector<long long> answerTimes() const;

private:
    void loop();
    void serve(int fd);
    std::string answerFor(const std::string &target);

    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_refusing{false};
    std::atomic<bool> m_closed{false};
    mutable std::mutex m_mutex;
    std::map<std::string, aktenhort::Json> m_listings; // by folder_id, "" for the root
    std::map<std::string, std::string> m_answers;      // by request target
    std::vector<long long> m_requestTimes;
    std::vector<long long> m_answerTimes;
};

} // namespace bench
