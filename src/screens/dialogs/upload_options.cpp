/*
 * Collects the dialog's choices and hands them over as one UploadOptions; the member picker is a
 * callable given by the creator and runs inside the frame.
 */
#include "screens/dialogs/upload_options.h"


namespace aktenhort {

UploadOptionsState::UploadOptionsState(QString title, MemberPicker picker, QObject *parent)
    : QObject(parent), m_title(std::move(title)), m_picker(std::move(picker))
{}

void UploadOptionsState::setVisibility(const QString &visibility)
{
    if (m_visibility == visibility)
        return;
    m_visibility = visibility;
    emit visibilityChanged();
}

QString UploadOptionsState::membersText() const
{
    return m_members.isEmpty() ? QStringLiteral("Mitglieder wählen")
                               : QStringLiteral("%1 ausgewählt").arg(m_members.size());
}

void UploadOptionsState::pickMembers()
{
    // Calling an empty std::function throws, so without a picker nothing happens.
    if (m_picker)
        runPickMembers();
}

QCoro::Task<> UploadOptionsState::runPickMembers()
{
    return m_frame->run([this]() -> QCoro::Task<> {
        auto pick = m_picker(m_members);
        const std::optional<QList<AccountMember>> chosen = co_await m_frame->shown(pick);
        // No value means cancelled and keeps the earlier choice; an empty list is a choice and
        // clears it.
        if (!chosen)
            co_return;
        m_members = *chosen;
        emit membersChanged();
    });
}

bool UploadOptionsState::mayConfirm() const
{
    return !(m_visibility == u"selected" && m_members.isEmpty());
}

UploadOptions UploadOptionsState::options() const
{
    QList<qint64> ids;
    for (const AccountMember &member : m_members)
        ids.append(member.userId);
    // The ids go along whatever the visibility is, as switching it does not clear the members.
    return UploadOptions(m_visibility, m_password, m_description, ids);
}

} // namespace aktenhort
