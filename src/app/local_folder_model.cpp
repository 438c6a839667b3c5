/*
 * Lists a folder as rows for a file dialog and reads the disk off the calling thread. open(),
 * openParent(), go() and a change of filters lead to reload(), which empties the model, raises
 * m_generation and starts readFolder(). That passes copies of the settings to read(), and apply()
 * fills the model unless a newer reload has begun meanwhile. Marks live in the entries, so a
 * reload drops them; apply() then marks the file named through go() and reports the row for the
 * cursor with loaded().
 */
#include "app/local_folder_model.h"

#include "screens/documents/entry_format.h"
#include "util/off_thread.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace aktenhort::app {

namespace {

// The converted wildcard is anchored at both ends: "*.pdf" matches "Brief.PDF", as case is
// ignored, but not "Brief.pdf.txt".
QList<QRegularExpression> expressionsOf(const QStringList &patterns)
{
    QList<QRegularExpression> expressions;
    for (const QString &pattern : patterns) {
        expressions << QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                          QRegularExpression::CaseInsensitiveOption);
    }
    return expressions;
}

// No patterns means no restriction; otherwise one match is enough.
bool passes(const QList<QRegularExpression> &expressions, const QString &name)
{
    return expressions.isEmpty() ||
           std::any_of(expressions.begin(), expressions.end(),
                       [&](const QRegularExpression &e) { return e.match(name).hasMatch(); });
}

} // namespace

LocalFolderModel::LocalFolderModel(QObject *parent) : QAbstractListModel(parent) {}

int LocalFolderModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant LocalFolderModel::data(const QModelIndex &index, int role) const
{
    // Guards the unchecked access to m_entries below against stale or foreign indexes.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry &entry = m_entries[index.row()];
    switch (role) {
    case NameRole:
        return entry.name;
    case IsFolderRole:
        return entry.folder;
    case SizeTextRole:
        return entry.folder ? QString() : formatSize(entry.size);
    case AccessibleNameRole:
        return entry.name + QStringLiteral(", ") +
               (entry.folder ? QStringLiteral("Ordner") : formatSize(entry.size));
    case ChosenRole:
        return entry.chosen;
    default:
        return {};
    }
}

QHash<int, QByteArray> LocalFolderModel::roleNames() const
{
    return {{NameRole, "name"},
            {IsFolderRole, "isFolder"},
            {SizeTextRole, "sizeText"},
            {AccessibleNameRole, "accessibleName"},
            {ChosenRole, "chosen"}};
}

bool LocalFolderModel::atRoot() const
{
    return QDir(m_folder).isRoot();
}

void LocalFolderModel::setNameFilters(const QStringList &filters)
{
    if (filters == m_nameFilters)
        return;
    m_nameFilters = filters;
    emit nameFiltersChanged();
    // Before the first open() there is no folder to read; the filters are then just kept for it.
    if (!m_folder.isEmpty())
        reload({});
}

void LocalFolderModel::setMultiple(bool multiple)
{
    if (multiple == m_multiple)
        return;
    m_multiple = multiple;
    emit multipleChanged();
}

// The order of the checks matters: an unreadable folder has no entries either and must not be
// called empty. Hidden files do not set m_filteredOut, so a folder holding nothing else counts as
// empty.
QString LocalFolderModel::message() const
{
    if (m_loading || !m_entries.isEmpty())
        return {};
    if (!m_readable)
        return QStringLiteral("Ordner kann nicht gelesen werden.");
    if (m_filteredOut)
        return QStringLiteral("Keine passenden Dateien in diesem Ordner.");
    return QStringLiteral("Dieser Ordner ist leer.");
}

int LocalFolderModel::chosenCount() const
{
    return int(
        std::count_if(m_entries.begin(), m_entries.end(), [](const Entry &e) { return e.chosen; }));
}

void LocalFolderModel::open(const QString &folder)
{
    // Cleaning makes "/srv/akten/" and "/srv/akten" the same folder, so folderChanged() is not
    // emitted for a mere difference in spelling. The folder is read again in either case.
    const QString path = QDir::cleanPath(folder);
    m_pendingFile.clear();
    if (path != m_folder) {
        m_folder = path;
        emit folderChanged();
    }
    reload({});
}

void LocalFolderModel::openParent()
{
    if (atRoot())
        return;
    // The name of the folder being left goes to reload(), so going up from "/srv/akten" puts the
    // cursor on "akten". If that folder is hidden it has no row, and loaded() reports -1.
    const QString left = QFileInfo(m_folder).fileName();
    m_pendingFile.clear();
    m_folder = QFileInfo(m_folder).path();
    emit folderChanged();
    reload(left);
}

// Returns an empty string when the input was accepted, otherwise a sentence for the user; the
// folder on show then stays as it was.
QString LocalFolderModel::go(const QString &typed)
{
    QString path = typed.trimmed();
    // A file URL that names no local file turns into an empty path and is caught below. For
    // "~/akten", mid(1) leaves "/akten" to follow the home folder; "~name" is not expanded.
    if (path.startsWith(u"file:"))
        path = QUrl(path).toLocalFile();
    else if (path == u"~" || path.startsWith(u"~/"))
        path = QDir::homePath() + path.mid(1);
    if (path.isEmpty())
        return QStringLiteral("Bitte einen Ordner oder eine Datei angeben.");
    // A relative path is taken from the folder on show, an absolute one as it stands.
    const QFileInfo info(QDir(m_folder).absoluteFilePath(path));
    if (info.isDir()) {
        open(info.absoluteFilePath());
        return {};
    }
    if (!info.isFile())
        return QStringLiteral("Diesen Ordner oder diese Datei gibt es nicht.");
    // Checked before leaving the folder, because a file that the filters hide would have no row to
    // choose.
    if (!passes(expressionsOf(patternsOf(m_nameFilters)), info.fileName()))
        return QStringLiteral("Diese Art von Datei kann hier nicht gewählt werden.");
    // Set before reload(), since readFolder() copies it as the name to keep: that way a hidden
    // file typed by name still gets a row.
    m_pendingFile = info.fileName();
    m_folder = QDir::cleanPath(info.absolutePath());
    emit folderChanged();
    reload(m_pendingFile);
    return {};
}

void LocalFolderModel::setChosen(int row, bool chosen)
{
    if (row < 0 || row >= m_entries.size())
        return;
    const bool file = !m_entries[row].folder;
    // Folders are never marked. With rows 0 and 1 marked, choosing row 2 gives 0, 1 and 2 when
    // several are allowed, and row 2 alone otherwise.
    mark([&](int i, bool was) { return i == row ? chosen && file : was && m_multiple; });
}

// Rows are announced just where their mark changes, but chosenChanged() comes once per call, even
// if nothing changed.
void LocalFolderModel::mark(const std::function<bool(int, bool)> &wanted)
{
    for (int i = 0; i < m_entries.size(); ++i) {
        bool &chosen = m_entries[i].chosen;
        const bool now = wanted(i, chosen);
        if (chosen != now) {
            chosen = now;
            emit dataChanged(index(i), index(i), {ChosenRole});
        }
    }
    emit chosenChanged();
}

QList<QUrl> LocalFolderModel::chosenUrls() const
{
    QList<QUrl> urls;
    const QDir dir(m_folder);
    for (const Entry &entry : m_entries) {
        if (entry.chosen)
            urls << QUrl::fromLocalFile(dir.filePath(entry.name));
    }
    return urls;
}

// Looks at the listed rows and not at the disk, so a file hidden by the filters gives an empty
// string, as does any name while the folder is loading.
QString LocalFolderModel::kindOf(const QString &name) const
{
    for (const Entry &entry : m_entries) {
        if (entry.name == name)
            return entry.folder ? QStringLiteral("folder") : QStringLiteral("file");
    }
    return {};
}

QUrl LocalFolderModel::urlOf(const QString &name) const
{
    return QUrl::fromLocalFile(QDir(m_folder).filePath(name));
}

// Takes the patterns from the last parentheses if they end the filter, else from the whole text:
// "Bilder (*.png *.jpg)" and "*.png *.jpg" both give "*.png" and "*.jpg".
QStringList LocalFolderModel::patternsOf(const QStringList &nameFilters)
{
    static const QRegularExpression inParentheses(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    QStringList patterns;
    for (const QString &filter : nameFilters) {
        const QRegularExpressionMatch match = inParentheses.match(filter);
        const QString words = match.hasMatch() ? match.captured(1) : filter;
        patterns << words.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return patterns;
}

// Runs off the model's thread, so it works on its arguments alone and must not touch members.
LocalFolderModel::Reading LocalFolderModel::read(const QString &folder, const QStringList &patterns,
                                           const QString &keep)
{
    Reading reading;
    const QFileInfo info(folder);
    // On Unix a folder also needs the execute permission, or its entries could be named but not
    // examined.
    reading.readable = info.isDir() && info.isReadable() && info.isExecutable();
    if (!reading.readable)
        return reading;
    const QList<QRegularExpression> expressions = expressionsOf(patterns);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        // Hidden entries are dropped here rather than by the iterator, so that the one in keep can
        // pass. exists() follows links, which removes those whose target is gone.
        if ((entry.isHidden() && entry.fileName() != keep) || !entry.exists())
            continue;
        // Folders bypass the filters; otherwise "*.pdf" would leave no way into them.
        if (entry.isDir()) {
            reading.entries.append({entry.fileName(), true, 0, false});
        } else if (passes(expressions, entry.fileName())) {
            reading.entries.append({entry.fileName(), false, entry.size(), false});
        } else {
            reading.filteredOut = true;
        }
    }
    // The product speaks German; a bare environment (the C locale) sorts as
    // German does rather than by code points, which puts "Ü" after "Z".
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::German, QLocale::Germany);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(reading.entries.begin(), reading.entries.end(), [&](const Entry &a, const Entry &b) {
        if (a.folder != b.folder)
            return a.folder;
        const int order = collator.compare(a.name, b.name);
        // The collator may call "a.txt" and "A.txt" equal; comparing the plain strings then keeps
        // their order the same from one reading to the next.
        return order != 0 ? order < 0 : a.name < b.name;
    });
    return reading;
}

void LocalFolderModel::reload(const QString &current)
{
    // Outdates any reading still under way. The rows are cleared at once, so the old folder's
    // files never stand under the new folder's name.
    const quint64 generation = ++m_generation;
    beginResetModel();
    m_entries.clear();
    m_loading = true;
    endResetModel();
    emit stateChanged();
    emit chosenChanged();
    readFolder(generation, current);
}

// The name is taken by value, because a reference could dangle by the time the coroutine resumes.
QCoro::Task<> LocalFolderModel::readFolder(quint64 generation, QString current)
{
    QPointer<LocalFolderModel> guard(this);
    auto reading = offThread([folder = m_folder, patterns = patternsOf(m_nameFilters),
                              keep = m_pendingFile] { return read(folder, patterns, keep); });
    Reading result = co_await reading;
    // The model may have been destroyed during the wait, so the guard is tested before any member
    // is used.
    if (guard)
        apply(generation, std::move(result), current);
}

void LocalFolderModel::apply(quint64 generation, Reading reading, const QString &current)
{
    // If folder A is opened as generation 1 and B as 2, a late answer for A finds 1 against 2 and
    // is dropped.
    if (generation != m_generation)
        return;
    beginResetModel();
    m_entries = std::move(reading.entries);
    m_readable = reading.readable;
    m_filteredOut = reading.filteredOut;
    m_loading = false;
    endResetModel();
    emit stateChanged();
    // The view may have moved its cursor onto a row while it was reset.
    mark([](int, bool) { return false; });
    const int row = rowOf(current);
    // A reload for changed filters passes no name, so the pending file is then not marked. If the
    // file has vanished, row is -1 and setChosen() ignores it.
    if (!m_pendingFile.isEmpty() && current == m_pendingFile)
        setChosen(row, true);
    // Cleared after one use, or later readings would go on listing that hidden file.
    m_pendingFile.clear();
    emit loaded(row);
}

int LocalFolderModel::rowOf(const QString &name) const
{
    if (name.isEmpty())
        return -1;
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].name == name)
            return i;
    }
    return -1;
}

} // namespace aktenhort::app
