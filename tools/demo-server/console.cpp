/*
 * Output calls share one mutex, pass text through printable() and flush before unlocking, so a
 * batch given to lines() stays together.
 */
#include "console.h"

#include "text_util.h"

#include <cstdio>

namespace demo {

void Console::line(const std::string &text)
{
    lines({text});
}

void Console::lines(const std::vector<std::string> &texts)
{
    std::lock_guard lock(m_mutex);
    for (const std::string &text : texts)
        std::fprintf(stdout, "%s\n", printable(text).c_str());
    std::fflush(stdout);
}

void Console::request(const std::string &method, const std::string &path, int status)
{
    if (!m_logRequests)
        return;
    // Takes no lock of its own: lines() locks m_mutex, and a std::mutex must not be locked twice
    // by one thread.
    line("[" + clockTime() + "] " + method + " " + path + " -> " + std::to_string(status));
}

void Console::error(const std::string &text)
{
    std::lock_guard lock(m_mutex);
    std::fprintf(stderr, "[%s] %s\n", clockTime().c_str(), printable(text).c_str());
    std::fflush(stderr);
}

} // namespace demo
