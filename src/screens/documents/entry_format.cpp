/*
 * Turns byte counts and record times into the short texts that the document cards show.
 */
#include "screens/documents/entry_format.h"

namespace aktenhort {

namespace {
constexpr qint64 kKilo = 1024;
constexpr qint64 kMega = 1024 * 1024;
} // namespace

QString formatSize(qint64 bytes)
{
    if (bytes < kKilo)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < kMega)
        return QStringLiteral("%1 KB").arg((bytes + kKilo / 2) / kKilo);
    // Tenths in whole numbers: printf would round an exact half to even.
    const qint64 whole = bytes / kMega;
    const qint64 rest = bytes % kMega;
    // The whole part joins before the split, so a rounded-up tenth carries: 2055209 bytes give 10
    // + 10 = 20 tenths, shown as "2.0 MB".
    const qint64 tenths = whole * 10 + (rest * 10 + kMega / 2) / kMega;
    return QStringLiteral("%1.%2 MB").arg(tenths / 10).arg(tenths % 10);
}

QString formatDate(const SafeDateTime &time)
{
    return time.dateTime.toString(QStringLiteral("dd.MM.yyyy"));
}

QString formatDateTime(const SafeDateTime &time)
{
    return time.dateTime.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

} // namespace aktenhort
