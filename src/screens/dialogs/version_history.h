#pragma once

#include "models.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace aktenhort {

class ApiClient;

// One opening of a document's version history: the versions as the server
// lists them, loaded once.
class VersionHistoryState : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the version history flow")
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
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

    bool loading() const { return m_loading; }
    QString error() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    QString documentName() const { return m_document.originalFilename; }
    const SafeDocument &document() const { return m_document; }

    // Starts the load; only the first call does anything.
    void start();

signals:
    void stateChanged();

private:
    QCoro::Task<> load();

    std::shared_ptr<ApiClient> m_api;
    SafeDocument m_document;
    QList<SafeDocumentVersion> m_versions;
    bool m_started = false;
    bool m_loading = true;
    std::optional<QString> m_error;
};

} // namespace aktenhort
