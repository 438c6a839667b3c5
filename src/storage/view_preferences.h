#pragma once

#include "storage/store_options.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace aktenhort {

// How the user left the views, kept beside the rest of the preferences: the
// window's place and size, the sort order of each server's listings. None of
// it belongs to a sign-in, so signing out keeps it. Stateless like
// LocalStore; the work runs on the storage thread.
class ViewPreferences {
public:
    ViewPreferences() = default;
    explicit ViewPreferences(LocalStoreOptions options) : m_options(std::move(options)) {}

    QCoro::Task<std::optional<QString>> read(QString key) const;
    QCoro::Task<void> write(QString key, QString value) const;

    // The key of a per-server setting: "{name}@{server address}".
    static QString perServer(const QString &name, const QString &baseUrl);

private:
    LocalStoreOptions m_options;
};

} // namespace aktenhort
