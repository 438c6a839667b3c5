#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace demo {

// The server's console: whole lines on stdout, flushed at once, never
// interleaved between threads. Requests are logged by method, path and
// status only: no query, no body, no header. Whatever a client sent (a
// decoded path, a device name) may hold control characters, so every line
// goes out through printable().
class Console {
public:
    explicit Console(bool logRequests = true) : m_logRequests(logRequests) {}

    void line(const std::string &text);
    void lines(const std::vector<std::string> &texts);
    void request(const std::string &method, const std::string &path, int status);
    void error(const std::string &text);

private:
    std::mutex m_mutex;
    bool m_logRequests;
};

} // namespace demo
