// Work handed to another thread: what the work holds is gone by the time
// the waiter goes on, so the waiter may rename or remove what it held.
#include "store_test_util.h"

#include "util/off_thread.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace aktenhort;
using namespace aktenhort::test;
using namespace std::chrono_literals;

namespace {

// Stands for a file the work keeps open: letting go of it takes a while.
struct SlowToRelease {
    explicit SlowToRelease(std::atomic<bool> &flag) : released(&flag) {}
    SlowToRelease(const SlowToRelease &) = delete;
    std::atomic<bool> *released;
    ~SlowToRelease()
    {
        std::this_thread::sleep_for(100ms);
        released->store(true);
    }
};

QCoro::Task<bool> releasedWhenResumed(std::atomic<bool> &released)
{
    auto held = std::make_shared<SlowToRelease>(released);
    auto work = offThread([held = std::move(held)] { return 7; });
    const int result = co_await work;
    co_return result == 7 && released.load();
}

} // namespace

class OffThreadTest : public QObject {
    Q_OBJECT

private slots:
    void workIsReleasedBeforeTheWaiterGoesOn()
    {
        std::atomic<bool> released{false};
        QVERIFY(awaitTask(releasedWhenResumed(released)));
    }
};

QTEST_GUILESS_MAIN(OffThreadTest)
#include "test_off_thread.moc"
