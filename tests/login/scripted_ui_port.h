#pragma once

#include "ui/ui_port.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <optional>

namespace aktenhort::test {

// Answers the flows' questions from a script and records the notices.
class ScriptedUiPort : public QObject, public UiPort {
public:
    QList<std::optional<QString>> qrAnswers;  // one per QR dialog, in order
    int qrDialogs = 0;
    QStringList notices;

    QCoro::Task<std::optional<QString>> askQrPayload() override
    {
        ++qrDialogs;
        co_return qrAnswers.isEmpty() ? std::nullopt : qrAnswers.takeFirst();
    }
    void showNotice(const QString &text) override { notices.append(text); }
};

} // namespace aktenhort::test
