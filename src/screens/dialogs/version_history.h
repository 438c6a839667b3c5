#pragma once

#include "api/records.h"
#include "screens/dialogs/loaded_list.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace aktenhort {

class ApiClient;

// One opening of a document's version history: the versions as the server
// lists them, loaded once.
class VersionHistoryState : public LoadedList {
    Q_OBJECT
    Q_PROPERTY(QString documentName READ documentName CONSTANT)

public:
    enum Role {
        LabelRole = Qt::UserRole + 1, // "v{n}"
        FileNameRole,
        DetailsRole, // "{size} · {date} · {username}"
        NoteRole,    // empty without a note
        HasNoteRole,
    };

    VersionHistoryState(std::shared_ptr<ApiClient> api, SafeDocument document,
                        QObject *parent = nullptr);
    ~VersionHistoryState() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString documentName() const { return m_document.originalFilename; }
    const SafeDocument &document() const { return m_document; }

private:
    QCoro::Task<> load() override;

    std::shared_ptr<ApiClient> m_api;
    SafeDocument m_document;
    QList<SafeDocumentVersion> m_versions;
};

} // namespace aktenhort
