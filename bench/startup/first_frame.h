#pragma once

// Prints the monotonic clock (nanoseconds) when the first frame that shows
// the item named "loginScreen" has been swapped to the screen, then ends the
// process at once. Shared by both start-up programs so they stop alike.

#include <QQuickItem>
#include <QQuickWindow>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace bench {

inline bool showsTarget(QQuickItem *item)
{
    if (!item || !item->isVisible())
        return false;
    if (item->objectName() == QLatin1String("loginScreen"))
        return true;
    for (QQuickItem *child : item->childItems()) {
        if (showsTarget(child))
            return true;
    }
    return false;
}

inline void exitAfterFirstFrameOfTarget(QQuickWindow *window)
{
    static std::atomic<bool> armed{false};
    // Before each frame is synchronised (GUI thread): is the target part of it?
    QObject::connect(window, &QQuickWindow::afterAnimating, window, [window] {
        if (!armed && showsTarget(window->contentItem()))
            armed = true;
    }, Qt::DirectConnection);
    // After the frame is on screen (render thread with the threaded loop).
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [] {
        if (!armed)
            return;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
        _exit(0);
    }, Qt::DirectConnection);
}

} // namespace bench
