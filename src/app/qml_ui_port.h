#pragma once

#include "screens/dialogs/member_picker.h"
#include "screens/dialogs/upload_options.h"
#include "screens/dialogs/version_history.h"
#include "screens/ui_port.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>

namespace aktenhort {

namespace app {
class DesktopNotifications;
}

// The UI port as the QML front end implements it. A request is a signal with
// a fresh id; the QML opens the dialog and hands the outcome back through an
// answer method with that id. Requests still open when the port goes away
// complete as cancelled, so no flow waits forever.
class QmlUiPort : public QObject, public UiPort {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit QmlUiPort(QObject *parent = nullptr);
    ~QmlUiPort() override;

    QCoro::Task<std::optional<QString>> askQrPayload() override;
    void showNotice(const QString &text) override;
    QCoro::Task<std::optional<QString>> askPassword() override;
    QCoro::Task<void> showPicture(QString filePath, QString title) override;
    QCoro::Task<void> openFile(QString filePath) override;
    QCoro::Task<bool> confirm(ConfirmQuestion question) override;
    QCoro::Task<std::optional<QString>> askText(TextQuestion question) override;
    QCoro::Task<std::optional<QStringList>> chooseFiles(FileQuestion question) override;
    QCoro::Task<std::optional<QString>> chooseSaveTarget(QString suggestedName) override;
    QCoro::Task<std::optional<UploadChoice>> chooseUpload() override;
    QCoro::Task<bool> askUploadOptions(UploadOptionsState *state) override;
    QCoro::Task<bool> pickMembers(MemberPickerState *state) override;
    QCoro::Task<HistoryChoice> showVersionHistory(VersionHistoryState *state) override;
    // Told to the desktop as well while no window of the program is active.
    QCoro::Task<SummaryChoice> showSummary(JobSummary summary) override;

    // The answer to a request: the text of a text question, true/false for
    // questions, a list of file URLs for the file dialog, one URL for the
    // save dialog, "files"/"archive" for the upload chooser, "new" for the
    // version history's "Neue Version";
    // null or undefined for cancelled. Unknown or already answered ids are
    // ignored.
    Q_INVOKABLE void answer(int requestId, const QVariant &value);

    int pendingRequests() const { return int(m_pending.size()); }

signals:
    void qrDialogRequested(int requestId);
    void noticeRequested(const QString &text);
    void passwordRequested(int requestId);
    // Answered (with any value) when the viewer has been closed.
    void pictureRequested(int requestId, const QString &filePath, const QString &title);
    void confirmRequested(int requestId, const QString &title, const QString &text,
                          const QString &confirmLabel, bool destructive, bool cancelByDefault);
    void textRequested(int requestId, const QString &title, const QString &label,
                       const QString &confirmLabel);
    // nameFilters as the file dialog takes them ("Archive (*.zip *.gz)"), empty for any file.
    void filesRequested(int requestId, bool multiple, const QStringList &nameFilters);
    // Answered with the chosen file's URL.
    void saveTargetRequested(int requestId, const QString &suggestedName);
    void uploadChooserRequested(int requestId);
    void uploadOptionsRequested(int requestId, aktenhort::UploadOptionsState *state);
    void memberPickerRequested(int requestId, aktenhort::MemberPickerState *state);
    void versionHistoryRequested(int requestId, aktenhort::VersionHistoryState *state);
    // A summary with failures: the notice with "Details"; answered with
    // "retry" for "Erneut versuchen", anything else otherwise.
    void summaryRequested(int requestId, const QString &text, const QStringList &failures);

private:
    struct Pending {
        std::coroutine_handle<> waiter;
        bool done = false;
        QVariant value;
    };
    struct Awaiter {
        std::shared_ptr<Pending> pending;
        bool await_ready() const noexcept { return pending->done; }
        void await_suspend(std::coroutine_handle<> h) noexcept { pending->waiter = h; }
        QVariant await_resume() const { return pending->value; }
    };

    Awaiter request(int &requestId);
    // A request whose answer is true for yes and anything else for no.
    QCoro::Task<bool> askYes(std::function<void(int)> emitRequest);
    void complete(int requestId, QVariant value);

    int m_nextId = 0;
    std::map<int, std::shared_ptr<Pending>> m_pending;
    // Made when first needed.
    app::DesktopNotifications *m_desktop = nullptr;
};

} // namespace aktenhort
