/*
 * Decides for each storage operation whether it is to fail artificially. The setup functions store
 * a plan under g_mutex and switch g_on; enter then counts the operation and compares it with that
 * plan.
 */
#include "storage/fault_injection.h"

#include <atomic>
#include <mutex>

namespace aktenhort::storage::faults {

namespace {

// Read on every operation without the lock, so the product pays one load.
std::atomic<bool> g_on{false};

std::mutex g_mutex;
int g_count = 0;
int g_target = 0;
Fault g_fault = Fault::IoError;
bool g_fired = false;
bool g_diskFull = false;

} // namespace

void failOperation(int n, Fault fault)
{
    std::lock_guard lock(g_mutex);
    g_count = 0;
    g_target = n;
    g_fault = fault;
    g_fired = false;
    g_on = true;
}

void setDiskFull(bool full)
{
    std::lock_guard lock(g_mutex);
    // A plan already running keeps its count and target, so a full disk can be combined with
    // failOperation.
    if (full && !g_on) {
        g_count = 0;
        g_target = 0;
        g_fired = false;
    }
    g_diskFull = full;
    g_on = true;
}

void reset()
{
    std::lock_guard lock(g_mutex);
    g_on = false;
    g_count = 0;
    g_target = 0;
    g_fired = false;
    g_diskFull = false;
}

int operationCount()
{
    std::lock_guard lock(g_mutex);
    return g_count;
}

bool fired()
{
    std::lock_guard lock(g_mutex);
    return g_fired;
}

std::optional<Fault> enter(Access access)
{
    if (!g_on.load(std::memory_order_relaxed))
        return std::nullopt;
    std::lock_guard lock(g_mutex);
    ++g_count;
    // Equality makes the fault fire once: after failOperation(2) the second call matches, the
    // third no longer does. A target of 0 matches nothing, as the count is already 1 on the first
    // call.
    if (g_count == g_target) {
        g_fired = true;
        return g_fault;
    }
    if (g_diskFull && access == Access::Write)
        return Fault::DiskFull;
    return std::nullopt;
}

} // namespace aktenhort::storage::faults
