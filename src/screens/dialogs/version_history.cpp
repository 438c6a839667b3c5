/*
 * Serves one document's versions to a Qt view as a flat list. load() fetches the versions by
 * document id and fill() puts them into m_versions, from which rowCount() and data() then read.
 * data() builds the display texts on request, passing names, user and note through shownText().
 */
#include "screens/dialogs/version_history.h"

#include "util/hidden_characters.h"
#include "api/api_client.h"
#include "screens/documents/entry_format.h"
#include "screens/screen_state.h"

namespace aktenhort {

VersionHistoryState::VersionHistoryState(std::shared_ptr<ApiClient> api, SafeDocument document,
                                         QObject *parent)
    : LoadedList(parent), m_api(std::move(api)), m_document(std::move(document))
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
    // Before the versions arrive the list is empty, so every row falls out here.
    if (!index.isValid() || index.row() >= m_versions.size())
        return {};
    const SafeDocumentVersion &version = m_versions[index.row()];
    switch (role) {
    case LabelRole:
        return QStringLiteral("v%1").arg(version.versionNumber);
    case Qt::DisplayRole:
    case FileNameRole:
        return shownText(version.originalFilename);
    case DetailsRole:
        return QStringLiteral("%1 · %2 · %3")
            .arg(formatSize(version.fileSize), formatDateTime(version.uploadedAt),
                 shownText(version.username));
    case NoteRole:
        return shownText(version.note.value_or(QString()));
    case HasNoteRole:
        // An empty note counts as no note, which matches the empty text NoteRole gives for both.
        return version.note && !version.note->isEmpty();
    default:
        return {};
    }
}

QCoro::Task<> VersionHistoryState::load()
{
    // The copy sits in the coroutine's frame and keeps the client alive until the fetch has ended.
    const std::shared_ptr<ApiClient> api = m_api;
    auto filling = fill(m_versions, api->fetchVersions(m_document.id));
    co_await filling;
}

} // namespace aktenhort
