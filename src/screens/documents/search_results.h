#pragma once

#include "storage/local_store.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

namespace aktenhort {

// What "Überall suchen" found in the cached listings: each document with the
// folder it is in, named by its path ("Dokumente / Verträge / 2024").
class SearchResults : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        PlaceRole, // the folder's path; empty until it is known
        AccessibleNameRole,
    };
    Q_ENUM(Role)

    struct Result {
        FoundDocument found;
        QList<SafeFolder> path; // top level down to the document's folder
        bool placeKnown = false; // the path has been looked up
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_results.size()); }
    QString query() const { return m_query; }
    bool searching() const { return m_searching; }
    const Result *at(int row) const;

    void begin(const QString &query);
    void setResults(QList<Result> results);

signals:
    void changed();

private:
    QList<Result> m_results;
    QString m_query;
    bool m_searching = false;
};

} // namespace aktenhort
