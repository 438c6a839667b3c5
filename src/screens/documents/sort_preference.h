#pragma once

#include "screens/documents/listing_model.h"
#include "storage/store_options.h"

#include <QString>
#include <QStringView>

#include <QCoro/QCoroTask>

#include <optional>

namespace aktenhort {

struct SortOrder {
    SortKey key = SortKey::Server;
    bool descending = false;

    friend bool operator==(const SortOrder &, const SortOrder &) = default;
};

// The cards' order a server's listings were last shown in, kept in the view
// preferences as "{key}" or "{key}:desc". Neither a failed read nor a failed
// write is the user's business: the order on screen stays either way.
// The tasks own their arguments, so they may outlive the screen that asked.

// Nothing when none is stored, it cannot be read or it names no known key.
QCoro::Task<std::optional<SortOrder>> readSortOrder(LocalStoreOptions options, QString baseUrl);
QCoro::Task<> writeSortOrder(LocalStoreOptions options, QString baseUrl, SortOrder order);

// "server", "name", "date" or "size".
QString sortKeyName(SortKey key);
std::optional<SortKey> sortKeyNamed(QStringView name);

} // namespace aktenhort
