/*
 * Decides between the desktop's file dialog and the product's own, and remembers the folder in
 * which the latter starts.
 */
#include "app/file_dialogs.h"

#include <QDir>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformtheme.h>

namespace aktenhort::app {

FileDialogs::FileDialogs(QObject *parent) : QObject(parent), m_lastFolder(QDir::homePath()) {}

bool FileDialogs::useNative() const
{
    if (qEnvironmentVariable("AKTENHORT_FILE_DIALOG") == u"builtin")
        return false;
    // The theme pointer may be null, in which case the product's dialog is used.
    const QPlatformTheme *theme = QGuiApplicationPrivate::platformTheme();
    return theme && theme->usePlatformNativeDialog(QPlatformTheme::FileDialog);
}

QUrl FileDialogs::fileUrl(const QString &folder, const QString &name) const
{
    return QUrl::fromLocalFile(QDir(folder).filePath(name));
}

void FileDialogs::setLastFolder(const QString &folder)
{
    // An empty path keeps the last folder, and an unchanged one emits nothing.
    if (folder.isEmpty() || folder == m_lastFolder)
        return;
    m_lastFolder = folder;
    emit lastFolderChanged();
}

} // namespace aktenhort::app
