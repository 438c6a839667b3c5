#pragma once

#include "ui/ui_port.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace aktenhort::test {

// Answers the flows' questions from a script and records what was asked and
// the notices shown.
class ScriptedUiPort : public QObject, public UiPort {
public:
    QList<std::optional<QString>> qrAnswers;       // one per QR dialog, in order
    QList<std::optional<QString>> passwordAnswers; // one per password dialog
    int qrDialogs = 0;
    int passwordDialogs = 0;
    QStringList notices;
    QList<QPair<QString, QString>> picturesShown; // path, title
    QStringList filesOpened;
    // Called while a picture is "on screen"; the viewer closes when it returns.
    std::function<void()> whilePictureShown;
    bool refuseOpenFile = false;

    QCoro::Task<std::optional<QString>> askQrPayload() override
    {
        ++qrDialogs;
        co_return qrAnswers.isEmpty() ? std::nullopt : qrAnswers.takeFirst();
    }
    void showNotice(const QString &text) override { notices.append(text); }

    QCoro::Task<std::optional<QString>> askPassword() override
    {
        ++passwordDialogs;
        co_return passwordAnswers.isEmpty() ? std::nullopt : passwordAnswers.takeFirst();
    }
    QCoro::Task<void> showPicture(QString filePath, QString title) override
    {
        picturesShown.append({filePath, title});
        if (whilePictureShown)
            whilePictureShown();
        co_return;
    }
    QCoro::Task<void> openFile(QString filePath) override
    {
        if (refuseOpenFile)
            throw std::runtime_error("Die Datei konnte nicht an den Desktop übergeben werden.");
        filesOpened.append(filePath);
        co_return;
    }
};

} // namespace aktenhort::test
