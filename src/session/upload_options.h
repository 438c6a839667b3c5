#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace aktenhort {

// The outcome of the upload options dialog.
struct UploadOptions {
    // The password as typed (absent when empty), the description without
    // surrounding white space (absent when nothing remains).
    UploadOptions(QString visibility, const QString &password, const QString &description,
                  QList<qint64> memberIds);

    QString visibility; // "all", "admin" or "selected"
    std::optional<QString> docPassword;
    std::optional<QString> description;
    QList<qint64> memberIds; // whatever the visibility
};

} // namespace aktenhort
