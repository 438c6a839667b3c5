#include "screens/dialogs/member_picker.h"

#include "api_client.h"
#include "screens/screen_state.h"

#include <QPointer>

namespace aktenhort {

MemberPickerState::MemberPickerState(std::shared_ptr<ApiClient> api,
                                     const QList<AccountMember> &chosen, QObject *parent)
    : QAbstractListModel(parent), m_api(std::move(api))
{
    for (const AccountMember &member : chosen)
        m_chosen.insert(member.userId);
}

MemberPickerState::~MemberPickerState() = default;

int MemberPickerState::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_members.size());
}

QHash<int, QByteArray> MemberPickerState::roleNames() const
{
    return {{DisplayNameRole, "displayName"}, {ChosenRole, "chosen"}};
}

QVariant MemberPickerState::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_members.size())
        return {};
    const AccountMember &member = m_members[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case DisplayNameRole:
        return member.displayName;
    case ChosenRole:
        return m_chosen.contains(member.userId);
    default:
        return {};
    }
}

void MemberPickerState::start()
{
    if (m_started)
        return;
    m_started = true;
    load();
}

QCoro::Task<> MemberPickerState::load()
{
    QPointer<MemberPickerState> guard(this);
    const std::shared_ptr<ApiClient> api = m_api;
    QList<AccountMember> members;
    std::optional<QString> failure;
    try {
        auto fetch = api->fetchAccountMembers();
        members = co_await fetch;
    } catch (...) {
        failure = shownFailure(std::current_exception());
    }
    if (!guard)
        co_return;
    beginResetModel();
    m_members = std::move(members);
    endResetModel();
    m_error = std::move(failure);
    m_loading = false;
    emit stateChanged();
}

void MemberPickerState::toggle(int row)
{
    if (row < 0 || row >= m_members.size())
        return;
    const qint64 id = m_members[row].userId;
    if (!m_chosen.remove(id))
        m_chosen.insert(id);
    emit dataChanged(index(row), index(row), {ChosenRole});
}

QList<AccountMember> MemberPickerState::result() const
{
    QList<AccountMember> chosen;
    for (const AccountMember &member : m_members) {
        if (m_chosen.contains(member.userId))
            chosen.append(member);
    }
    return chosen;
}

} // namespace aktenhort
