#pragma once

#include "storage/store_options.h"
#include "storage/view_preferences.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <optional>

class QWindow;

namespace aktenhort::app {

// Keeps the window's size and place, and whether it was maximised, from one
// run to the next. A stored place is used only on a screen that shows it
// whole; a size larger than that screen is cut to fit.
class WindowPlacement : public QObject {
    Q_OBJECT

public:
    struct Placement {
        QRect geometry; // without the frame, as QWindow::geometry()
        bool maximized = false;
    };

    explicit WindowPlacement(QWindow *window, LocalStoreOptions options = {},
                             QObject *parent = nullptr);
    ~WindowPlacement() override;

    // Reads the stored placement and applies it; from then on every change
    // is stored (a moment after the last one).
    QCoro::Task<> restore();

    // "x,y,width,height,maximized"; none for anything else.
    static std::optional<Placement> parse(const QString &text);
    static QString format(const Placement &placement);
    // The geometry moved (and cut) onto the screen it overlaps most, the
    // first screen when it overlaps none.
    static QRect fitted(QRect geometry, const QList<QRect> &screens, QSize minimum);

signals:
    void saved();

private:
    void changed();
    QCoro::Task<> save();

    QPointer<QWindow> m_window;
    ViewPreferences m_preferences;
    QTimer m_pause;
    QRect m_normal;
    bool m_restored = false;
};

} // namespace aktenhort::app
