/*
 * Recognises masked text inputs and gives assistive technology a view of them that replaces the
 * characters with bullets. Properties and methods of the input are reached by name through Qt's
 * meta-object system, so no private Qt Quick header is needed. The accessible object keeps no copy
 * of the input's state: each query reads the item afresh. The clear text passes through
 * clearText(), whose callers take its length or compare it with the name, while returned text is
 * built by maskOf().
 */
#include "look/masked_text_input.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickItem>
#include <QQuickWindow>

namespace aktenhort::look {

// Matches by class name, because QQuickTextInput is private to Qt Quick. inherits() also accepts
// derived classes, which is how a TextField qualifies. Null gives false.
bool isTextInput(const QObject *object)
{
    return object && object->inherits("QQuickTextInput");
}

// The type check comes first, so null and objects of other kinds return false before the property
// is read.
bool isMaskedInput(const QObject *object)
{
    // TextInput.EchoMode: Normal = 0, NoEcho, Password, PasswordEchoOnEdit.
    return isTextInput(object) && object->property("echoMode").toInt() != 0;
}

QString maskOf(qsizetype length)
{
    // A negative length counts as zero; a length of 3 gives "•••".
    return QString(qMax<qsizetype>(length, 0), QChar(0x2022)); // •
}

namespace {

// The object behind an item's `Accessible` attached properties, if QML made
// one.
QObject *accessibleAttached(const QObject *item)
{
    // Looks at direct children, since QML makes the item the parent of its attached objects.
    for (QObject *child : item->children()) {
        if (child->inherits("QQuickAccessibleAttached"))
            return child;
    }
    return nullptr;
}

// The accessible face of a masked text input. It tells the field's name,
// role, state, caret and selection, but its text and value are one "•" per
// character. Qt Quick's own interface for text inputs hands the clear text
// out, so masked inputs get this one instead.
class MaskedTextInputAccessible : public QAccessibleObject,
                                  public QAccessibleTextInterface,
                                  public QAccessibleActionInterface {
public:
    // QAccessibleObject tracks the item with a guarded pointer, so object() turns null once the
    // item is destroyed. That is why methods below test item() before using it.
    explicit MaskedTextInputAccessible(QQuickItem *item) : QAccessibleObject(item) {}

    QWindow *window() const override { return item() ? item()->window() : nullptr; }

    QRect rect() const override
    {
        QQuickItem *it = item();
        if (!it || !it->window())
            return {};
        // Accessibility clients expect screen coordinates, not coordinates within the window.
        const QPointF topLeft = it->mapToGlobal(QPointF(0, 0));
        return QRect(topLeft.toPoint(), QSize(qRound(it->width()), qRound(it->height())));
    }

    // The nearest ancestor item with an accessible face, else the window.
    QAccessibleInterface *parent() const override
    {
        QQuickItem *it = item();
        if (!it)
            return nullptr;
        for (QQuickItem *p = it->parentItem(); p; p = p->parentItem()) {
            if (p == it->window()->contentItem())
                break;
            if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(p))
                return iface;
        }
        // Reached when no ancestor below the window's content item has an accessible interface.
        return it->window() ? QAccessible::queryAccessibleInterface(it->window()) : nullptr;
    }

    // The field is a leaf in the accessibility tree, so there is no child to return, count or
    // find.
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QAccessible::Role role() const override
    {
        if (QObject *attached = accessibleAttached(object())) {
            bool ok = false;
            const int role = attached->property("role").toInt(&ok);
            // NoRole and Client count as unset. They fall through to EditableText, as does an item
            // without attached properties.
            if (ok && role != QAccessible::NoRole && role != QAccessible::Client)
                return QAccessible::Role(role);
        }
        return QAccessible::EditableText;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        QQuickItem *it = item();
        if (!it) {
            s.invalid = true;
            return s;
        }
        // An enabled input is focusable even when it is left out of the tab order.
        s.focusable = it->activeFocusOnTab() || it->isEnabled();
        s.focused = it->hasActiveFocus();
        s.disabled = !it->isEnabled();
        // isVisible() ignores opacity, so a fully transparent item has to be tested for
        // separately.
        s.invisible = !it->isVisible() || qFuzzyIsNull(it->opacity());
        s.readOnly = it->property("readOnly").toBool();
        s.editable = !s.readOnly;
        // Fixed to true, because this class is meant for masked inputs. Nothing in it reads
        // echoMode, so its answers stay masked for as long as it serves the item.
        s.passwordEdit = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text type) const override
    {
        switch (type) {
        case QAccessible::Name:
        case QAccessible::Description: {
            QString value = attachedText(type == QAccessible::Name ? "name" : "description");
            // Qt Quick blanks the name of password fields; the field's label
            // (or placeholder) names it instead.
            if (type == QAccessible::Name && value.isEmpty()) {
                value = object()->property("label").toString();
                if (value.isEmpty())
                    value = object()->property("placeholderText").toString();
            }
            // Never repeat the secret, whatever the name was bound to.
            const QString secret = clearText();
            // The isEmpty() test is needed because every string contains the empty one: without it
            // an empty field would lose its name. With the text "abc", the name "Code abc" is
            // withheld and "Code" is returned.
            return (!secret.isEmpty() && value.contains(secret)) ? QString() : value;
        }
        case QAccessible::Value:
            return maskOf(characterCount());
        default:
            return {};
        }
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The caller casts the void pointer straight back to the interface it asked for. With
        // several base classes these have different addresses, so the cast to the exact base must
        // happen here; returning plain "this" would point at the wrong one.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return QAccessibleObject::interface_cast(type);
    }

    // Actions: only taking the focus.
    QStringList actionNames() const override { return {setFocusAction()}; }
    void doAction(const QString &name) override
    {
        // Other action names are ignored.
        if (name == setFocusAction() && item())
            item()->forceActiveFocus(Qt::OtherFocusReason);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    // Text: "•" for every character; the caret and selection are real.
    void selection(int index, int *start, int *end) const override
    {
        const int from = object()->property("selectionStart").toInt();
        const int to = object()->property("selectionEnd").toInt();
        // There is at most one selection, at index 0. With selectionStart 2 and selectionEnd 5,
        // index 0 yields 2 and 5, while index 1 yields 0 and 0.
        if (index != 0 || from == to) {
            *start = 0;
            *end = 0;
            return;
        }
        *start = from;
        *end = to;
    }
    int selectionCount() const override
    {
        return object()->property("selectionStart").toInt() !=
                       object()->property("selectionEnd").toInt()
                   ? 1
                   : 0;
    }
    // A text input holds a single selection, so adding one replaces the current one, and the index
    // passed to the next two methods has no meaning.
    void addSelection(int start, int end) override { select(start, end); }
    void removeSelection(int) override { QMetaObject::invokeMethod(object(), "deselect"); }
    void setSelection(int, int start, int end) override { select(start, end); }
    int cursorPosition() const override { return object()->property("cursorPosition").toInt(); }
    void setCursorPosition(int position) override
    {
        // With five characters, position 9 becomes 5 and position -1 becomes 0.
        object()->setProperty("cursorPosition", qBound(0, position, characterCount()));
    }

    QString text(int startOffset, int endOffset) const override
    {
        const int n = characterCount();
        // The end is settled first because it is the upper bound for the start. With five
        // characters, (3, -1) becomes 3 to 5 and gives two bullets, and (7, 4) becomes 4 to 4 and
        // gives none.
        if (endOffset < 0 || endOffset > n)
            endOffset = n;
        startOffset = qBound(0, startOffset, endOffset);
        return maskOf(endOffset - startOffset);
    }

    // A masked text is one run of equal characters: it can be read
    // character by character, and any larger unit is the whole text.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *start,
                         int *end) const override
    {
        // With five characters, offset 2 gives the range 2 to 3. Offset 5, just behind the last
        // character, gives nothing and offsets of -1.
        if (boundary == QAccessible::CharBoundary)
            return range(offset, offset + 1, start, end);
        return range(0, characterCount(), start, end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *start,
                             int *end) const override
    {
        if (boundary == QAccessible::CharBoundary)
            return range(offset - 1, offset, start, end);
        // The larger unit is the whole text, so nothing comes before it; -1 makes range() report
        // that. textAfterOffset() does the same.
        return range(-1, -1, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *start,
                            int *end) const override
    {
        if (boundary == QAccessible::CharBoundary)
            return range(offset + 1, offset + 2, start, end);
        return range(-1, -1, start, end);
    }
    // Counts UTF-16 units, as the input's cursor positions do, so a character outside the basic
    // plane yields two bullets and offsets still agree with the caret.
    int characterCount() const override { return int(clearText().size()); }

    QRect characterRect(int offset) const override
    {
        QQuickItem *it = item();
        QRectF local;
        if (!it || !it->window() ||
            !QMetaObject::invokeMethod(it, "positionToRectangle", Q_RETURN_ARG(QRectF, local),
                                       Q_ARG(int, offset)))
            return {};
        // Rounds outwards, so that a caret or character at fractional coordinates is fully
        // covered.
        return QRectF(it->mapToGlobal(local.topLeft()), local.size()).toAlignedRect();
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        QQuickItem *it = item();
        // Remains -1, meaning no position, if the call by name does not go through.
        int position = -1;
        if (!it || !it->window())
            return -1;
        const QPointF local = it->mapFromGlobal(QPointF(point));
        QMetaObject::invokeMethod(it, "positionAt", Q_RETURN_ARG(int, position),
                                  Q_ARG(qreal, local.x()), Q_ARG(qreal, local.y()));
        return position;
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *start, int *end) const override
    {
        *start = 0;
        *end = 0;
        return {};
    }

private:
    // The constructor accepts nothing but a QQuickItem, so the cast needs no check; a null object
    // stays null.
    QQuickItem *item() const { return static_cast<QQuickItem *>(object()); }
    QString clearText() const
    {
        return object() ? object()->property("text").toString() : QString();
    }
    QString attachedText(const char *property) const
    {
        QObject *attached = accessibleAttached(object());
        return attached ? attached->property(property).toString() : QString();
    }

    void select(int start, int end)
    {
        QMetaObject::invokeMethod(object(), "select", Q_ARG(int, start), Q_ARG(int, end));
    }

    // The masked characters from..to, or nothing (offsets -1) outside.
    QString range(int from, int to, int *start, int *end) const
    {
        // from is included and to is not. An empty range is refused too, so asking for the whole
        // of an empty text also gives offsets of -1.
        if (from < 0 || to > characterCount() || from >= to) {
            *start = -1;
            *end = -1;
            return {};
        }
        *start = from;
        *end = to;
        return maskOf(to - from);
    }
};

} // namespace

// Does not check the item, so call it for inputs that isMaskedInput() accepts. No pointer is kept
// here: the receiver takes over the new object.
QAccessibleInterface *maskedTextInputAccessible(QQuickItem *item)
{
    return new MaskedTextInputAccessible(item);
}

} // namespace aktenhort::look
