#pragma once

// The ways a user leaves a page: its back control, Escape, Alt+Left and the
// mouse's back button. Tests take them as rows of a table (column "how").

#include <QPoint>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>

namespace aktenhort::test {

inline void addWaysBack()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("back control") << "button";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("Alt+Left") << "altLeft";
    QTest::newRow("mouse back button") << "mouse";
}

// Goes back the way `how` names; the mouse's back button is clicked at
// `inside`, a point of the page.
inline void goBack(QQuickWindow *window, const QString &how, QQuickItem *backControl, QPoint inside)
{
    if (how == QLatin1String("button")) {
        const QPointF centre =
            backControl->mapToScene(QPointF(backControl->width() / 2, backControl->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    } else if (how == QLatin1String("escape")) {
        QTest::keyClick(window, Qt::Key_Escape);
    } else if (how == QLatin1String("altLeft")) {
        QTest::keyClick(window, Qt::Key_Left, Qt::AltModifier);
    } else {
        QTest::mouseClick(window, Qt::BackButton, Qt::NoModifier, inside);
    }
}

} // namespace aktenhort::test
