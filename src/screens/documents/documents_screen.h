#pragma once

#include "api/records.h"
#include "screens/documents/listing_model.h"
#include "screens/documents/offline_folder_flow.h"
#include "screens/documents/search_results.h"
#include "screens/documents/sort_preference.h"
#include "screens/screen_state.h"
#include "session/signed_in_session.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace aktenhort {

class ApiClient;
class ChangeFlows;
class LocalStore;
class OpeningFlow;
class UploadFlows;

// The main screen's state: the folder stack, the shown listing (server first,
// the cached one when the server cannot deliver), the offline marks and the
// flags. Opening, changes and uploads are flow classes of their own that
// share this state's busy frame. `loading` is the listing's load alone;
// `busy` is any flow of the screen under way.
class DocumentsScreenState : public ScreenState {
    Q_OBJECT
    // Taken over (reparented) when set; the screen's flows use its client.
    Q_PROPERTY(
        aktenhort::SignedInSession *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(aktenhort::ListingModel *listing READ listing CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool offline READ offline NOTIFY offlineChanged)
    // The server refused the token (401): the listing shown is the cached one.
    Q_PROPERTY(bool signInExpired READ signInExpired NOTIFY offlineChanged)
    Q_PROPERTY(QString title READ title NOTIFY folderChanged)
    Q_PROPERTY(bool atRoot READ atRoot NOTIFY folderChanged)
    // The second line of the title: the entry count or the offline state.
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)
    Q_PROPERTY(bool subtitleIsWarning READ offline NOTIFY offlineChanged)
    // What the listing area shows: "loading", "error", "list" or "empty".
    Q_PROPERTY(QString listState READ listState NOTIFY listStateChanged)
    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY filterTextChanged)
    // The body of the about dialog.
    Q_PROPERTY(QString aboutText READ aboutText CONSTANT)
    // Folders kept offline, and the bar while one is made available.
    Q_PROPERTY(aktenhort::OfflineFolderFlow *offlineFolders READ offlineFolders CONSTANT)
    // "Überall suchen": documents of every cached listing, offline too.
    Q_PROPERTY(aktenhort::SearchResults *searchResults READ searchResults CONSTANT)
    // The document a search result asked for: the list shows it and gives
    // it the focus once the folder is loaded; -1 when none.
    Q_PROPERTY(qint64 focusDocumentId READ focusDocumentId NOTIFY focusDocumentChanged)
    // The cards' order: "server", "name", "date" or "size"; remembered per server.
    Q_PROPERTY(QString sortKey READ sortKey NOTIFY sortChanged)
    Q_PROPERTY(bool sortDescending READ sortDescending NOTIFY sortChanged)

public:
    explicit DocumentsScreenState(QObject *parent = nullptr);
    ~DocumentsScreenState() override;

    SignedInSession *session() const { return m_session; }
    void setSession(SignedInSession *session);
    ListingModel *listing() const { return m_listing; }

    bool loading() const { return m_loading; }
    bool offline() const { return m_offline; }
    bool signInExpired() const { return m_signInExpired; }
    QString title() const;
    bool atRoot() const { return m_folderPath.isEmpty(); }
    QString subtitle() const;
    QString listState() const;
    QString filterText() const { return m_filterText; }
    void setFilterText(const QString &text);
    QString sortKey() const;
    bool sortDescending() const { return m_sort.descending; }
    // Unknown keys count as "server".
    Q_INVOKABLE void setSort(const QString &key, bool descending);
    static QString aboutText();

    const QList<SafeFolder> &folderPath() const { return m_folderPath; }
    std::optional<qint64> currentFolderId() const;

    // Reloads the current folder.
    Q_INVOKABLE void refresh();
    // Tap on a card: enters a folder, opens a document.
    Q_INVOKABLE void activate(int row);
    // Up one level; false (and nothing changed) at the root.
    Q_INVOKABLE bool goUp();
    Q_INVOKABLE void logout();
    // After the server refused the token: forgets the stored sign-in and asks
    // for the sign-in screen with this server's address.
    Q_INVOKABLE void signInAgain();
    Q_INVOKABLE void createFolder();
    // "Lokale Daten löschen": asks, then removes the cache and the copies.
    Q_INVOKABLE void clearLocalData();
    // A folder card's "Offline verfügbar machen" and "Offline-Kopien entfernen".
    Q_INVOKABLE void keepOffline(int row, bool withSubfolders);
    Q_INVOKABLE void removeOfflineCopies(int row);
    Q_INVOKABLE void searchEverywhere(const QString &text);
    // Opens the result's folder by the way it was reached when it was cached.
    Q_INVOKABLE void openSearchResult(int row);
    // The shown row of a document, -1 when it is not shown.
    Q_INVOKABLE int rowOfDocument(qint64 documentId) const;
    // The shown row of a "folder" or "document", -1 when it is not shown.
    Q_INVOKABLE int rowOfEntry(const QString &kind, qint64 id) const;
    // The list has shown the document a search result asked for.
    Q_INVOKABLE void documentFocused();
    // The card's delete gesture: a folder's long press, a document's button.
    Q_INVOKABLE void deleteEntry(int row);
    // Long press: a folder asks to be deleted, a document shows its versions.
    Q_INVOKABLE void longPress(int row);
    Q_INVOKABLE void showHistory(int row);
    // "Speichern unter …" of a document card.
    Q_INVOKABLE void saveAs(int row);
    // "Hochladen": the chooser between files and an archive.
    Q_INVOKABLE void upload();
    // Files dropped onto the screen: the upload without chooser and file dialog.
    Q_INVOKABLE void uploadDropped(const QList<QUrl> &urls);

    // Loads the current folder; fails when neither the server nor the cache
    // delivered (the area then shows the failure when it is empty).
    QCoro::Task<> load();
    QCoro::Task<> openFolder(SafeFolder folder);

    // The flows, for the invokables above and for tests.
    OpeningFlow &opening() const { return *m_opening; }
    ChangeFlows &changes() const { return *m_changes; }
    UploadFlows &uploads() const { return *m_uploads; }
    OfflineFolderFlow *offlineFolders() const { return m_offlineFolders; }
    SearchResults *searchResults() const { return m_search; }
    qint64 focusDocumentId() const { return m_focusDocumentId; }
    QCoro::Task<> search(QString text);
    QCoro::Task<> openOrDownload(SafeDocument document);
    QCoro::Task<> saveDocumentAs(SafeDocument document);
    QCoro::Task<> createFolderFlow();
    QCoro::Task<> showUploadChooser();
    QCoro::Task<> uploadFiles();
    QCoro::Task<std::optional<QString>> promptVersionNote();

    // What the flows work with.
    std::shared_ptr<ApiClient> api() const;
    LocalStore store() const;
    void notify(const QString &text);
    // A failure as a notice behind prefix ("Löschen fehlgeschlagen: ", …).
    BusyFrame::Report failureNotice(QString prefix);

signals:
    void sessionChanged();
    void loadingChanged();
    void offlineChanged();
    void folderChanged();
    void subtitleChanged();
    void listStateChanged();
    void filterTextChanged();
    void signedOut();
    void focusDocumentChanged();
    void sortChanged();
    // The sign-in screen is wanted, its server field filled with baseUrl.
    void signInRequested(const QString &baseUrl);

private:
    QCoro::Task<> reload();
    QCoro::Task<> runLogout(bool tellServer);
    void apply(const FolderListing &listing, const QList<bool> &downloaded, bool offline,
               bool signInExpired, std::optional<qint64> folderId);
    void setOffline(bool offline, bool signInExpired);
    void setLoading(bool loading);
    void applySort(SortOrder order);
    QCoro::Task<> readSort();

    QPointer<SignedInSession> m_session;
    ListingModel *m_listing;
    QList<SafeFolder> m_folderPath;
    bool m_loading = true; // the first frame shows the indicator until the first listing
    bool m_offline = false;
    bool m_signInExpired = false;
    bool m_signingOut = false;
    quint64 m_generation = 0;
    // The folder whose listing is on screen: a reload of it keeps the
    // list's place; none before the first listing.
    std::optional<std::optional<qint64>> m_shownFolder;
    QString m_filterText;
    std::unique_ptr<OpeningFlow> m_opening;
    std::unique_ptr<ChangeFlows> m_changes;
    std::unique_ptr<UploadFlows> m_uploads;
    OfflineFolderFlow *m_offlineFolders;
    SearchResults *m_search;
    qint64 m_focusDocumentId = -1;
    SortOrder m_sort;
    bool m_sortChosen = false; // by the user, so a late read must not undo it
};

} // namespace aktenhort
