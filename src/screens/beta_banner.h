#pragma once

#include "screens/busy_frame.h"
#include "storage/local_store.h"

#include <QObject>

#include <QCoro/QCoroTask>

namespace aktenhort {

// The beta notice above the listing: hidden until the stored flag is read,
// then shown unless it was dismissed once; a dismissal is stored for good.
class BetaBannerState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)

public:
    explicit BetaBannerState(QObject *parent = nullptr);
    // Tests point the flag at a store of their own.
    explicit BetaBannerState(LocalStoreOptions options, QObject *parent = nullptr);

    bool isVisible() const { return m_visible; }

    // Hides the notice at once and stores the dismissal without waiting.
    Q_INVOKABLE void dismiss();

signals:
    void visibleChanged();

private:
    QCoro::Task<> readFlag();
    void setVisible(bool visible);

    BusyFrame *m_frame = new BusyFrame(this);
    LocalStoreOptions m_options;
    bool m_visible = false;
    bool m_dismissed = false;
};

} // namespace aktenhort
