#include "storage/view_preferences.h"

#include "storage/app_data.h"
#include "storage/preference_store.h"
#include "storage/worker.h"

namespace aktenhort {

using namespace storage;

namespace {

// Keeps these keys apart from the sign-in's and the listing cache's.
const QString kPrefix = QStringLiteral("view_");

// Runs on the calling thread, before the first suspension.
QString dataDir(const LocalStoreOptions &options)
{
    return options.dataDir.isEmpty() ? appDataDir() : options.dataDir;
}

// Free coroutines: a caller may drop the ViewPreferences right away.
QCoro::Task<std::optional<QString>> readTask(LocalStoreOptions options, QString key)
{
    const QString dir = dataDir(options);
    auto read = onWorker(
        [dir, key](WorkerContext &context) { return context.preferences(dir).readString(key); });
    co_return co_await read;
}

QCoro::Task<void> writeTask(LocalStoreOptions options, QString key, QString value)
{
    const QString dir = dataDir(options);
    auto write = onWorker([dir, key, value](WorkerContext &context) {
        context.preferences(dir).writeString(key, value);
    });
    co_await write;
}

} // namespace

QCoro::Task<std::optional<QString>> ViewPreferences::read(QString key) const
{
    return readTask(m_options, kPrefix + key);
}

QCoro::Task<void> ViewPreferences::write(QString key, QString value) const
{
    return writeTask(m_options, kPrefix + key, std::move(value));
}

QString ViewPreferences::perServer(const QString &name, const QString &baseUrl)
{
    return name + u'@' + baseUrl;
}

} // namespace aktenhort
