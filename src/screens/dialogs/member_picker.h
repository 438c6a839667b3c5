#pragma once

#include "models.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace aktenhort {

class ApiClient;

// One opening of the member picker: the account's members with a login of
// their own, loaded once, as a check list; the ticked ones by user id.
class MemberPickerState : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the upload flow")
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)

public:
    enum Role { DisplayNameRole = Qt::UserRole + 1, ChosenRole };

    MemberPickerState(std::shared_ptr<ApiClient> api, const QList<AccountMember> &chosen,
                      QObject *parent = nullptr);
    ~MemberPickerState() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool loading() const { return m_loading; }
    QString error() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }

    // Starts the load; only the first call does anything.
    void start();
    Q_INVOKABLE void toggle(int row);
    // The loaded members that are ticked, in the server's order.
    QList<AccountMember> result() const;

signals:
    void stateChanged();

private:
    QCoro::Task<> load();

    std::shared_ptr<ApiClient> m_api;
    QList<AccountMember> m_members;
    QSet<qint64> m_chosen;
    bool m_started = false;
    bool m_loading = true;
    std::optional<QString> m_error;
};

} // namespace aktenhort
