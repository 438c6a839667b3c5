#pragma once

#include "screens/busy_frame.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <utility>

namespace aktenhort {

// A dialog's list that the server delivers once per opening: loading until
// the answer, then the entries or the failure's text. An answer that arrives
// after the dialog (and this object) is gone is dropped by the frame.
class LoadedList : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)

public:
    explicit LoadedList(QObject *parent = nullptr) : QAbstractListModel(parent)
    {
        connect(m_frame, &BusyFrame::busyChanged, this, &LoadedList::stateChanged);
        connect(m_frame, &BusyFrame::errorChanged, this, &LoadedList::stateChanged);
    }

    bool loading() const { return !m_started || m_frame->busy(); }
    QString error() const { return m_frame->error().value_or(QString()); }
    bool hasError() const { return m_frame->error().has_value(); }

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
        return m_frame->run([this, &target, fetch = std::move(fetch)]() mutable -> QCoro::Task<> {
            QList<Entry> entries = co_await m_frame->shown(fetch);
            beginResetModel();
            target = std::move(entries);
            endResetModel();
        });
    }

private:
    BusyFrame *m_frame = new BusyFrame(this);
    bool m_started = false;
};

} // namespace aktenhort
