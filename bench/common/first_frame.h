#pragma once

// Time stamps of the first frame that shows something, taken when that frame
// has been swapped to the screen, and finding the items to look at. Used by
// every benchmark that renders.

#include <QLatin1String>
#include <QMetaObject>
#include <QQuickItem>
#include <QQuickWindow>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <unistd.h>

namespace bench {

// CLOCK_MONOTONIC in nanoseconds: the same clock in every process.
inline long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Prints "name ns": a step of a start-up program, for its driver.
inline void step(const char *name)
{
    std::printf("%s %lld\n", name, monotonicNs());
}

// The item named `name` in the visual tree below `root` (items that loaders
// and views make hang there too), or none. Visual children only: a walk
// through QObject children as well would visit most items many times over.
inline QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root || root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// The item named `name`, if it or one below `item` is visible and drawn at
// least 90 % opaque: a screen that is fading in is not shown by a frame that
// draws it at the start of its fade, nearly transparent.
inline QQuickItem *shownItemNamed(QQuickItem *item, QLatin1String name, qreal opacity = 1.0)
{
    if (!item || !item->isVisible())
        return nullptr;
    opacity *= item->opacity();
    if (opacity < 0.9)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = shownItemNamed(child, name, opacity))
            return found;
    }
    return nullptr;
}

// Watches a window's frames: `shown` is asked on the GUI thread before each
// frame is synchronised; the first frame for which it holds is followed to
// the screen, and its swap time is kept and handed to `swapped` (on the
// render thread with the threaded render loop).
class FirstFrameWatch {
public:
    FirstFrameWatch(QQuickWindow *window, std::function<bool()> shown,
                    std::function<void(long long)> swapped = {})
        : m_state(std::make_shared<State>())
    {
        m_state->swapped = std::move(swapped);
        const std::shared_ptr<State> state = m_state;
        m_connections[0] = QObject::connect(
            window, &QQuickWindow::afterAnimating, window,
            [state, shown = std::move(shown)] {
                if (!state->armed && shown()) {
                    state->armedNs = monotonicNs();
                    state->armed = true;
                }
            },
            Qt::DirectConnection);
        // The frame armed above is the next one synchronised; a frame swapped
        // in between is an earlier one (the threaded loop overlaps them).
        m_connections[1] = QObject::connect(
            window, &QQuickWindow::afterSynchronizing, window,
            [state] {
                if (state->armed)
                    state->synced = true;
            },
            Qt::DirectConnection);
        m_connections[2] = QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [state] {
                if (!state->synced || state->swappedNs)
                    return;
                const long long now = monotonicNs();
                state->swappedNs = now;
                if (state->swapped)
                    state->swapped(now);
            },
            Qt::DirectConnection);
    }
    ~FirstFrameWatch()
    {
        for (const QMetaObject::Connection &connection : m_connections)
            QObject::disconnect(connection);
    }
    FirstFrameWatch(const FirstFrameWatch &) = delete;
    FirstFrameWatch &operator=(const FirstFrameWatch &) = delete;

    // 0 until the frame is on the screen.
    long long swappedNs() const { return m_state->swappedNs; }
    // When that frame's scene was found to show it, before its synchronisation.
    long long armedNs() const { return m_state->armedNs; }

private:
    struct State {
        std::atomic<bool> armed{false};
        std::atomic<bool> synced{false};
        std::atomic<long long> armedNs{0};
        std::atomic<long long> swappedNs{0};
        std::function<void(long long)> swapped;
    };
    std::shared_ptr<State> m_state;
    QMetaObject::Connection m_connections[3];
};

// Prints the swap time of the first frame that shows the item named `name`
// and ends the process at once, so that every start-up program stops alike.
inline void exitAfterFirstFrameShowing(QQuickWindow *window, QLatin1String name)
{
    new FirstFrameWatch(
        window, [window, name] { return shownItemNamed(window->contentItem(), name) != nullptr; },
        [](long long ns) {
            std::printf("%lld\n", ns);
            std::fflush(stdout);
            _exit(0);
        });
}

} // namespace bench
