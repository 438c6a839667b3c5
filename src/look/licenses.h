#pragma once

#include <QAbstractListModel>
#include <QStringList>

#include <vector>

namespace aktenhort::look {

// The libraries and fonts the product ships, in the order the licences page
// lists them, each with the licence text embedded at build time
// (cmake/Licenses.cmake).
class LicenseListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { NameRole = Qt::UserRole + 1, LicenseRole };

    explicit LicenseListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The whole licence text of a row; empty for a row that does not exist.
    Q_INVOKABLE QString text(int row) const;
    // The same text in the blocks the page lays out one by one: split at
    // blank lines, so that a long text is built only as far as it is shown.
    Q_INVOKABLE QStringList paragraphs(int row) const;

private:
    struct Entry {
        QString id;
        QString name;
        QString license;
    };
    std::vector<Entry> m_entries;
};

} // namespace aktenhort::look
