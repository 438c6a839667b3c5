/*
 * Shows the loaded members as a check list. The ticks live in a set of user ids apart from the
 * rows, so earlier choices can be set before the list arrives and take effect once load() has
 * filled it.
 */
#include "screens/dialogs/member_picker.h"

#include "util/hidden_characters.h"
#include "api/api_client.h"
#include "screens/screen_state.h"

namespace aktenhort {

MemberPickerState::MemberPickerState(std::shared_ptr<ApiClient> api,
                                     const QList<AccountMember> &chosen, QObject *parent)
    : LoadedList(parent), m_api(std::move(api))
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
        return shownText(member.displayName);
    case ChosenRole:
        return m_chosen.contains(member.userId);
    default:
        return {};
    }
}

QCoro::Task<> MemberPickerState::load()
{
    // The coroutine's own copy keeps the client alive until the load has ended, even when this
    // object is destroyed meanwhile.
    const std::shared_ptr<ApiClient> api = m_api;
    auto filling = fill(m_members, api->fetchAccountMembers());
    co_await filling;
}

void MemberPickerState::toggle(int row)
{
    if (row < 0 || row >= m_members.size())
        return;
    const qint64 id = m_members[row].userId;
    // remove() returns false when the id was not ticked, so one call both unticks and tells
    // whether to tick.
    if (!m_chosen.remove(id))
        m_chosen.insert(id);
    emit dataChanged(index(row), index(row), {ChosenRole});
}

QList<AccountMember> MemberPickerState::result() const
{
    QList<AccountMember> chosen;
    // Ticked ids that are not among the loaded members are left out; before the list has loaded
    // the result is empty.
    for (const AccountMember &member : m_members) {
        if (m_chosen.contains(member.userId))
            chosen.append(member);
    }
    return chosen;
}

} // namespace aktenhort
