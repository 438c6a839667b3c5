#pragma once

#include "screens/screen_state.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace aktenhort {

// A dialog's list that the server delivers once per opening: loading until
// the answer, then the entries or the failure's text. An answer that arrives
// after the dialog (and this object) is gone is dropped.
class LoadedList : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    bool loading() const { return m_loading; }
    QString error() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }

    // Starts the load; only the first call does anything.
    void start()
    {
        if (m_started)
            return;
        m_started = true;
        load();
    }

signals:
    void stateChanged();

protected:
    virtual QCoro::Task<> load() = 0;

    // Awaits fetch and puts its entries into target, or keeps its failure.
    template <typename Entry>
    QCoro::Task<> fill(QList<Entry> &target, QCoro::Task<QList<Entry>> fetch)
    {
        QPointer<LoadedList> guard(this);
        QList<Entry> entries;
        std::optional<QString> failure;
        try {
            entries = co_await fetch;
        } catch (...) {
            failure = shownFailure(std::current_exception());
        }
        if (!guard)
            co_return;
        beginResetModel();
        target = std::move(entries);
        endResetModel();
        m_error = std::move(failure);
        m_loading = false;
        emit stateChanged();
    }

private:
    bool m_started = false;
    bool m_loading = true;
    std::optional<QString> m_error;
};

} // namespace aktenhort
