#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace aktenhort::app {

// Which file dialog the upload flows open, and where ours starts. The
// desktop's own dialog is used where the platform theme offers one; Qt's
// stand-in for the others is English and poorly named for screen readers,
// so there the product shows its own. AKTENHORT_FILE_DIALOG=builtin forces
// the product's dialog (tests, and desktops whose native one misbehaves).
class FileDialogs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The folder the product's dialog opens in: the home folder at first,
    // then the folder it was last left in during this run.
    Q_PROPERTY(QString lastFolder READ lastFolder WRITE setLastFolder NOTIFY lastFolderChanged)

public:
    explicit FileDialogs(QObject *parent = nullptr);

    // Asked at each opening: the variable or the platform theme may differ
    // between runs of the tests in one process.
    Q_INVOKABLE bool useNative() const;

    // The URL of the file name in folder, as a save dialog proposes it.
    Q_INVOKABLE QUrl fileUrl(const QString &folder, const QString &name) const;

    QString lastFolder() const { return m_lastFolder; }
    void setLastFolder(const QString &folder);

signals:
    void lastFolderChanged();

private:
    QString m_lastFolder;
};

} // namespace aktenhort::app
