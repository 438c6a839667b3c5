/*
 * Serves the entries of one folder to a view as flat rows. setListing turns the records into
 * m_entries; filtered picks and sorts indices into that list, and m_rows holds the result, so a
 * row reaches its record through m_rows and then m_entries. Filter and sort changes rebuild only
 * m_rows. Marks such as downloaded, busy and kept sit in tables keyed by id, and data joins them
 * in when a role is asked for. Changes to rows or marks have to be announced through the matching
 * model signal, or views go on showing the old state.
 */
#include "screens/documents/listing_model.h"

#include "util/hidden_characters.h"
#include "screens/documents/entry_format.h"

#include <algorithm>

namespace aktenhort {

ListingModel::ListingModel(QObject *parent)
    : QAbstractListModel(parent), m_collator(QLocale(QLocale::German, QLocale::Germany))
{
    // "Datei 2" before "Datei 10"; "äpfel" between "Apfel" and "Birne".
    m_collator.setNumericMode(true);
    // Names that differ only in case compare as equal, so the stable sort leaves them in the
    // server's order.
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

int ListingModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows of a flat list have no children; Qt expects 0 for them.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> ListingModel::roleNames() const
{
    // Delegates read the roles by these strings, so renaming one here breaks the bindings that use
    // it.
    return {
        {KindRole, "kind"},
        {EntryIdRole, "entryId"},
        {NameRole, "name"},
        {DetailsRole, "details"},
        {DescriptionRole, "description"},
        {HasDescriptionRole, "hasDescription"},
        {HasPasswordRole, "hasPassword"},
        {AdminOnlyRole, "adminOnly"},
        {DownloadedRole, "downloaded"},
        {BusyRole, "busy"},
        {ProgressRole, "progress"},
        {TapEnabledRole, "tapEnabled"},
        {LongPressEnabledRole, "longPressEnabled"},
        {HistoryAvailableRole, "historyAvailable"},
        {DeleteAvailableRole, "deleteAvailable"},
        {AccessibleNameRole, "accessibleName"},
        {KeptOfflineRole, "keptOffline"},
    };
}

const ListingModel::Entry *ListingModel::entryAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return nullptr;
    // The pointer leads into m_entries and holds only until that list is next replaced or changed.
    return &m_entries[m_rows[row]];
}

std::optional<SafeFolder> ListingModel::folderAt(int row) const
{
    const Entry *entry = entryAt(row);
    if (!entry || !std::holds_alternative<SafeFolder>(entry->record))
        return std::nullopt;
    return std::get<SafeFolder>(entry->record);
}

std::optional<SafeDocument> ListingModel::documentAt(int row) const
{
    const Entry *entry = entryAt(row);
    if (!entry || !std::holds_alternative<SafeDocument>(entry->record))
        return std::nullopt;
    return std::get<SafeDocument>(entry->record);
}

QVariant ListingModel::data(const QModelIndex &index, int role) const
{
    // An invalid index or a row out of range ends in an empty QVariant.
    const Entry *entry = index.isValid() ? entryAt(index.row()) : nullptr;
    if (!entry)
        return {};
    const auto *document = std::get_if<SafeDocument>(&entry->record);
    if (!document) {
        const auto &folder = std::get<SafeFolder>(entry->record);
        switch (role) {
        case Qt::DisplayRole:
        case NameRole:
            return entry->name;
        case KindRole:
            return QStringLiteral("folder");
        case EntryIdRole:
            return folder.id;
        case TapEnabledRole:
            return true;
        case LongPressEnabledRole:
            // Offline, a folder can still be opened by a tap, but its long press is switched off.
            return !m_offline;
        case AccessibleNameRole:
            return accessibleName(*entry);
        case KeptOfflineRole:
            return m_keptFolders.contains(folder.id);
        case ProgressRole:
            // Folders answer the document roles with neutral values of the same type, so a
            // delegate's bindings get a number, text or bool for either kind of card.
            return -1.0;
        case DetailsRole:
        case DescriptionRole:
            return QString();
        case HasDescriptionRole:
        case HasPasswordRole:
        case AdminOnlyRole:
        case DownloadedRole:
        case BusyRole:
        case HistoryAvailableRole:
        case DeleteAvailableRole:
            return false;
        default:
            return {};
        }
    }

    // One lookup serves both facts: an id present in m_busy means busy, and its value is the
    // progress.
    const auto busy = m_busy.constFind(document->id);
    const bool isBusy = busy != m_busy.cend();
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return entry->name;
    case KindRole:
        return QStringLiteral("document");
    case EntryIdRole:
        return document->id;
    case DetailsRole:
        return entry->details;
    case DescriptionRole:
        return shownText(document->description.value_or(QString()));
    case HasDescriptionRole:
        // Tests the raw text, while DescriptionRole passes the text through shownText first.
        return document->description && !document->description->isEmpty();
    case HasPasswordRole:
        return document->hasPassword;
    case AdminOnlyRole:
        return document->visibility == u"admin";
    case DownloadedRole:
        // An id without an entry yields false, so a document counts as not downloaded until
        // setDownloaded says otherwise.
        return m_downloaded.value(document->id);
    case BusyRole:
        return isBusy;
    case ProgressRole:
        return isBusy ? *busy : -1.0;
    case TapEnabledRole:
    // A busy document accepts neither a tap nor a delete; being offline blocks neither of them.
    case DeleteAvailableRole:
        return !isBusy;
    case LongPressEnabledRole:
    case HistoryAvailableRole:
        return !isBusy && !m_offline;
    case AccessibleNameRole:
        return accessibleName(*entry);
    case KeptOfflineRole:
        return false;
    default:
        return {};
    }
}

QString ListingModel::accessibleName(const Entry &entry) const
{
    const auto *document = std::get_if<SafeDocument>(&entry.record);
    if (!document) {
        const bool kept = m_keptFolders.contains(std::get<SafeFolder>(entry.record).id);
        return entry.name + QStringLiteral(", Ordner") +
               (kept ? QStringLiteral(", offline verfügbar") : QString());
    }
    // Marks come before size and date, giving for example "a.pdf, passwortgeschützt, offline
    // verfügbar, 12 KB · …".
    QStringList parts{entry.name};
    if (document->hasPassword)
        parts << QStringLiteral("passwortgeschützt");
    if (document->visibility == u"admin")
        parts << QStringLiteral("nur für Admins");
    if (m_downloaded.value(document->id))
        parts << QStringLiteral("offline verfügbar");
    if (m_busy.contains(document->id))
        parts << QStringLiteral("wird geladen");
    parts << entry.details;
    return parts.join(QStringLiteral(", "));
}

namespace {

// What tells two entries of listings of one folder apart.
QPair<bool, qint64> keyOf(const std::variant<SafeFolder, SafeDocument> &record)
{
    // The flag keeps the two kinds apart when their ids coincide: folder 7 gives {true, 7},
    // document 7 gives {false, 7}.
    if (const auto *folder = std::get_if<SafeFolder>(&record))
        return {true, folder->id};
    return {false, std::get<SafeDocument>(record).id};
}

} // namespace

QList<ListingModel::Entry> ListingModel::entriesOf(const FolderListing &listing)
{
    // Folders are appended before documents. Server order relies on this, since sort then leaves
    // the indices ascending.
    QList<Entry> entries;
    entries.reserve(listing.size());
    for (const SafeFolder &folder : listing.folders)
        entries.append(Entry{folder, shownText(folder.name), {}});
    for (const SafeDocument &document : listing.docs) {
        entries.append(Entry{document, shownText(document.originalFilename),
                             formatSize(document.fileSize) + QStringLiteral(" · ") +
                                 formatDate(document.createdAt)});
    }
    return entries;
}

void ListingModel::setListing(const FolderListing &listing, bool keepPlace)
{
    QList<Entry> entries = entriesOf(listing);
    // update takes its list by value, so when it refuses, `entries` is still whole for the reset
    // below.
    if (!keepPlace || !update(entries)) {
        beginResetModel();
        m_entries = std::move(entries);
        refilter();
        endResetModel();
    }
    emit countsChanged();
}

bool ListingModel::update(QList<Entry> entries)
{
    // Works in three steps: remove rows that are gone, point the remaining rows at the new
    // entries, insert the new ones. Shown rows A, B, C becoming A, D, C lose row 1 and then gain a
    // new row 1. The checks come before the first change, so a false return leaves the model
    // untouched.
    const QList<int> rows = filtered(entries);
    QList<QPair<bool, qint64>> oldKeys;
    for (const int index : std::as_const(m_rows))
        oldKeys << keyOf(m_entries[index].record);
    QHash<QPair<bool, qint64>, int> newRowOf;
    for (int row = 0; row < rows.size(); ++row)
        newRowOf.insert(keyOf(entries[rows[row]].record), row);

    // Each entry once, and the rows that stay in their order; else a new list.
    if (newRowOf.size() != rows.size() ||
        QSet(oldKeys.cbegin(), oldKeys.cend()).size() != oldKeys.size())
        return false;
    // The new row numbers of the staying entries have to rise. Old A, B against new B, A gives 1
    // and then 0, which removing and inserting alone can't express.
    int last = -1;
    for (const auto &key : std::as_const(oldKeys)) {
        const auto it = newRowOf.constFind(key);
        if (it == newRowOf.cend())
            continue;
        if (*it < last)
            return false;
        last = *it;
    }

    // Rows that go, from the bottom, in runs.
    for (int row = int(oldKeys.size()) - 1; row >= 0;) {
        if (newRowOf.contains(oldKeys[row])) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !newRowOf.contains(oldKeys[first - 1]))
            --first;
        beginRemoveRows({}, first, row);
        m_rows.remove(first, row - first + 1);
        oldKeys.remove(first, row - first + 1);
        endRemoveRows();
        row = first - 1;
    }

    // The rows that stay now point into the new entries (same rows, same
    // order); their contents are announced below.
    QHash<QPair<bool, qint64>, int> entryOf;
    for (const int index : rows)
        entryOf.insert(keyOf(entries[index].record), index);
    for (int row = 0; row < m_rows.size(); ++row)
        m_rows[row] = entryOf.value(oldKeys[row]);
    // m_rows and m_entries have to change together, with no signal between them; a view asking for
    // data in between would reach the wrong entry.
    m_entries = std::move(entries);

    // Rows that come, in runs: up to the next row that stays.
    for (int row = 0; row < rows.size();) {
        // After the last staying row, -1 matches no index, so the run reaches to the end of the
        // list.
        const int staying = row < m_rows.size() ? m_rows[row] : -1;
        if (rows[row] == staying) {
            ++row;
            continue;
        }
        int end = row;
        while (end < rows.size() && rows[end] != staying)
            ++end;
        beginInsertRows({}, row, end - 1);
        // Inserting pushes the staying row down to `end`, where the next pass finds it matching.
        for (int i = row; i < end; ++i)
            m_rows.insert(i, rows[i]);
        endInsertRows();
        row = end;
    }
    // Staying entries may have a new name, size or description, so all roles of all rows are
    // announced.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
    return true;
}

void ListingModel::setOffline(bool offline)
{
    if (m_offline == offline)
        return;
    m_offline = offline;
    // Exactly these two roles read m_offline; another role that comes to depend on it has to be
    // added to this list.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1),
                         {LongPressEnabledRole, HistoryAvailableRole});
}

void ListingModel::setDownloaded(const QHash<qint64, bool> &flags)
{
    QList<qint64> changed;
    for (auto it = flags.cbegin(); it != flags.cend(); ++it) {
        // value() gives false for an unknown id, so contains() is needed to notice a first flag of
        // false. Flags of ids not passed in stay as they are.
        if (m_downloaded.value(it.key()) != it.value() || !m_downloaded.contains(it.key()))
            changed.append(it.key());
        m_downloaded.insert(it.key(), it.value());
    }
    if (!changed.isEmpty())
        documentsChanged(changed);
}

void ListingModel::setKeptFolders(const QSet<qint64> &folderIds)
{
    if (m_keptFolders == folderIds)
        return;
    m_keptFolders = folderIds;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1),
                         {KeptOfflineRole, AccessibleNameRole});
}

void ListingModel::setBusy(qint64 documentId, bool busy)
{
    // A repeated call returns here, so marking a busy document busy again doesn't throw its
    // progress back to -1.
    if (busy == m_busy.contains(documentId))
        return;
    if (busy)
        m_busy.insert(documentId, -1.0);
    else
        m_busy.remove(documentId);
    documentsChanged({documentId});
}

void ListingModel::setProgress(qint64 documentId, double progress)
{
    // Progress that arrives for a document no longer busy is dropped and doesn't mark it busy
    // again.
    const auto it = m_busy.find(documentId);
    if (it == m_busy.end() || *it == progress)
        return;
    *it = progress;
    documentsChanged({documentId});
}

void ListingModel::setFilter(const QString &text)
{
    if (m_filter == text)
        return;
    m_filter = text;
    // The filter may drop and bring back rows anywhere, so the model is reset instead of working
    // out single row changes.
    beginResetModel();
    refilter();
    endResetModel();
    emit countsChanged();
}

QList<int> ListingModel::filtered(const QList<Entry> &entries) const
{
    QList<int> rows;
    rows.reserve(entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        // Matches the name as shown, after shownText, not the raw name from the record.
        if (m_filter.isEmpty() || entries[i].name.contains(m_filter, Qt::CaseInsensitive))
            rows.append(i);
    }
    sort(rows, entries);
    return rows;
}

void ListingModel::sort(QList<int> &rows, const QList<Entry> &entries) const
{
    // The rows arrive in ascending index order, which already is the server's order; m_descending
    // has no effect here.
    if (m_sortKey == SortKey::Server)
        return;
    const auto compareNames = [&](int a, int b) {
        return m_collator.compare(entries[a].name, entries[b].name);
    };
    const auto compareDocuments = [&](const SafeDocument &a, const SafeDocument &b) {
        switch (m_sortKey) {
        case SortKey::Date:
            // Times equal in dateTime are told apart by microsecond. Callers use only the sign of
            // the result.
            if (a.createdAt.dateTime != b.createdAt.dateTime)
                return a.createdAt.dateTime < b.createdAt.dateTime ? -1 : 1;
            return a.createdAt.microsecond - b.createdAt.microsecond;
        case SortKey::Size:
            return a.fileSize == b.fileSize ? 0 : a.fileSize < b.fileSize ? -1 : 1;
        default:
            return 0;
        }
    };
    // Stable, and descending by turning the comparison round: equal keys
    // keep the server's order either way.
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        const auto *docA = std::get_if<SafeDocument>(&entries[a].record);
        const auto *docB = std::get_if<SafeDocument>(&entries[b].record);
        // Decides between a folder and a document before any key or direction is looked at, so
        // folders stay on top even when descending. Past this line both entries are of the same
        // kind.
        if (bool(docA) != bool(docB))
            return !docA;
        // Folders have no date or size: sorted by those, they go by name, A to Z.
        const bool byName = !docA || m_sortKey == SortKey::Name;
        const int order = byName ? compareNames(a, b) : compareDocuments(*docA, *docB);
        const bool turned = m_descending && (docA || m_sortKey == SortKey::Name);
        // Both forms are strict, so equal entries yield false either way round, as
        // std::stable_sort requires.
        return turned ? order > 0 : order < 0;
    });
}

void ListingModel::setSortOrder(SortKey key, bool descending)
{
    if (m_sortKey == key && m_descending == descending)
        return;
    m_sortKey = key;
    m_descending = descending;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Entry indices don't change during a sort, so they link old rows to new ones. With rows [0,
    // 1, 2] becoming [2, 0, 1], an index on old row 0 means entry 0 and moves to row 1.
    const QList<int> before = m_rows;
    refilter();
    QHash<int, int> rowOf;
    for (int row = 0; row < m_rows.size(); ++row)
        rowOf.insert(m_rows[row], row);
    // Read only after layoutAboutToBeChanged, because views may create persistent indexes in
    // answer to that signal.
    const QModelIndexList moved = persistentIndexList();
    QModelIndexList to;
    for (const QModelIndex &old : moved)
        to.append(index(rowOf.value(before.value(old.row(), -1), -1)));
    changePersistentIndexList(moved, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ListingModel::refilter()
{
    m_rows = filtered(m_entries);
}

void ListingModel::documentsChanged(const QList<qint64> &ids)
{
    // Announces all roles of a matching row, since a busy change alone touches tap, delete,
    // history, long press, progress and the accessible name. Filtered-out documents have no row
    // and need no signal.
    for (int row = 0; row < m_rows.size(); ++row) {
        const auto *document = std::get_if<SafeDocument>(&m_entries[m_rows[row]].record);
        if (document && ids.contains(document->id))
            emit dataChanged(index(row), index(row));
    }
}

} // namespace aktenhort
