/*
 * Gives a viewer the URL of a local picture and, after a failed load, works out the reason.
 * Setting a path clears the old reason; diagnose() then runs problemOf() on a worker thread and
 * stores its sentence only if object and path still match.
 */
#include "app/picture_file.h"

#include "util/off_thread.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>

#include <QCoro/QCoroTask>

namespace aktenhort::app {

PictureFile::PictureFile(QObject *parent) : QObject(parent) {}

void PictureFile::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    // Cleared before pathChanged, so its listeners never see the new path with the old reason.
    setProblem({});
    emit pathChanged();
}

QUrl PictureFile::url() const
{
    // fromLocalFile escapes "#", "?" and "%" in file names, which a string
    // "file://" + path would not.
    return m_path.isEmpty() ? QUrl() : QUrl::fromLocalFile(m_path);
}

void PictureFile::diagnose()
{
    // The file is read off the UI thread; its path and the text travel
    // through offThread's own hand-off, which ThreadSanitizer can follow.
    [](QPointer<PictureFile> self, QString path) -> QCoro::Task<> {
        // Object and path are parameters, copied into the coroutine's frame; captures would die
        // with the temporary lambda.
        auto look = offThread([path] { return problemOf(path); });
        const QString problem = co_await look;
        if (self && path == self->m_path)
            self->setProblem(problem);
    }(this, m_path);
}

QString PictureFile::problemOf(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return QStringLiteral("Die Datei ist nicht mehr vorhanden.");
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("Die Datei kann nicht gelesen werden.");
    if (file.size() == 0)
        return QStringLiteral("Die Datei ist leer.");
    file.close();

    // Nothing simpler explained the failure, so the content is examined. The last sentence below
    // is what remains, not something detected.
    QImageReader reader(path);
    if (!reader.canRead())
        return QStringLiteral("Die Datei ist kein Bild in einem bekannten Format.");
    const QSize size = reader.size();
    // Four bytes per pixel, in 64 bits: 30000 x 30000 gives 3433 megabytes, where a 32-bit product
    // would overflow. A limit of 0 means no limit.
    const qint64 megabytes = qint64(size.width()) * size.height() * 4 / (1024 * 1024);
    if (size.isValid() && QImageReader::allocationLimit() > 0 &&
        megabytes > QImageReader::allocationLimit())
        return QStringLiteral("Das Bild ist zu groß, um angezeigt zu werden.");
    return QStringLiteral("Das Bild ist beschädigt oder unvollständig.");
}

void PictureFile::setProblem(const QString &problem)
{
    if (problem == m_problem)
        return;
    m_problem = problem;
    emit problemChanged();
}

} // namespace aktenhort::app
