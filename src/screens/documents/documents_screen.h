#pragma once

#include "api/records.h"
#include "screens/dialogs/upload_options.h"
#include "screens/documents/listing_model.h"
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
class LocalStore;

// The main screen's state: the folder stack, the shown listing (server first,
// the cached one when the server cannot deliver), the offline marks and the
// flows the screen starts. `busy` is the screen's loading flag.
class DocumentsScreenState : public ScreenState {
    Q_OBJECT
    // Taken over (reparented) when set; the screen's flows use its client.
    Q_PROPERTY(
        aktenhort::SignedInSession *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(aktenhort::ListingModel *listing READ listing CONSTANT)
    Q_PROPERTY(bool loading READ busy NOTIFY busyChanged)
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

public:
    explicit DocumentsScreenState(QObject *parent = nullptr);
    ~DocumentsScreenState() override;

    SignedInSession *session() const { return m_session; }
    void setSession(SignedInSession *session);
    ListingModel *listing() const { return m_listing; }

    bool offline() const { return m_offline; }
    bool signInExpired() const { return m_signInExpired; }
    QString title() const;
    bool atRoot() const { return m_folderPath.isEmpty(); }
    QString subtitle() const;
    QString listState() const;
    QString filterText() const { return m_filterText; }
    void setFilterText(const QString &text);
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
    // The card's delete gesture: a folder's long press, a document's button.
    Q_INVOKABLE void deleteEntry(int row);
    // Long press: a folder asks to be deleted, a document shows its versions.
    Q_INVOKABLE void longPress(int row);
    Q_INVOKABLE void showHistory(int row);
    // "Hochladen": the chooser between files and an archive.
    Q_INVOKABLE void upload();
    // Files dropped onto the screen: the upload without chooser and file dialog.
    Q_INVOKABLE void uploadDropped(const QList<QUrl> &urls);

    // The flows, for tests and for the invokables above.
    QCoro::Task<> load();
    QCoro::Task<> openFolder(SafeFolder folder);
    QCoro::Task<> openOrDownload(SafeDocument document);
    QCoro::Task<> createFolderFlow();
    QCoro::Task<> confirmDeleteFolder(SafeFolder folder);
    QCoro::Task<> confirmDeleteDocument(SafeDocument document);
    QCoro::Task<> showUploadChooser();
    QCoro::Task<> uploadFiles();
    QCoro::Task<> uploadPaths(QStringList paths, bool dropped = false);
    QCoro::Task<std::optional<UploadOptions>> showUploadOptionsDialog(QString title);
    QCoro::Task<std::optional<QList<AccountMember>>> pickMembers(QList<AccountMember> chosen);
    QCoro::Task<> importArchive();
    QCoro::Task<> showVersionHistory(SafeDocument document);
    QCoro::Task<std::optional<QString>> promptVersionNote();
    QCoro::Task<> uploadNewVersion(SafeDocument document);

signals:
    void sessionChanged();
    void offlineChanged();
    void folderChanged();
    void subtitleChanged();
    void listStateChanged();
    void filterTextChanged();
    void signedOut();
    // The sign-in screen is wanted, its server field filled with baseUrl.
    void signInRequested(const QString &baseUrl);

private:
    struct LoadResult;

    QCoro::Task<> runLoad(bool reportFailure);
    QCoro::Task<> runLogout(bool tellServer);
    QCoro::Task<> openFile(QString path, SafeDocument document);
    void apply(const FolderListing &listing, const QList<bool> &downloaded, bool offline,
               bool signInExpired, std::optional<QString> error);
    void setOffline(bool offline, bool signInExpired);
    void setLoadRunning(bool running);
    // Flows that change the server keep the loading flag on while they run.
    void beginFlow();
    void endFlow();
    // Runs a change on the server, then the reload; a failure of either is
    // shown behind the prefix.
    template <typename Change> QCoro::Task<> changeAndReload(QString failurePrefix, Change change);
    void notify(const QString &text);
    std::shared_ptr<ApiClient> api() const;
    LocalStore store() const;

    QPointer<SignedInSession> m_session;
    ListingModel *m_listing;
    QList<SafeFolder> m_folderPath;
    bool m_offline = false;
    bool m_signInExpired = false;
    bool m_signingOut = false;
    quint64 m_generation = 0;
    bool m_loadRunning = false;
    int m_flows = 0;
    QString m_filterText;
};

} // namespace aktenhort
