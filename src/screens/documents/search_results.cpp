/*
 * Serves the hits of a search as a flat list model. begin empties the list and marks the search as
 * running, and setResults later fills it and clears that mark; both reset the model and then emit
 * changed for the properties.
 */
#include "screens/documents/search_results.h"

#include "screens/documents/entry_format.h"
#include "util/hidden_characters.h"

#include <QStringList>

namespace aktenhort {

namespace {

// An empty path gives just "Dokumente". A folder "Verträge" holding an unnamed one gives
// "Dokumente / Verträge / …".
QString placeOf(const QList<SafeFolder> &path)
{
    QStringList names{QStringLiteral("Dokumente")};
    for (const SafeFolder &folder : path)
        names << (folder.name.isEmpty() ? QStringLiteral("…") : shownText(folder.name));
    return names.join(QStringLiteral(" / "));
}

} // namespace

int SearchResults::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_results.size());
}

QVariant SearchResults::data(const QModelIndex &index, int role) const
{
    const Result *result = index.isValid() ? at(index.row()) : nullptr;
    if (!result)
        return {};
    const QString name = shownText(result->found.document.originalFilename);
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return name;
    case PlaceRole:
        // placeKnown is needed because an empty path is ambiguous: it may be the top level or not
        // looked up yet.
        return result->placeKnown ? placeOf(result->path) : QString();
    case AccessibleNameRole:
        return result->placeKnown ? QStringLiteral("%1, in %2").arg(name, placeOf(result->path))
                                  : name;
    default:
        return {};
    }
}

QHash<int, QByteArray> SearchResults::roleNames() const
{
    return {{NameRole, "name"}, {PlaceRole, "place"}, {AccessibleNameRole, "accessibleName"}};
}

// Null for a row out of range. The pointer leads into m_results, so it must not be kept across
// begin or setResults.
const SearchResults::Result *SearchResults::at(int row) const
{
    return row >= 0 && row < m_results.size() ? &m_results[row] : nullptr;
}

void SearchResults::begin(const QString &query)
{
    beginResetModel();
    m_results.clear();
    m_query = query;
    m_searching = true;
    endResetModel();
    emit changed();
}

void SearchResults::setResults(QList<Result> results)
{
    beginResetModel();
    m_results = std::move(results);
    m_searching = false;
    endResetModel();
    emit changed();
}

} // namespace aktenhort
