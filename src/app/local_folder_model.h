#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>

namespace aktenhort::app {

// One local folder as the product's file dialog lists it: folders first,
// then the files that pass the name filters, each group sorted by name
// (case-insensitive, in the order of the user's language); hidden entries
// are left out. Folders are read on a worker thread, so a folder with many
// thousand entries does not hold up the window; a read overtaken by the next
// one is dropped. The files ticked (or, with `multiple` off, the one file
// chosen) belong to the folder shown and are forgotten when it changes.
class LocalFolderModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString folder READ folder NOTIFY folderChanged)
    Q_PROPERTY(bool atRoot READ atRoot NOTIFY folderChanged)
    Q_PROPERTY(
        QStringList nameFilters READ nameFilters WRITE setNameFilters NOTIFY nameFiltersChanged)
    Q_PROPERTY(bool multiple READ multiple WRITE setMultiple NOTIFY multipleChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    // A German sentence when the folder shows nothing, else empty.
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(int chosenCount READ chosenCount NOTIFY chosenChanged)

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        IsFolderRole,
        SizeTextRole,       // empty for folders
        AccessibleNameRole, // "{name}, Ordner" or "{name}, {size}"
        ChosenRole,
    };

    struct Entry {
        QString name;
        bool folder = false;
        qint64 size = 0;
        bool chosen = false;
    };

    struct Reading {
        QList<Entry> entries;
        bool readable = false;
        bool filteredOut = false; // files were there, but none passed the filters
    };

    explicit LocalFolderModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString folder() const { return m_folder; }
    bool atRoot() const;
    QStringList nameFilters() const { return m_nameFilters; }
    void setNameFilters(const QStringList &filters);
    bool multiple() const { return m_multiple; }
    void setMultiple(bool multiple);
    bool loading() const { return m_loading; }
    QString message() const;
    int chosenCount() const;

    // Shows `folder` (an absolute path).
    Q_INVOKABLE void open(const QString &folder);
    // Shows the folder above; the folder left becomes the current entry.
    Q_INVOKABLE void openParent();
    // What a person typed or pasted into the path field: a folder is opened,
    // a file's folder is opened with that file chosen. "~", paths relative
    // to the folder shown and file URLs are understood. Empty when it went
    // there, else a German sentence why not.
    Q_INVOKABLE QString go(const QString &typed);
    // Ticks or unticks a file; with `multiple` off a chosen file replaces
    // the one before, and a folder row clears the choice.
    Q_INVOKABLE void setChosen(int row, bool chosen);
    // The chosen files, in the order shown.
    Q_INVOKABLE QList<QUrl> chosenUrls() const;

    // Whether the folder shown lists name: "folder", "file" or empty.
    Q_INVOKABLE QString kindOf(const QString &name) const;
    // The URL of name in the folder shown.
    Q_INVOKABLE QUrl urlOf(const QString &name) const;
    // The glob patterns of file dialog name filters: the words in the
    // parentheses of each ("Archive (*.zip *.gz)"), or the whole filter.
    static QStringList patternsOf(const QStringList &nameFilters);
    // Reads and sorts a folder (blocking). `keep` is a file name listed even
    // when hidden.
    static Reading read(const QString &folder, const QStringList &patterns,
                        const QString &keep = {});

signals:
    void folderChanged();
    void nameFiltersChanged();
    void multipleChanged();
    void stateChanged();
    void chosenChanged();
    // After a read: the row to make current (a typed file, the folder just
    // left), or -1.
    void loaded(int currentRow);

private:
    void reload(const QString &current);
    QCoro::Task<> readFolder(quint64 generation, QString current);
    void apply(quint64 generation, Reading reading, const QString &current);
    int rowOf(const QString &name) const;
    // Sets every row's tick to wanted(row, ticked before).
    void mark(const std::function<bool(int, bool)> &wanted);

    QString m_folder;
    QStringList m_nameFilters;
    bool m_multiple = false;
    bool m_loading = false;
    bool m_readable = true;
    bool m_filteredOut = false;
    QList<Entry> m_entries;
    quint64 m_generation = 0;
    QString m_pendingFile; // a typed file, chosen once its folder is read
};

} // namespace aktenhort::app
