#pragma once

#include "api/records.h"
#include "screens/busy_frame.h"
#include "session/upload_options.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace aktenhort {

// One opening of the upload options dialog: title, visibility, the chosen
// members, description and password.
class UploadOptionsState : public QObject {
    Q_OBJECT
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

    BusyFrame *m_frame = new BusyFrame(this);
    QString m_title;
    MemberPicker m_picker;
    QString m_visibility = QStringLiteral("all");
    QList<AccountMember> m_members;
    QString m_description;
    QString m_password;
};

} // namespace aktenhort
