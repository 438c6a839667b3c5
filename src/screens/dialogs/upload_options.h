#pragma once

#include "models.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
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

// One opening of the upload options dialog: title, visibility, the chosen
// members, description and password.
class UploadOptionsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the upload flow")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString visibility READ visibility WRITE setVisibility NOTIFY visibilityChanged)
    Q_PROPERTY(bool membersShown READ membersShown NOTIFY visibilityChanged)
    Q_PROPERTY(QString membersText READ membersText NOTIFY membersChanged)
    Q_PROPERTY(QString description MEMBER m_description NOTIFY textsChanged)
    Q_PROPERTY(QString password MEMBER m_password NOTIFY textsChanged)

public:
    // Opens the member picker with the chosen members; the new choice, or
    // none when it was cancelled.
    using MemberPicker =
        std::function<QCoro::Task<std::optional<QList<AccountMember>>>(QList<AccountMember>)>;

    UploadOptionsState(QString title, MemberPicker picker, QObject *parent = nullptr);

    QString title() const { return m_title; }
    QString visibility() const { return m_visibility; }
    void setVisibility(const QString &visibility);
    bool membersShown() const { return m_visibility == u"selected"; }
    // "Mitglieder wählen", or "{n} ausgewählt" once members are chosen.
    QString membersText() const;
    const QList<AccountMember> &chosenMembers() const { return m_members; }
    void setDescription(const QString &text) { m_description = text; }
    void setPassword(const QString &text) { m_password = text; }

    Q_INVOKABLE void pickMembers();
    // "Hochladen": false (and the dialog stays) while "selected" has no members.
    Q_INVOKABLE bool mayConfirm() const;
    UploadOptions options() const;

signals:
    void visibilityChanged();
    void membersChanged();
    void textsChanged();

private:
    QCoro::Task<> runPickMembers();

    QString m_title;
    MemberPicker m_picker;
    QString m_visibility = QStringLiteral("all");
    QList<AccountMember> m_members;
    QString m_description;
    QString m_password;
};

} // namespace aktenhort
