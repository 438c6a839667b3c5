// Folders, documents and versions of the store.
#include "store.h"

#include "refusal.h"
#include "text_util.h"

#include <algorithm>
#include <set>

namespace demo {

namespace {

// The join picks the version row that current_version points to; a document without that row would
// not show up at all. readDocument() reads these columns by position, so both must change
// together.
constexpr const char *kDocumentSelect =
    "SELECT d.id, d.folder_id, d.visibility, d.description, d.password_hash, d.uploaded_by,"
    " d.created_at, d.current_version, v.original_filename, v.file_size, v.mime_type,"
    " v.storage_name"
    " FROM documents d JOIN document_versions v"
    " ON v.document_id = d.id AND v.version_number = d.current_version";

// A member sees documents for everybody, those chosen for them and their own
// uploads; an administrator sees everything. ?2 = is admin, ?3 = user id.
constexpr const char *kVisibleToViewer =
    " (?2 = 1 OR d.uploaded_by = ?3 OR d.visibility = 'all'"
    " OR (d.visibility = 'selected' AND EXISTS (SELECT 1 FROM document_viewers w"
    " WHERE w.document_id = d.id AND w.user_id = ?3)))";

Document readDocument(const Statement &row)
{
    Document d;
    d.id = row.integer(0);
    d.folderId = row.optionalInteger(1);
    d.visibility = row.text(2);
    d.description = row.optionalText(3);
    d.passwordHash = row.optionalText(4);
    d.uploadedBy = row.integer(5);
    d.createdAt = row.integer(6);
    d.currentVersion = row.integer(7);
    d.filename = row.text(8);
    d.fileSize = row.integer(9);
    d.mimeType = row.text(10);
    d.storageName = row.text(11);
    return d;
}

// Steps through all remaining rows, so the statement must not have been stepped before. It has to
// select id, parent_id and name in this order.
std::vector<Folder> readFolders(Statement &row)
{
    std::vector<Folder> folders;
    while (row.step())
        folders.push_back(Folder{row.integer(0), row.optionalInteger(1), row.text(2)});
    return folders;
}

// IS also matches NULL, which = never does, so nullopt gives the top-level folders. The caller
// must hold the store's mutex already; this lets deleteFolder() and createFolder() use it inside
// their own transactions.
std::vector<Folder> childrenOf(Database &db, std::optional<std::int64_t> parentId)
{
    auto row = db.prepare("SELECT id, parent_id, name FROM folders WHERE parent_id IS ?1");
    row.bind(1, parentId);
    return readFolders(row);
}

} // namespace

// Being able to see a document is not enough: viewers chosen for it get no right to change it.
bool mayChange(const User &user, const Document &document)
{
    return user.isAdmin() || document.uploadedBy == user.id;
}

std::optional<Folder> Store::folder(std::int64_t id)
{
    std::lock_guard lock(m_mutex);
    auto row = m_db.prepare("SELECT id, parent_id, name FROM folders WHERE id = ?1");
    row.bind(1, id);
    auto folders = readFolders(row);
    if (folders.empty())
        return std::nullopt;
    return folders.front();
}

std::vector<Folder> Store::subfolders(std::optional<std::int64_t> parentId)
{
    std::lock_guard lock(m_mutex);
    auto folders = childrenOf(m_db, parentId);
    // Sorted here and not in SQL because the order comes from sortKey().
    std::sort(folders.begin(), folders.end(),
              [](const Folder &a, const Folder &b) { return sortKey(a.name) < sortKey(b.name); });
    return folders;
}

// The checks and the insert share one transaction, so neither the parent nor the free name can
// change in between. A Refusal leaves the scope before commit() and so rolls back.
Folder Store::createFolder(const std::string &name, std::optional<std::int64_t> parentId,
                           std::int64_t userId)
{
    std::lock_guard lock(m_mutex);
    Transaction transaction(m_db);
    if (parentId) {
        auto parent = m_db.prepare("SELECT 1 FROM folders WHERE id = ?1");
        parent.bind(1, *parentId);
        if (!parent.step())
            throw Refusal(404, "Der übergeordnete Ordner existiert nicht.");
    }
    // The schema has no unique rule for folder names, so this loop is what keeps them distinct,
    // compared by foldCase(). The message shows the existing folder's own spelling.
    for (const Folder &sibling : childrenOf(m_db, parentId)) {
        if (foldCase(sibling.name) == foldCase(name))
            throw Refusal(409, "Ein Ordner mit dem Namen „" + sibling.name +
                                   "“ existiert hier bereits.");
    }
    m_db.prepare("INSERT INTO folders (parent_id, name, created_by, created_at)"
                 " VALUES (?1, ?2, ?3, ?4)")
        .bind(1, parentId)
        .bind(2, name)
        .bind(3, userId)
        .bind(4, nowMicros())
        .run();
    Folder folder{m_db.lastInsertId(), parentId, name};
    transaction.commit();
    return folder;
}

// The order matters: documents and sub-folders must have left the folder before its row goes, or
// the foreign keys refuse the delete. Deeper levels need no change, since they refer to their
// parent by id.
void Store::deleteFolder(std::int64_t id)
{
    std::lock_guard lock(m_mutex);
    Transaction transaction(m_db);
    auto row = m_db.prepare("SELECT id, parent_id, name FROM folders WHERE id = ?1");
    row.bind(1, id);
    const auto found = readFolders(row);
    if (found.empty())
        throw Refusal(404, "Der Ordner existiert nicht (mehr).");
    // For a top-level folder this is nullopt, and its contents move to the top level.
    const std::optional<std::int64_t> parentId = found.front().parentId;

    m_db.prepare("UPDATE documents SET folder_id = ?2 WHERE folder_id = ?1")
        .bind(1, id)
        .bind(2, parentId)
        .run();

    // Sub-folders move up too; one whose name is taken one level up gets a
    // number, so nothing is merged or lost.
    std::set<std::string> taken;
    // The folder being deleted does not count, so a child with the same name as its parent can
    // keep it.
    for (const Folder &sibling : childrenOf(m_db, parentId))
        if (sibling.id != id)
            taken.insert(foldCase(sibling.name));
    // childrenOf() returns a finished list, so the updates below cannot disturb the loop.
    for (const Folder &child : childrenOf(m_db, id)) {
        std::string name = child.name;
        // With "Akten" and "Akten (2)" taken, a child "Akten" becomes "Akten (3)". Each chosen
        // name joins the set, so later children avoid it as well.
        for (int n = 2; taken.count(foldCase(name)); ++n)
            name = child.name + " (" + std::to_string(n) + ")";
        taken.insert(foldCase(name));
        m_db.prepare("UPDATE folders SET parent_id = ?2, name = ?3 WHERE id = ?1")
            .bind(1, child.id)
            .bind(2, parentId)
            .bind(3, name)
            .run();
    }
    m_db.prepare("DELETE FROM folders WHERE id = ?1").bind(1, id).run();
    transaction.commit();
}

// A folderId of nullopt lists the documents that lie in no folder, not those of all folders. The
// total counts everything the viewer may see there, whatever the limit, and both queries run under
// one lock so that they fit together.
Store::Page Store::documents(std::optional<std::int64_t> folderId, const User &viewer,
                             std::int64_t limit, std::int64_t offset)
{
    std::lock_guard lock(m_mutex);
    Page page;
    auto count =
        m_db.prepare(std::string("SELECT count(*) FROM documents d WHERE d.folder_id IS ?1 AND") +
                     kVisibleToViewer);
    count.bind(1, folderId).bind(2, viewer.isAdmin() ? 1 : 0).bind(3, viewer.id);
    count.step();
    page.total = count.integer(0);

    // The id settles ties between equal times, so a document keeps its place from page to page.
    // Limit 20 with offset 40 gives the 41st to the 60th, newest first.
    auto row = m_db.prepare(std::string(kDocumentSelect) + " WHERE d.folder_id IS ?1 AND" +
                            kVisibleToViewer +
                            " ORDER BY d.created_at DESC, d.id DESC LIMIT ?4 OFFSET ?5");
    row.bind(1, folderId)
        .bind(2, viewer.isAdmin() ? 1 : 0)
        .bind(3, viewer.id)
        .bind(4, limit)
        .bind(5, offset);
    while (row.step())
        page.documents.push_back(readDocument(row));
    return page;
}

// A null viewer means no visibility check. A hidden document gives nullopt just like a missing
// one, so the caller cannot tell the two apart.
std::optional<Document> Store::findDocument(std::int64_t id, const User *viewer)
{
    std::lock_guard lock(m_mutex);
    std::string sql = std::string(kDocumentSelect) + " WHERE d.id = ?1";
    if (viewer)
        sql += std::string(" AND") + kVisibleToViewer;
    auto row = m_db.prepare(sql);
    row.bind(1, id);
    // Without the filter the SQL has no ?2 and ?3, and binding them would throw.
    if (viewer)
        row.bind(2, viewer->isAdmin() ? 1 : 0).bind(3, viewer->id);
    if (!row.step())
        return std::nullopt;
    return readDocument(row);
}

// Applies no visibility rule; code that answers for a particular user needs visibleDocument().
std::optional<Document> Store::document(std::int64_t id)
{
    return findDocument(id, nullptr);
}

std::optional<Document> Store::visibleDocument(std::int64_t id, const User &viewer)
{
    return findDocument(id, &viewer);
}

// Writes the document and its version 1 together, as kDocumentSelect finds a document only with
// its version row. Only the size and storage name of the content file are recorded here.
std::int64_t Store::addDocument(const NewDocument &document)
{
    std::lock_guard lock(m_mutex);
    Transaction transaction(m_db);
    if (document.folderId) {
        auto folder = m_db.prepare("SELECT 1 FROM folders WHERE id = ?1");
        folder.bind(1, *document.folderId);
        if (!folder.step())
            throw Refusal(404, "Der Zielordner existiert nicht (mehr).");
    }
    // One value serves both rows, so version 1 carries the same time as the document.
    const std::int64_t createdAt = document.createdAt.value_or(nowMicros());
    m_db.prepare("INSERT INTO documents (folder_id, visibility, description, password_hash,"
                 " uploaded_by, created_at, current_version) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1)")
        .bind(1, document.folderId)
        .bind(2, document.visibility)
        .bind(3, document.description)
        .bind(4, document.passwordHash)
        .bind(5, document.uploadedBy)
        .bind(6, createdAt)
        .run();
    // Must be read before the next insert, which replaces the connection's last id.
    const std::int64_t id = m_db.lastInsertId();
    m_db.prepare("INSERT INTO document_versions (document_id, version_number, original_filename,"
                 " file_size, mime_type, storage_name, uploaded_at, uploaded_by)"
                 " VALUES (?1, 1, ?2, ?3, ?4, ?5, ?6, ?7)")
        .bind(1, id)
        .bind(2, document.filename)
        .bind(3, document.file.size)
        .bind(4, mimeTypeFor(document.filename))
        .bind(5, document.file.storageName)
        .bind(6, createdAt)
        .bind(7, document.uploadedBy)
        .run();
    // For any other visibility the viewers are dropped. OR IGNORE skips a user listed twice, but
    // an unknown user id still breaks the foreign key and undoes the whole document.
    if (document.visibility == "selected") {
        for (std::int64_t viewer : document.viewers) {
            m_db.prepare("INSERT OR IGNORE INTO document_viewers (document_id, user_id)"
                         " VALUES (?1, ?2)")
                .bind(1, id)
                .bind(2, viewer)
                .run();
        }
    }
    transaction.commit();
    return id;
}

// Adds one to the current number, so a document at version 3 gets version 4, which then becomes
// current. The document's created_at stays, so a new version does not move it up in the list;
// visibility and password stay too.
std::int64_t Store::addVersion(std::int64_t documentId, const std::string &filename,
                               const StoredFile &file, const std::optional<std::string> &note,
                               std::int64_t userId, std::optional<std::int64_t> at)
{
    std::lock_guard lock(m_mutex);
    Transaction transaction(m_db);
    auto current = m_db.prepare("SELECT current_version FROM documents WHERE id = ?1");
    current.bind(1, documentId);
    if (!current.step())
        throw Refusal(404, "Das Dokument existiert nicht (mehr).");
    const std::int64_t number = current.integer(0) + 1;
    m_db.prepare("INSERT INTO document_versions (document_id, version_number, original_filename,"
                 " file_size, mime_type, storage_name, uploaded_at, note, uploaded_by)"
                 " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
        .bind(1, documentId)
        .bind(2, number)
        .bind(3, filename)
        .bind(4, file.size)
        .bind(5, mimeTypeFor(filename))
        .bind(6, file.storageName)
        .bind(7, at.value_or(nowMicros()))
        .bind(8, note)
        .bind(9, userId)
        .run();
    // Moves the pointer in the same transaction as the insert, so readers never meet a
    // current_version without its row.
    m_db.prepare("UPDATE documents SET current_version = ?2 WHERE id = ?1")
        .bind(1, documentId)
        .bind(2, number)
        .run();
    transaction.commit();
    return number;
}

// Newest version first. An unknown document gives an empty list, not a Refusal.
std::vector<Version> Store::versions(std::int64_t documentId)
{
    std::lock_guard lock(m_mutex);
    auto row = m_db.prepare(
        "SELECT v.version_number, v.original_filename, v.file_size, v.uploaded_at, v.note,"
        " u.firstname, u.lastname, u.email, u.username"
        " FROM document_versions v LEFT JOIN users u ON u.id = v.uploaded_by"
        " WHERE v.document_id = ?1 ORDER BY v.version_number DESC");
    row.bind(1, documentId);
    std::vector<Version> result;
    while (row.step()) {
        Version version{row.integer(0), row.text(1),         row.integer(2),
                        row.integer(3), row.optionalText(4), std::nullopt};
        // The LEFT JOIN keeps versions without a known uploader. Their user columns are all NULL,
        // and the name then stays unset instead of becoming the "Unbekannt" of displayName().
        if (row.optionalText(8) || row.optionalText(7)) {
            User uploader;
            uploader.firstname = row.optionalText(5);
            uploader.lastname = row.optionalText(6);
            uploader.email = row.optionalText(7);
            uploader.username = row.optionalText(8);
            version.username = uploader.displayName();
        }
        result.push_back(std::move(version));
    }
    return result;
}

// The content files go last, after the commit and outside the lock. If the database part fails,
// the document still has its files, and other calls need not wait for the disk.
void Store::deleteDocument(std::int64_t id)
{
    std::vector<std::string> storageNames;
    {
        std::lock_guard lock(m_mutex);
        Transaction transaction(m_db);
        // The names must be collected first, because deleting the document also removes its
        // version rows by cascade.
        auto row =
            m_db.prepare("SELECT storage_name FROM document_versions WHERE document_id = ?1");
        row.bind(1, id);
        while (row.step())
            storageNames.push_back(row.text(0));
        m_db.prepare("DELETE FROM documents WHERE id = ?1").bind(1, id).run();
        // changes() counts only the documents row itself, not the rows removed by cascade, so 0
        // means there was no such document.
        if (m_db.changes() == 0)
            throw Refusal(404, "Das Dokument existiert nicht (mehr).");
        transaction.commit();
    }
    for (const std::string &name : storageNames)
        m_files.remove(name);
}

} // namespace demo
