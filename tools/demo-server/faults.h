#pragma once

#include <atomic>
#include <string>

namespace demo {

// Faults the server can play on every "/mobile/" call while it keeps running:
// answering like a failing proxy, and answering late.
class FaultSwitch {
public:
    void setProxyFailure(bool on) { m_proxyFailure = on; }
    void setDelay(int milliseconds) { m_delayMs = milliseconds < 0 ? 0 : milliseconds; }
    void clear()
    {
        m_proxyFailure = false;
        m_delayMs = 0;
    }

    bool proxyFailure() const { return m_proxyFailure; }
    int delayMs() const { return m_delayMs; }

    // "aus", "Proxy-Fehler 502", "Verzögerung 1500 ms" or both.
    std::string describe() const
    {
        std::string text;
        if (m_proxyFailure)
            text = "Proxy-Fehler 502";
        if (m_delayMs > 0)
            text += (text.empty() ? "" : " + ") + std::string("Verzögerung ") +
                    std::to_string(m_delayMs.load()) + " ms";
        return text.empty() ? "aus" : text;
    }

    // Applies a setting by name: "proxy502", "delay" with milliseconds, "off".
    // False for an unknown mode.
    bool apply(const std::string &mode, int milliseconds)
    {
        if (mode == "proxy502")
            setProxyFailure(true);
        else if (mode == "delay")
            setDelay(milliseconds);
        else if (mode == "off")
            clear();
        else
            return false;
        return true;
    }

private:
    std::atomic<bool> m_proxyFailure{false};
    std::atomic<int> m_delayMs{0};
};

} // namespace demo
