/*
 * Keeps track of the sessions that still have work and decides when the window may close.
 * setCurrent() moves a replaced session with work left into m_left, and sessions() joins both
 * places for the counts. The sessions' signals are passed on as changed(), which refreshes the
 * properties and drives the end of quitting. A close runs from requestClose() through the question
 * and quit() to allowClose(), after which m_closeAllowed stays set.
 */
#include "app/session_holder.h"

#include <QTimer>

#include <algorithm>

namespace aktenhort {

namespace {

ConfirmQuestion closeQuestion(int files)
{
    ConfirmQuestion question;
    question.text =
        files == 1
            ? QStringLiteral("Es wird noch 1 Datei hochgeladen. Trotzdem beenden?")
            : QStringLiteral("Es werden noch %1 Dateien hochgeladen. Trotzdem beenden?").arg(files);
    question.confirmLabel = QStringLiteral("Beenden");
    question.cancelByDefault = true;
    return question;
}

} // namespace

SessionHolder::SessionHolder(QObject *parent) : QObject(parent) {}

SessionHolder::~SessionHolder() = default;

void SessionHolder::setUiPort(QmlUiPort *port)
{
    if (m_port == port)
        return;
    m_port = port;
    emit uiPortChanged();
}

void SessionHolder::setCurrent(SignedInSession *session)
{
    if (m_current == session)
        return;
    SignedInSession *previous = m_current;
    m_current = session;
    if (session)
        watch(session);
    // Without work left, its screen ends it; with work, it stays here.
    if (previous && previous->hasPendingWork()) {
        previous->endWhenDrained();
        // With the holder as parent, the session no longer depends on its former parent and is
        // deleted with the holder at the latest.
        previous->setParent(this);
        m_left.append(previous);
    }
    emit changed();
}

void SessionHolder::watch(SignedInSession *session)
{
    connect(session->uploadsObject(), &UploadQueue::changed, this, &SessionHolder::changed,
            Qt::UniqueConnection);
    connect(session, &SignedInSession::drained, this, &SessionHolder::changed,
            Qt::UniqueConnection);
    connect(session, &QObject::destroyed, this, [this] {
        // QPointers to a dying object are already null when destroyed() is emitted, so this drops
        // its entry.
        m_left.removeAll(nullptr);
        emit changed();
    });
}

QList<SignedInSession *> SessionHolder::sessions() const
{
    QList<SignedInSession *> all;
    if (m_current)
        all.append(m_current);
    for (const QPointer<SignedInSession> &left : m_left) {
        if (left && left != m_current)
            all.append(left);
    }
    return all;
}

int SessionHolder::pendingFiles() const
{
    int files = 0;
    for (SignedInSession *session : sessions())
        files += session->uploadsObject()->pendingFiles();
    return files;
}

UploadQueue *SessionHolder::leftUploads() const
{
    // m_left is in order of leaving, so the session that left first and still has active uploads
    // is the one given.
    for (const QPointer<SignedInSession> &left : m_left) {
        if (left && left != m_current && left->uploadsObject()->active())
            return left->uploadsObject();
    }
    return nullptr;
}

bool SessionHolder::hasWork() const
{
    const QList<SignedInSession *> all = sessions();
    return std::any_of(all.begin(), all.end(),
                       [](SignedInSession *session) { return session->hasPendingWork(); });
}

bool SessionHolder::mayClose() const
{
    return m_closeAllowed || !hasWork();
}

void SessionHolder::requestClose()
{
    close();
}

QCoro::Task<> SessionHolder::close()
{
    if (m_closing)
        co_return;
    m_closing = true;
    const QPointer<SessionHolder> self = this;
    const int files = pendingFiles();
    // A sign-out alone counts no files, so quitting then goes ahead without a question.
    if (files > 0 && m_port) {
        auto ask = m_port->confirm(closeQuestion(files));
        const bool leave = co_await ask;
        if (!self)
            co_return;
        if (!leave) {
            // Declining makes a new request possible; once quitting has begun, m_closing stays set
            // and further requests are ignored.
            m_closing = false;
            co_return;
        }
    }
    quit();
}

void SessionHolder::quit()
{
    for (SignedInSession *session : sessions())
        session->uploadsObject()->cancel();
    // The cancelled uploads end at once; a sign-out then goes out and is
    // waited for as long as the server takes, within the bound.
    connect(this, &SessionHolder::changed, this, [this] {
        if (!hasWork())
            allowClose();
    });
    QTimer::singleShot(kSignOutWait, this, &SessionHolder::allowClose);
    // Covers the case that nothing is left already, when no further changed() may come and the
    // close would wait for the timer.
    if (!hasWork())
        allowClose();
}

void SessionHolder::allowClose()
{
    // Both changed() and the timer can lead here, so closeAllowed() is emitted just once.
    if (m_closeAllowed)
        return;
    m_closeAllowed = true;
    emit closeAllowed();
}

} // namespace aktenhort
