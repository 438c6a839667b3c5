#include "look/accessibility.h"

#include "look/masked_text_input.h"

#include <QAccessible>
#include <QMetaProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickitem_p.h>

#include <memory>

namespace aktenhort::look {

namespace {

// What the control draws and Qt Quick 6.4 does not report: a disabled
// control is heard as enabled, and a checkable button's check only when
// its QML says so.
void addDrawnStates(const QQuickItem *item, QAccessible::State &state)
{
    if (!item->isEnabled())
        state.disabled = true;
    if (item->property("checkable").toBool()) {
        state.checkable = true;
        // CheckBox.checkState: Unchecked, PartiallyChecked, Checked.
        const QVariant checkState = item->property("checkState");
        if (checkState.isValid() && checkState.toInt() == Qt::PartiallyChecked)
            state.checkStateMixed = true;
        else
            state.checked = item->property("checked").toBool();
    }
}

// Qt Quick's own face of an item, with the states that Qt Quick 6.4 leaves
// out although the control draws them.
class DrawnStateAccessible : public QAccessibleQuickItem {
public:
    using QAccessibleQuickItem::QAccessibleQuickItem;

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleQuickItem::state();
        if (QQuickItem *it = item())
            addDrawnStates(it, s);
        return s;
    }
};

// Watches an item whose accessible face was made: tells clients when its
// enabled state changes (Qt Quick 6.4 does not), and for a text input drops
// the face when the echo mode changes, so that the next query picks the
// face that fits the new mode.
class ItemWatcher : public QObject {
    Q_OBJECT

public:
    static void watch(QQuickItem *item)
    {
        if (item->findChild<ItemWatcher *>(QString(), Qt::FindDirectChildrenOnly))
            return;
        auto *watcher = new ItemWatcher(item);
        connect(item, &QQuickItem::enabledChanged, watcher, &ItemWatcher::enabledChanged);
        if (!isTextInput(item))
            return;
        const QMetaObject *meta = item->metaObject();
        const QMetaProperty echoMode = meta->property(meta->indexOfProperty("echoMode"));
        if (echoMode.hasNotifySignal()) {
            const QMetaObject *own = watcher->metaObject();
            connect(item, echoMode.notifySignal(), watcher,
                    own->method(own->indexOfSlot("forget()")));
        }
    }

public slots:
    void forget()
    {
        if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(parent()))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    }

    void enabledChanged()
    {
        if (!QAccessible::isActive())
            return;
        QAccessible::State changed;
        changed.disabled = true;
        QAccessibleStateChangeEvent event(parent(), changed);
        QAccessible::updateAccessibility(&event);
    }

private:
    using QObject::QObject;
};

QAccessibleInterface *itemFactory(const QString &className, QObject *object)
{
    // Asked for every class of the object's hierarchy, most derived first;
    // answering at QQuickTextInput covers TextInput and TextField alike.
    if (className == QLatin1String("QQuickTextInput") && isMaskedInput(object)) {
        auto *item = static_cast<QQuickItem *>(object);
        ItemWatcher::watch(item);
        return maskedTextInputAccessible(item);
    }
    // Every other item: Qt Quick's face as Qt Quick would make it (only for
    // items that are accessible), with the drawn states added.
    if (className != QLatin1String("QQuickItem"))
        return nullptr;
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || !QQuickItemPrivate::get(item)->isAccessible)
        return nullptr;
    ItemWatcher::watch(item);
    return new DrawnStateAccessible(item);
}

QAccessible::UpdateHandler g_previousHandler = nullptr;

void maskingUpdateHandler(QAccessibleEvent *event)
{
    const std::unique_ptr<QAccessibleEvent> replacement = maskedNotification(event);
    QAccessibleEvent *forwarded = replacement ? replacement.get() : event;
    if (g_previousHandler) {
        g_previousHandler(forwarded);
        return;
    }
    // No handler before ours: let Qt deliver to the platform as it would.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(forwarded);
    QAccessible::installUpdateHandler(&maskingUpdateHandler);
}

} // namespace

std::unique_ptr<QAccessibleEvent> maskedNotification(QAccessibleEvent *event)
{
    QObject *object = event->object();
    if (!object) {
        if (QAccessibleInterface *iface = event->accessibleInterface())
            object = iface->object();
    }
    if (!isMaskedInput(object))
        return nullptr;
    switch (event->type()) {
    case QAccessible::TextInserted: {
        auto *e = static_cast<QAccessibleTextInsertEvent *>(event);
        return std::make_unique<QAccessibleTextInsertEvent>(object, e->changePosition(),
                                                            maskOf(e->textInserted().size()));
    }
    case QAccessible::TextRemoved: {
        auto *e = static_cast<QAccessibleTextRemoveEvent *>(event);
        return std::make_unique<QAccessibleTextRemoveEvent>(object, e->changePosition(),
                                                            maskOf(e->textRemoved().size()));
    }
    case QAccessible::TextUpdated: {
        auto *e = static_cast<QAccessibleTextUpdateEvent *>(event);
        return std::make_unique<QAccessibleTextUpdateEvent>(object, e->changePosition(),
                                                            maskOf(e->textRemoved().size()),
                                                            maskOf(e->textInserted().size()));
    }
    default:
        return nullptr;
    }
}

void installAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&itemFactory);
    g_previousHandler = QAccessible::installUpdateHandler(&maskingUpdateHandler);
}

} // namespace aktenhort::look

#include "accessibility.moc"
