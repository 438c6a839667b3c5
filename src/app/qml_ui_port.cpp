/*
 * Lets C++ flows ask the user something and wait for the reply as a coroutine. A question
 * registers a pending entry under a new id, emits a signal carrying that id, and suspends; the QML
 * side later calls answer() with the same id, which stores the value and resumes the waiting flow.
 * Destroying the port resumes whoever still waits with no value, which the questions read as a
 * cancel or a no.
 */
#include "app/qml_ui_port.h"

#include "app/desktop_notifications.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QQuickWindow>
#include <QUrl>

#include <stdexcept>
#include <utility>

namespace aktenhort {

QmlUiPort::QmlUiPort(QObject *parent) : QObject(parent) {}

QmlUiPort::~QmlUiPort()
{
    // Whoever still waits gets "cancelled"; the flows check their own guard.
    auto pending = std::exchange(m_pending, {});
    // The map was moved out first, because a resumed flow may run arbitrary code while this loop
    // is still iterating. The value is left unset, so askText() yields nullopt and askYes() yields
    // false.
    for (auto &[id, entry] : pending) {
        entry->done = true;
        if (auto waiter = std::exchange(entry->waiter, nullptr))
            waiter.resume();
    }
}

// Must be called before the signal is emitted: a handler that answers at once then finds its id,
// and the shared entry keeps the value until the flow awaits it.
QmlUiPort::Awaiter QmlUiPort::request(int &requestId)
{
    requestId = ++m_nextId;
    auto entry = std::make_shared<Pending>();
    m_pending.emplace(requestId, entry);
    return Awaiter{entry};
}

void QmlUiPort::complete(int requestId, QVariant value)
{
    // An id that is unknown or already answered is ignored, so a dialog that reports twice does no
    // harm to a later question.
    const auto it = m_pending.find(requestId);
    if (it == m_pending.end())
        return;
    auto entry = it->second;
    // Erased before the resume, with the local shared pointer keeping the entry alive. The resumed
    // flow may ask again or even delete the port, so no member is used after resume().
    m_pending.erase(it);
    entry->done = true;
    entry->value = std::move(value);
    if (auto waiter = std::exchange(entry->waiter, nullptr))
        waiter.resume();
}

QCoro::Task<std::optional<QString>> QmlUiPort::askQrPayload()
{
    int id = 0;
    Awaiter answer = request(id);
    emit qrDialogRequested(id);
    // The port may be gone once this resumes: only locals from here on.
    const QVariant value = co_await answer;
    // Whatever is not a string counts as cancelled; an empty string is still an answer. Blanks
    // around a code are dropped here, unlike in askPassword().
    if (value.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return value.toString().trimmed();
}

void QmlUiPort::showNotice(const QString &text)
{
    emit noticeRequested(text);
}

QCoro::Task<std::optional<QString>> QmlUiPort::askPassword()
{
    int id = 0;
    Awaiter answer = request(id);
    emit passwordRequested(id);
    const QVariant value = co_await answer;
    // As typed: a password may begin or end with blanks.
    if (value.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return value.toString();
}

QCoro::Task<void> QmlUiPort::showPicture(QString filePath, QString title)
{
    int id = 0;
    Awaiter closed = request(id);
    emit pictureRequested(id, filePath, title);
    // The value is ignored: any answer to this id means that the picture was closed.
    co_await closed;
}

QCoro::Task<void> QmlUiPort::openFile(QString filePath)
{
    // Success only means that the desktop accepted the file. As this is a coroutine, the exception
    // is kept in the task and reaches the caller when it awaits.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(filePath)))
        throw std::runtime_error(
            QStringLiteral("Die Datei „%1“ konnte nicht an den Desktop übergeben werden.")
                .arg(QFileInfo(filePath).fileName())
                .toStdString());
    co_return;
}

void QmlUiPort::answer(int requestId, const QVariant &value)
{
    complete(requestId, value);
}

QCoro::Task<bool> QmlUiPort::confirm(ConfirmQuestion question)
{
    // Not a coroutine itself: the question moves into the closure, which askYes() holds in its own
    // frame.
    return askYes([this, question = std::move(question)](int id) {
        emit confirmRequested(id, question.title, question.text, question.confirmLabel,
                              question.destructive, question.cancelByDefault);
    });
}

QCoro::Task<std::optional<QString>> QmlUiPort::askText(TextQuestion question)
{
    int id = 0;
    Awaiter answer = request(id);
    emit textRequested(id, question.title, question.label, question.confirmLabel);
    const QVariant value = co_await answer;
    if (value.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return value.toString();
}

QCoro::Task<std::optional<QStringList>> QmlUiPort::chooseFiles(FileQuestion question)
{
    QStringList filters;
    if (!question.extensions.isEmpty()) {
        QStringList patterns;
        // The extensions "zip" and "gz" become the single filter "Archive (*.zip *.gz)"; with no
        // extensions the filter list stays empty.
        for (const QString &extension : std::as_const(question.extensions))
            patterns << QStringLiteral("*.") + extension;
        filters << QStringLiteral("Archive (%1)").arg(patterns.join(u' '));
    }
    int id = 0;
    Awaiter answer = request(id);
    emit filesRequested(id, question.multiple, filters);
    const QVariant value = co_await answer;
    // QML's undefined arrives as an invalid variant and null as a valid but null one; both mean
    // cancelled. An empty list is neither and comes back as an empty list.
    if (!value.isValid() || value.isNull())
        co_return std::nullopt;
    QStringList paths;
    for (const QVariant &entry : value.toList()) {
        const QUrl url = entry.toUrl();
        paths << (url.isLocalFile() ? url.toLocalFile() : entry.toString());
    }
    co_return paths;
}

QCoro::Task<std::optional<QString>> QmlUiPort::chooseSaveTarget(QString suggestedName)
{
    int id = 0;
    Awaiter answer = request(id);
    emit saveTargetRequested(id, suggestedName);
    const QVariant value = co_await answer;
    if (!value.isValid() || value.isNull())
        co_return std::nullopt;
    // A URL from the dialogs; a plain path is taken as it is.
    const QString path =
        value.typeId() == QMetaType::QUrl ? value.toUrl().toLocalFile() : value.toString();
    // Also catches a URL that is not a local file, since toLocalFile() returns an empty string for
    // it.
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

QCoro::Task<std::optional<UploadChoice>> QmlUiPort::chooseUpload()
{
    int id = 0;
    Awaiter answer = request(id);
    emit uploadChooserRequested(id);
    const QString value = (co_await answer).toString();
    if (value == u"files")
        co_return UploadChoice::Files;
    if (value == u"archive")
        co_return UploadChoice::Archive;
    // Any other word, and a cancelled question, ends up here.
    co_return std::nullopt;
}

// Shared by the yes-or-no questions; emitRequest sends the signal that fits the question, with the
// id it is given.
QCoro::Task<bool> QmlUiPort::askYes(std::function<void(int)> emitRequest)
{
    int id = 0;
    Awaiter answer = request(id);
    emitRequest(id);
    const QVariant value = co_await answer;
    // The type is checked because toBool() would also accept a number or a text such as "true".
    co_return value.typeId() == QMetaType::Bool &&value.toBool();
}

QCoro::Task<bool> QmlUiPort::askUploadOptions(UploadOptionsState *state)
{
    // The port only passes the pointer on and takes no ownership of the state.
    return askYes([this, state](int id) { emit uploadOptionsRequested(id, state); });
}

QCoro::Task<bool> QmlUiPort::pickMembers(MemberPickerState *state)
{
    return askYes([this, state](int id) { emit memberPickerRequested(id, state); });
}

QCoro::Task<SummaryChoice> QmlUiPort::showSummary(JobSummary summary)
{
    // No focused window means that the user is working elsewhere, so a desktop notification goes
    // out in addition to the notice or question below.
    if (!QGuiApplication::focusWindow()) {
        // Created on first need and kept, so the signal is connected only once.
        if (!m_desktop) {
            m_desktop = new app::DesktopNotifications(this);
            connect(m_desktop, &app::DesktopNotifications::activated, this, [] {
                for (QWindow *window : QGuiApplication::topLevelWindows()) {
                    // Takes the first visible Quick window. A minimized one is restored first, as
                    // raising alone would not bring it back.
                    if (qobject_cast<QQuickWindow *>(window) && window->isVisible()) {
                        if (window->windowStates() & Qt::WindowMinimized)
                            window->showNormal();
                        window->raise();
                        window->requestActivate();
                        return;
                    }
                }
            });
        }
        m_desktop->send(summary.title, summary.text, !summary.failures.isEmpty());
    }
    // Without a front that offers "Details" the summary is a plain notice.
    static const QMetaMethod asked = QMetaMethod::fromSignal(&QmlUiPort::summaryRequested);
    // With nobody connected to summaryRequested no answer could come, and the flow would wait
    // until the port is destroyed.
    if (summary.failures.isEmpty() || !isSignalConnected(asked)) {
        showNotice(summary.text);
        co_return SummaryChoice::Dismissed;
    }
    int id = 0;
    Awaiter answer = request(id);
    emit summaryRequested(id, summary.text, summary.failures);
    const QVariant value = co_await answer;
    // Only "retry" starts the work again; closing the question or losing the port counts as
    // dismissed.
    co_return value.toString() == u"retry" ? SummaryChoice::Retry : SummaryChoice::Dismissed;
}

QCoro::Task<HistoryChoice> QmlUiPort::showVersionHistory(VersionHistoryState *state)
{
    int id = 0;
    Awaiter answer = request(id);
    emit versionHistoryRequested(id, state);
    const QVariant value = co_await answer;
    // Anything but "new", including a cancelled question, counts as closed.
    co_return value.toString() == u"new" ? HistoryChoice::NewVersion : HistoryChoice::Closed;
}

} // namespace aktenhort
