/*
 * Remembers where the window stood and puts it back at the next start. restore() reads the stored
 * text, fits the rectangle to the present screens and applies it; only then does changed() react
 * to the window's signals. It records the normal geometry in m_normal and restarts a pause, at
 * whose end save() writes it with the maximised flag. parse() and format() convert between text
 * and placement and must agree on the five fields.
 */
#include "app/window_placement.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace aktenhort::app {

namespace {

// The threshold is warning, so the info messages below appear only when this category is switched
// on.
Q_LOGGING_CATEGORY(lcPlacement, "aktenhort.app.placement", QtWarningMsg)

const QString kKey = QStringLiteral("window_geometry");

// Writes wait this long after the last move, so a drag stores once.
constexpr int kPauseMs = 500;

} // namespace

WindowPlacement::WindowPlacement(QWindow *window, LocalStoreOptions options, QObject *parent)
    : QObject(parent), m_window(window), m_preferences(std::move(options))
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(kPauseMs);
    connect(&m_pause, &QTimer::timeout, this, [this] { save(); });
    if (!window)
        return;
    m_normal = window->geometry();
    for (auto signal :
         {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(window, signal, this, &WindowPlacement::changed);
    connect(window, &QWindow::windowStateChanged, this, &WindowPlacement::changed);
}

WindowPlacement::~WindowPlacement() = default;

std::optional<WindowPlacement::Placement> WindowPlacement::parse(const QString &text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 5)
        return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // "-1200,50,800,600,1" passes, as a screen may lie to the left of the primary one; a width of
    // 0 does not.
    if (values[2] <= 0 || values[3] <= 0 || (parts[4] != u"0" && parts[4] != u"1"))
        return std::nullopt;
    return Placement{QRect(values[0], values[1], values[2], values[3]), parts[4] == u"1"};
}

QString WindowPlacement::format(const Placement &placement)
{
    const QRect &g = placement.geometry;
    return QStringLiteral("%1,%2,%3,%4,%5")
        .arg(g.x())
        .arg(g.y())
        .arg(g.width())
        .arg(g.height())
        .arg(placement.maximized ? 1 : 0);
}

QRect WindowPlacement::fitted(QRect geometry, const QList<QRect> &screens, QSize minimum)
{
    if (screens.isEmpty())
        return geometry;
    QRect screen = screens.first();
    qint64 best = 0;
    for (const QRect &candidate : screens) {
        const QRect overlap = candidate.intersected(geometry);
        const qint64 area = qint64(overlap.width()) * overlap.height();
        if (area > best) {
            best = area;
            screen = candidate;
        }
    }
    // The minimum is applied last and wins even over a smaller screen.
    const QSize size = geometry.size().boundedTo(screen.size()).expandedTo(minimum);
    QRect result(geometry.topLeft(), size);
    if (best == 0) {
        result.moveCenter(screen.center());
    } else {
        // right() is left + width - 1, hence the + 1. On a 1920x1080 screen at 0,0 an 800x600
        // window at 1800,900 moves to 1120,480. The max() keeps the range valid for std::clamp
        // when the window is larger than the screen; it then starts at the screen's left or top
        // edge.
        result.moveLeft(std::clamp(result.left(), screen.left(),
                                   std::max(screen.left(), screen.right() - size.width() + 1)));
        result.moveTop(std::clamp(result.top(), screen.top(),
                                  std::max(screen.top(), screen.bottom() - size.height() + 1)));
    }
    return result;
}

QCoro::Task<> WindowPlacement::restore()
{
    const QPointer<WindowPlacement> guard(this);
    std::optional<QString> stored;
    try {
        auto read = m_preferences.read(kKey);
        stored = co_await read;
    } catch (const std::exception &failure) {
        qCInfo(lcPlacement) << "placement not read:" << failure.what();
    }
    if (!guard || !m_window)
        co_return;
    if (const auto placement = stored ? parse(*stored) : std::nullopt) {
        QList<QRect> screens;
        for (const QScreen *screen : QGuiApplication::screens())
            screens << screen->availableGeometry();
        m_window->setGeometry(fitted(placement->geometry, screens, m_window->minimumSize()));
        if (placement->maximized)
            m_window->setWindowStates(m_window->windowStates() | Qt::WindowMaximized);
    }
    m_normal = m_window->geometry();
    // Set after a failed read or an unusable text too, so that later moves get stored. Until here
    // changed() ignores the signals, so the old value is not overwritten before it has been read.
    m_restored = true;
}

void WindowPlacement::changed()
{
    if (!m_window || !m_restored)
        return;
    // A maximised or full-screen window keeps the normal place it came from.
    if (!(m_window->windowStates() &
          (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        m_normal = m_window->geometry();
    // Starting a running timer restarts it: moves at 0, 200 and 400 ms give one save at 900 ms.
    m_pause.start();
}

QCoro::Task<> WindowPlacement::save()
{
    if (!m_window)
        co_return;
    const QPointer<WindowPlacement> guard(this);
    // Taken before the wait, because the window may be gone once the write is done.
    const Placement placement{m_normal, bool(m_window->windowStates() & Qt::WindowMaximized)};
    try {
        auto write = m_preferences.write(kKey, format(placement));
        co_await write;
    } catch (const std::exception &failure) {
        qCInfo(lcPlacement) << "placement not stored:" << failure.what();
        co_return;
    }
    if (guard)
        emit saved();
}

} // namespace aktenhort::app
