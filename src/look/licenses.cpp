/*
 * Serves the list of licences and their texts from embedded resource files. The constructor reads
 * the index once into m_entries, and rows are not changed after that, so no model change signals
 * are needed. The long texts stay out of memory until text() reads one by the entry's id;
 * paragraphs() builds on text().
 */
#include "look/licenses.h"

#include <QFile>
#include <QRegularExpression>

namespace aktenhort::look {

namespace {

QString resourceText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

LicenseListModel::LicenseListModel(QObject *parent) : QAbstractListModel(parent)
{
    // One line per entry: id, name and licence, separated by tabs.
    const QString index = resourceText(QStringLiteral(":/licenses/index.tsv"));
    for (const QString &line : index.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        // A line must split into exactly three fields. Empty fields count, so a trailing tab makes
        // four and the line is left out.
        if (fields.size() == 3)
            m_entries.push_back({fields[0], fields[1], fields[2]});
    }
}

int LicenseListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant LicenseListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry &entry = m_entries[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return entry.name;
    case LicenseRole:
        return entry.license;
    default:
        return {};
    }
}

QHash<int, QByteArray> LicenseListModel::roleNames() const
{
    return {{NameRole, "name"}, {LicenseRole, "license"}};
}

QString LicenseListModel::text(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return resourceText(QStringLiteral(":/licenses/%1.txt").arg(m_entries[std::size_t(row)].id));
}

QStringList LicenseListModel::paragraphs(int row) const
{
    static const QRegularExpression blankLines(QStringLiteral("\\n[ \\t]*\\n"));
    QStringList blocks = text(row).split(blankLines, Qt::SkipEmptyParts);
    for (QString &block : blocks)
        block = block.trimmed();
    // Trimming can empty a block that SkipEmptyParts kept: "a\n\n\n" splits into "a" and "\n", and
    // the second is removed here.
    blocks.removeAll(QString());
    return blocks;
}

} // namespace aktenhort::look
