#pragma once

// Helpers of the view tests and the screenshot tool: finding items by
// objectName, clicking them, and pictures of windows.

#include <QAccessible>
#include <QDir>
#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>


namespace aktenhort::test {

// Depth first through QObject children and visual children (popups and
// loaded items hang on either).
inline QObject *findByName(QObject *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QObject *child : root->children()) {
        if (QObject *found = findByName(child, name))
            return found;
    }
    if (auto *item = qobject_cast<QQuickItem *>(root)) {
        for (QQuickItem *child : item->childItems()) {
            if (QObject *found = findByName(child, name))
                return found;
        }
    }
    return nullptr;
}

inline QQuickItem *findItem(QQuickWindow *window, const QString &name)
{
    return qobject_cast<QQuickItem *>(findByName(window->contentItem(), name));
}

// Visible on screen: the item and all its ancestors.
inline bool shown(QQuickItem *item)
{
    return item && item->isVisible() && item->opacity() > 0;
}

inline void click(QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Types text into whatever has the focus, one key press per character.
inline void typeText(QWindow *window, const QString &text)
{
    for (const QChar ch : text) {
        const ushort code = ch.toUpper().unicode();
        const auto key = code < 0x7f ? Qt::Key(code) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, window, key, QString(ch), Qt::NoModifier);
    }
}

inline QString accessibleName(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Pictures of windows, to look at: saved into the folder that
// AKTENHORT_SCREENSHOT_DIR names, each once transitions have come to rest.
class Recorder {
public:
    Recorder() : m_folder(qEnvironmentVariable("AKTENHORT_SCREENSHOT_DIR"))
    {
        if (!m_folder.isEmpty())
            QDir().mkpath(m_folder);
    }
    bool enabled() const { return !m_folder.isEmpty(); }
    bool save(QQuickWindow *window, const QString &name, int settleMs = 450) const
    {
        QTest::qWait(settleMs);
        return window->grabWindow().save(QDir(m_folder).filePath(name + QStringLiteral(".png")));
    }

private:
    QString m_folder;
};

} // namespace aktenhort::test
