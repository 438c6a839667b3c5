/*
 * Decides from a file's name and its content whether opening it could start code. The check goes
 * from cheap to costly: first the suffix against a fixed list, then the MIME type the name
 * suggests, then the type the bytes suggest. One hit is enough, so a harmless name cannot outweigh
 * telling content, nor the other way round. Both lists are constants that no call changes.
 */
#include "util/runnable_file.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>

#include <algorithm>

namespace aktenhort {

namespace {

// Types that run code, and everything derived from them (shell, Python,
// Perl scripts derive from application/x-executable).
const QSet<QString> kRunnableTypes{
    QStringLiteral("application/x-executable"),
    QStringLiteral("application/x-pie-executable"),
    QStringLiteral("application/x-sharedlib"),
    QStringLiteral("application/x-shellscript"),
    QStringLiteral("application/x-desktop"),
    QStringLiteral("application/x-java-archive"),
    QStringLiteral("application/x-java-jnlp-file"),
    QStringLiteral("application/vnd.appimage"),
    QStringLiteral("application/x-ms-dos-executable"),
    QStringLiteral("application/x-msdownload"),
    QStringLiteral("application/vnd.microsoft.portable-executable"),
    QStringLiteral("application/x-msi"),
    QStringLiteral("application/x-ms-shortcut"),
    QStringLiteral("application/x-bat"),
    QStringLiteral("text/vbscript"),
    QStringLiteral("application/x-ms-wim"),
    QStringLiteral("application/vnd.debian.binary-package"),
    QStringLiteral("application/x-rpm"),
};

// Windows and installer endings the desktop's type database may not know.
const QSet<QString> kRunnableSuffixes{
    QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("scr"), QStringLiteral("pif"),
    QStringLiteral("bat"), QStringLiteral("cmd"), QStringLiteral("ps1"), QStringLiteral("psm1"),
    QStringLiteral("vbs"), QStringLiteral("vbe"), QStringLiteral("js"),  QStringLiteral("jse"),
    QStringLiteral("wsf"), QStringLiteral("wsh"), QStringLiteral("hta"), QStringLiteral("cpl"),
    QStringLiteral("msi"), QStringLiteral("msp"), QStringLiteral("lnk"), QStringLiteral("reg"),
    QStringLiteral("jar"), QStringLiteral("run"), QStringLiteral("sh"),  QStringLiteral("desktop"),
    QStringLiteral("appimage"), QStringLiteral("command"), QStringLiteral("url"),
};

bool runnable(const QMimeType &type)
{
    if (!type.isValid())
        return false;
    if (kRunnableTypes.contains(type.name()))
        return true;
    // Catches types that are not listed themselves: a script type derived from
    // application/x-executable is found through its parent.
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(),
                       [](const QString &name) { return kRunnableTypes.contains(name); });
}

} // namespace

bool mayRunCode(const QString &path)
{
    const QFileInfo info(path);
    // suffix() is the part after the last dot and the list is in lower case, so "Rechnung.pdf.EXE"
    // gives "exe" and matches.
    if (kRunnableSuffixes.contains(info.suffix().toLower()))
        return true;
    const QMimeDatabase types;
    // Two separate lookups, since a combined one would let the name win: for a shell script named
    // "a.pdf" the first sees a PDF and the second the script.
    return runnable(types.mimeTypeForFile(info, QMimeDatabase::MatchExtension)) ||
           runnable(types.mimeTypeForFile(info, QMimeDatabase::MatchContent));
}

} // namespace aktenhort
