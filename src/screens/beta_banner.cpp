#include "screens/beta_banner.h"

#include <QPointer>

namespace aktenhort {

BetaBannerState::BetaBannerState(QObject *parent) : BetaBannerState(LocalStoreOptions{}, parent) {}

BetaBannerState::BetaBannerState(LocalStoreOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
    readFlag();
}

QCoro::Task<> BetaBannerState::readFlag()
{
    QPointer<BetaBannerState> guard(this);
    bool dismissed = true; // a flag that cannot be read keeps the notice hidden
    try {
        LocalStore store(m_options);
        auto read = store.isBetaBannerDismissed();
        dismissed = co_await read;
    } catch (...) {
    }
    if (!guard || m_dismissed)
        co_return;
    setVisible(!dismissed);
}

void BetaBannerState::dismiss()
{
    m_dismissed = true;
    setVisible(false);
    // Not waited for: a failure only means the notice comes back next start.
    LocalStore(m_options).dismissBetaBanner();
}

void BetaBannerState::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    emit visibleChanged();
}

} // namespace aktenhort
