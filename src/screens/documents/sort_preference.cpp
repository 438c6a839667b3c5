/*
 * Converts the sort order to and from the text kept in the view preferences, under a key made per
 * server. Reading and writing share one table of names, and a storage failure ends in the log
 * rather than with the caller.
 */
#include "screens/documents/sort_preference.h"

#include "screens/busy_frame.h"
#include "screens/screens_log.h"
#include "storage/view_preferences.h"

#include <utility>

namespace aktenhort {

namespace {

// These names are what gets stored. Renaming one makes values already written unknown, and they
// then read as no stored order.
constexpr std::pair<SortKey, const char16_t *> kSortNames[] = {{SortKey::Server, u"server"},
                                                               {SortKey::Name, u"name"},
                                                               {SortKey::Date, u"date"},
                                                               {SortKey::Size, u"size"}};

QString settingKey(const QString &baseUrl)
{
    return ViewPreferences::perServer(QStringLiteral("sort"), baseUrl);
}

} // namespace

std::optional<SortKey> sortKeyNamed(QStringView name)
{
    for (const auto &[key, text] : kSortNames) {
        if (name == QStringView(text))
            return key;
    }
    return std::nullopt;
}

// A key that the table lacks falls back to the server's order.
QString sortKeyName(SortKey key)
{
    for (const auto &[known, text] : kSortNames) {
        if (known == key)
            return QString::fromUtf16(text);
    }
    return QStringLiteral("server");
}

QCoro::Task<std::optional<SortOrder>> readSortOrder(LocalStoreOptions options, QString baseUrl)
{
    // Lives in the coroutine until the read is over, as does the object in writeSortOrder for its
    // write.
    const ViewPreferences preferences(std::move(options));
    std::optional<QString> stored;
    try {
        auto reading = preferences.read(settingKey(baseUrl));
        stored = co_await reading;
    } catch (...) {
        qCInfo(lcScreens, "sort order not read: %s",
               qUtf8Printable(shownFailure(std::current_exception())));
    }
    // Covers a failed read as well, since the catch leaves stored empty.
    if (!stored)
        co_return std::nullopt;
    const QStringList parts = stored->split(u':');
    const std::optional<SortKey> key = sortKeyNamed(parts.value(0));
    if (!key)
        co_return std::nullopt;
    // "date:desc" gives Date descending. For "date" the second part is missing, value(1) is empty
    // and the order ascends, as it does for anything other than exactly "desc".
    co_return SortOrder{*key, parts.value(1) == u"desc"};
}

QCoro::Task<> writeSortOrder(LocalStoreOptions options, QString baseUrl, SortOrder order)
{
    const ViewPreferences preferences(std::move(options));
    const QString value =
        sortKeyName(order.key) + (order.descending ? QStringLiteral(":desc") : QString());
    try {
        auto writing = preferences.write(settingKey(baseUrl), value);
        co_await writing;
    } catch (...) {
        // Only the next start will not know it.
        qCInfo(lcScreens, "sort order not stored: %s",
               qUtf8Printable(shownFailure(std::current_exception())));
    }
}

} // namespace aktenhort
