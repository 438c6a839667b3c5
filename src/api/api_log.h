#pragma once

// Failures this layer handles without showing them; off by default
// (QT_LOGGING_RULES="aktenhort.api.info=true"). Never a token, password,
// query or body.

#include <QLoggingCategory>

namespace aktenhort {
Q_DECLARE_LOGGING_CATEGORY(lcApi)
}
