#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QString>

namespace aktenhort::look {

// The desktop's light/dark preference as the freedesktop settings portal
// tells it ("color-scheme" of "org.freedesktop.appearance"), followed while
// the program runs. Without a portal, or without a preference, it is light.
// The portal is asked without waiting for it: the answer arrives as a change.
class DesktopAppearance : public QObject {
    Q_OBJECT

public:
    // The one watcher of the process; the first call starts asking the portal.
    static DesktopAppearance *shared();

    bool prefersDark() const { return m_prefersDark; }

signals:
    void prefersDarkChanged();

private slots:
    void settingChanged(const QDBusMessage &message);

private:
    explicit DesktopAppearance(QObject *parent);
    void ask();
    void apply(const QVariant &value);

    bool m_prefersDark = false;
    bool m_changed = false;
};

} // namespace aktenhort::look
