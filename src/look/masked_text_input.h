#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;
class QQuickItem;

namespace aktenhort::look {

// "•" for each of `length` characters.
QString maskOf(qsizetype length);

// A TextInput or TextField (or anything built on Qt Quick's text input).
bool isTextInput(const QObject *object);
// A text input whose echo mode is not Normal.
bool isMaskedInput(const QObject *object);

// The accessible face of a masked text input: its name, role, state, caret
// and selection, but for its text and value one "•" per character.
QAccessibleInterface *maskedTextInputAccessible(QQuickItem *item);

} // namespace aktenhort::look
