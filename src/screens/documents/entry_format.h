#pragma once

#include "api/records.h"

#include <QString>

namespace aktenhort {

// A byte count as the cards and the version list show it: "{n} B" below
// 1024, whole KB below 1048576, MB with one decimal above; halves round up,
// the decimal sign is a point. Negative counts are shown in bytes.
QString formatSize(qint64 bytes);

// The calendar date as the record holds it (a UTC time shows its UTC date),
// "dd.MM.yyyy".
QString formatDate(const SafeDateTime &time);
// The same with the time of day, "dd.MM.yyyy HH:mm".
QString formatDateTime(const SafeDateTime &time);

} // namespace aktenhort
