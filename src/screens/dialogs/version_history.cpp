#include "screens/dialogs/version_history.h"

#include "api_client.h"
#include "screens/documents/entry_format.h"
#include "screens/screen_state.h"

#include <QPointer>

namespace aktenhort {

VersionHistoryState::VersionHistoryState(std::shared_ptr<ApiClient> api, SafeDocument document,
                                         QObject *parent)
    : QAbstractListModel(parent), m_api(std::move(api)), m_document(std::move(document))
{}

VersionHistoryState::~VersionHistoryState() = default;

int VersionHistoryState::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_versions.size());
}

QHash<int, QByteArray> VersionHistoryState::roleNames() const
{
    return {{LabelRole, "label"},
            {FileNameRole, "fileName"},
            {DetailsRole, "details"},
            {NoteRole, "note"},
            {HasNoteRole, "hasNote"}};
}

QVariant VersionHistoryState::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_versions.size())
        return {};
    const SafeDocumentVersion &version = m_versions[index.row()];
    switch (role) {
    case LabelRole:
        return QStringLiteral("v%1").arg(version.versionNumber);
    case Qt::DisplayRole:
    case FileNameRole:
        return version.originalFilename;
    case DetailsRole:
        return QStringLiteral("%1 · %2 · %3")
            .arg(formatSize(version.fileSize), formatDateTime(version.uploadedAt),
                 version.username);
    case NoteRole:
        return version.note.value_or(QString());
    case HasNoteRole:
        return version.note && !version.note->isEmpty();
    default:
        return {};
    }
}

void VersionHistoryState::start()
{
    if (m_started)
        return;
    m_started = true;
    load();
}

QCoro::Task<> VersionHistoryState::load()
{
    QPointer<VersionHistoryState> guard(this);
    const std::shared_ptr<ApiClient> api = m_api;
    QList<SafeDocumentVersion> versions;
    std::optional<QString> failure;
    try {
        auto fetch = api->fetchVersions(m_document.id);
        versions = co_await fetch;
    } catch (...) {
        failure = shownFailure(std::current_exception());
    }
    if (!guard)
        co_return;
    beginResetModel();
    m_versions = std::move(versions);
    endResetModel();
    m_error = std::move(failure);
    m_loading = false;
    emit stateChanged();
}

} // namespace aktenhort
