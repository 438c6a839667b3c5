#pragma once

#include <QString>

namespace aktenhort {

// Whether the file at path is of a type that can run commands when the
// desktop opens it: programs, scripts, desktop entries, Java archives,
// AppImages, Windows programs, installers and shortcuts. Judged by its name
// and by its content, so a program named "*.pdf" counts too.
bool mayRunCode(const QString &path);

} // namespace aktenhort
