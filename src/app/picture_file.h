#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace aktenhort::app {

// A local picture for the viewer: the address an Image loads it from and,
// once the Image has failed, a German sentence that says why.
class PictureFile : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(QUrl url READ url NOTIFY pathChanged)
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)

public:
    explicit PictureFile(QObject *parent = nullptr);

    QString path() const { return m_path; }
    void setPath(const QString &path);
    QUrl url() const;
    // Empty until diagnose() has found the reason.
    QString problem() const { return m_problem; }

    // Looks at the file on a worker thread and then sets `problem`; a
    // result for a path that has changed meanwhile is dropped.
    Q_INVOKABLE void diagnose();

    // Why the picture at `path` cannot be shown, in a sentence for the user
    // (reads the file's header; blocking).
    static QString problemOf(const QString &path);

signals:
    void pathChanged();
    void problemChanged();

private:
    void setProblem(const QString &problem);

    QString m_path;
    QString m_problem;
};

} // namespace aktenhort::app
