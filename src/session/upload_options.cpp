/*
 * Normalises the dialog's input: a password of two spaces is kept as it is, while a description of
 * two spaces counts as absent.
 */
#include "session/upload_options.h"

namespace aktenhort {

UploadOptions::UploadOptions(QString visibility, const QString &password,
                             const QString &description, QList<qint64> memberIds)
    : visibility(std::move(visibility)), memberIds(std::move(memberIds))
{
    if (!password.isEmpty())
        docPassword = password;
    if (const QString trimmed = description.trimmed(); !trimmed.isEmpty())
        this->description = trimmed;
}

} // namespace aktenhort
