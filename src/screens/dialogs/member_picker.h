#pragma once

#include "api/records.h"
#include "screens/dialogs/loaded_list.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace aktenhort {

class ApiClient;

// One opening of the member picker: the account's members with a login of
// their own, loaded once, as a check list; the ticked ones by user id.
class MemberPickerState : public LoadedList {
    Q_OBJECT

public:
    enum Role { DisplayNameRole = Qt::UserRole + 1, ChosenRole };

    MemberPickerState(std::shared_ptr<ApiClient> api, const QList<AccountMember> &chosen,
                      QObject *parent = nullptr);
    ~MemberPickerState() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void toggle(int row);
    // The loaded members that are ticked, in the server's order.
    QList<AccountMember> result() const;

private:
    QCoro::Task<> load() override;

    std::shared_ptr<ApiClient> m_api;
    QList<AccountMember> m_members;
    QSet<qint64> m_chosen;
};

} // namespace aktenhort
