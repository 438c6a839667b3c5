#pragma once

#include "api/records.h"

#include <QAbstractListModel>
#include <QCollator>
#include <QHash>
#include <QSet>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace aktenhort {

// How the cards are ordered: as the server sent them, or by one key.
enum class SortKey { Server, Name, Date, Size };

// The cards of one folder level: its sub-folders, then its documents, with
// every mark a card shows as a role, so delegates only draw. A filter text
// narrows the rows to names that contain it, ignoring case. Sorted, the
// folders stay first, ordered by name; entries with equal keys keep the
// server's order.
class ListingModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int totalCount READ totalCount NOTIFY countsChanged)
    Q_PROPERTY(int shownCount READ shownCount NOTIFY countsChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "folder" or "document"
        EntryIdRole,
        NameRole,
        DetailsRole,        // "{size} · {date}"; empty for a folder
        DescriptionRole,    // empty when absent or empty
        HasDescriptionRole, // blanks count as a description
        HasPasswordRole,
        AdminOnlyRole, // visibility exactly "admin"
        DownloadedRole,
        BusyRole,     // a download of this document runs
        ProgressRole, // 0..1 while busy, -1 while the size is not known
        TapEnabledRole,
        LongPressEnabledRole,
        HistoryAvailableRole, // the "Versionsverlauf" button
        DeleteAvailableRole,  // the "Löschen" button
        AccessibleNameRole,
        KeptOfflineRole, // a folder the user keeps offline
    };
    Q_ENUM(Role)

    explicit ListingModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A new listing; marks of documents that are not in it stay known.
    // With keepPlace (a reload of the folder on screen) the rows of entries
    // that stay are kept and changed in place, so a view keeps its position
    // and its current row; otherwise the model is reset.
    void setListing(const FolderListing &listing, bool keepPlace = false);
    void setOffline(bool offline);
    void setDownloaded(const QHash<qint64, bool> &flags);
    void setBusy(qint64 documentId, bool busy);
    void setProgress(qint64 documentId, double progress);
    void setFilter(const QString &text);
    void setKeptFolders(const QSet<qint64> &folderIds);
    // Reorders the rows as one layout change, so views keep their items.
    void setSortOrder(SortKey key, bool descending);

    int totalCount() const { return int(m_entries.size()); }
    int shownCount() const { return int(m_rows.size()); }
    bool isDownloaded(qint64 documentId) const { return m_downloaded.value(documentId); }

    // The record behind a shown row, or none for a row out of range.
    std::optional<SafeFolder> folderAt(int row) const;
    std::optional<SafeDocument> documentAt(int row) const;

signals:
    void countsChanged();

private:
    struct Entry {
        std::variant<SafeFolder, SafeDocument> record;
        QString name;
        QString details; // pre-formatted: the list scrolls faster than it changes
    };

    const Entry *entryAt(int row) const;
    static QList<Entry> entriesOf(const FolderListing &listing);
    // The rows of entries that pass the filter, in the sort order.
    QList<int> filtered(const QList<Entry> &entries) const;
    void sort(QList<int> &rows, const QList<Entry> &entries) const;
    void refilter();
    // Moves to `entries` by removing and inserting rows; false (nothing
    // changed) when the entries that stay come in another order.
    bool update(QList<Entry> entries);
    // dataChanged for the shown rows of these documents (all when empty).
    void documentsChanged(const QList<qint64> &ids);
    QString accessibleName(const Entry &entry) const;

    QList<Entry> m_entries;
    QList<int> m_rows; // indices into m_entries that pass the filter
    QString m_filter;
    SortKey m_sortKey = SortKey::Server;
    bool m_descending = false;
    QCollator m_collator;
    bool m_offline = false;
    QHash<qint64, bool> m_downloaded;
    QSet<qint64> m_keptFolders;
    QHash<qint64, double> m_busy; // id -> progress
};

} // namespace aktenhort
