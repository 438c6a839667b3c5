#pragma once

#include <thread>

namespace aktenhort {

// A step of the start that runs once, on a thread of its own, while the
// caller goes on with the rest; wait() returns when it has ended (at once if
// it never began). Kept in a function's static, it is waited for at exit too.
class StartStep {
public:
    explicit StartStep(void (*work)()) : m_work(work) {}
    ~StartStep() { wait(); }
    StartStep(const StartStep &) = delete;
    StartStep &operator=(const StartStep &) = delete;

    // On the thread that also waits; a second call does nothing.
    void begin()
    {
        if (m_begun)
            return;
        m_begun = true;
        m_thread = std::thread(m_work);
    }
    void wait()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void (*m_work)();
    bool m_begun = false;
    std::thread m_thread;
};

} // namespace aktenhort
