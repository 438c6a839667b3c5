#include "screens/beta_banner.h"


namespace aktenhort {

BetaBannerState::BetaBannerState(QObject *parent) : BetaBannerState(LocalStoreOptions{}, parent) {}

BetaBannerState::BetaBannerState(LocalStoreOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
    readFlag();
}

QCoro::Task<> BetaBannerState::readFlag()
{
    return m_frame->run([this]() -> QCoro::Task<> {
        LocalStore store(m_options);
        auto read = store.isBetaBannerDismissed();
        const Outcome<bool> dismissed = co_await m_frame->attempt(read);
        // A flag that cannot be read keeps the notice hidden.
        if (!m_dismissed)
            setVisible(dismissed && !*dismissed.value);
    });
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
