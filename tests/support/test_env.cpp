/*
 * Returns the environment's folder when it is set and non-empty, otherwise one temporary folder
 * kept until the process exits.
 */
#include "test_env.h"

#include <QDir>
#include <QTemporaryDir>

namespace aktenhort::test {

QString testRoot()
{
    const QString root = qEnvironmentVariable("AKTENHORT_TEST_ROOT");
    if (!root.isEmpty())
        return root;
    static QTemporaryDir fallback;
    return fallback.path();
}

} // namespace aktenhort::test
