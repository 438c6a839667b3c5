/*
 * Checks the generated colour scheme at three levels: single colours through HCT and back, whole
 * schemes against a JSON reference file, and the QML theme both as a C++ object and as the
 * singleton a QML document sees. The reference file feeds two tables through addRoleRows, one row
 * per seed and role, so a wrong colour is reported by its name. Apart from the round trip and two
 * name comparisons, colours may differ by one step in a channel.
 */
#include "ui/color/hct.h"
#include "ui/color/scheme.h"
#include "ui/fonts.h"
#include "ui/theme.h"

#include <QColor>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSet>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// Refers to the statically linked QML plugin so that the linker keeps it; the "import Aktenhort"
// below relies on it.
Q_IMPORT_QML_PLUGIN(AktenhortPlugin)

using namespace aktenhort::ui;
using namespace aktenhort::ui::color;

namespace {

// Reference schemes of the Material colour library for seven seeds.
QJsonArray referenceSchemes()
{
    QFile file(QStringLiteral(THEME_REFERENCE_FILE));
    // Ends the run rather than return an empty array, over which referenceCoversEveryRole would
    // loop zero times and pass.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("reference file missing: %s", THEME_REFERENCE_FILE);
    return QJsonDocument::fromJson(file.readAll()).object().value("schemes").toArray();
}

Argb argbOf(const QString &hex)
{
    return QColor(hex).rgb();
}

int channelDistance(Argb a, Argb b)
{
    // The largest difference in a single channel, not the sum, with alpha left out: #006a60
    // against #016b5f gives 1.
    return std::max({std::abs(redOf(a) - redOf(b)), std::abs(greenOf(a) - greenOf(b)),
                     std::abs(blueOf(a) - blueOf(b))});
}

// The caller must have added the columns seed, role and expected, in this order, before the first
// row goes in.
void addRoleRows(const QJsonObject &scheme)
{
    const QString seed = scheme.value("seed").toString();
    const QJsonObject roles = scheme.value("roles").toObject();
    for (auto it = roles.begin(); it != roles.end(); ++it) {
        QTest::addRow("%s %s", qPrintable(seed), qPrintable(it.key()))
            << seed << it.key() << it.value().toString();
    }
}

} // namespace

class TestTheme : public QObject {
    Q_OBJECT

private slots:
    void hctRoundTrip_data();
    void hctRoundTrip();
    void schemeMatchesReference_data();
    void schemeMatchesReference();
    void referenceCoversEveryRole();
    void themeIsTheTealScheme_data();
    void themeIsTheTealScheme();
    void themeSingletonInQml();
};

// A colour taken into HCT and solved back is the same colour.
void TestTheme::hctRoundTrip_data()
{
    QTest::addColumn<QString>("hex");
    for (const char *hex : {"#009688", "#ff0000", "#00ff00", "#0000ff", "#ffff00", "#6750a4",
                            "#010203", "#fefefe", "#808080", "#ff00ff"})
        QTest::newRow(hex) << QString::fromLatin1(hex);
}

void TestTheme::hctRoundTrip()
{
    QFETCH(QString, hex);
    const Argb argb = argbOf(hex);
    const Hct hct = Hct::fromArgb(argb);
    // No tolerance here: hue, chroma and tone together must lead back to exactly the same red,
    // green and blue.
    QCOMPARE(channelDistance(argbFromHct(hct.hue, hct.chroma, hct.tone), argb), 0);
}

void TestTheme::schemeMatchesReference_data()
{
    QTest::addColumn<QString>("seed");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("expected");
    for (const auto &scheme : referenceSchemes())
        addRoleRows(scheme.toObject());
}

void TestTheme::schemeMatchesReference()
{
    QFETCH(QString, seed);
    QFETCH(QString, role);
    QFETCH(QString, expected);
    const auto parsed = roleFromName(role);
    // A role name the code does not know fails here, before the result is dereferenced.
    QVERIFY2(parsed, qPrintable(role));
    const Argb actual = Scheme::tonalSpotLight(argbOf(seed)).color(*parsed);
    QVERIFY2(
        channelDistance(actual, argbOf(expected)) <= 1,
        qPrintable(
            QStringLiteral("%1 instead of %2").arg(QColor(actual).name(), expected.toLower())));
}

// Compares the names as sets, so both a role without a reference value and a reference name
// without a role fail. Without this, a role missing from the file would simply have no row in
// schemeMatchesReference. The loop needs the roles to be numbered from 0 to kRoleCount - 1.
void TestTheme::referenceCoversEveryRole()
{
    for (const auto &scheme : referenceSchemes()) {
        QSet<QString> names;
        for (int i = 0; i < kRoleCount; ++i)
            names.insert(roleName(Role(i)));
        const QStringList keys = scheme.toObject().value("roles").toObject().keys();
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()), names);
    }
}

void TestTheme::themeIsTheTealScheme_data()
{
    QTest::addColumn<QString>("seed");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("expected");
    for (const auto &scheme : referenceSchemes()) {
        // Keeps the one seed that a Theme is expected to have as constructed, with nothing set on
        // it.
        if (scheme.toObject().value("seed").toString().compare("#009688", Qt::CaseInsensitive) == 0)
            addRoleRows(scheme.toObject());
    }
}

// Every role is a property of the QML theme under its Material name.
void TestTheme::themeIsTheTealScheme()
{
    QFETCH(QString, role);
    QFETCH(QString, expected);
    Theme theme;
    const QVariant value = theme.property(role.toLatin1().constData());
    // property() gives an invalid variant for an unknown name. Unchecked, it would turn into black
    // and look like a wrong colour instead of a missing property.
    QVERIFY2(value.isValid(), qPrintable(role));
    QVERIFY(channelDistance(value.value<QColor>().rgb(), argbOf(expected)) <= 1);
}

void TestTheme::themeSingletonInQml()
{
    installFonts();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Aktenhort
        QtObject {
            property color fill: Theme.primary
            property color container: Theme.surfaceContainerHighest
            property string text: Theme.fontFamily
            property string icons: Theme.iconFontFamily
        })",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    // create() returns null when the import or the document fails, and errorString() then tells
    // why. The object is declared after the engine, so it is destroyed first.
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("fill").value<QColor>().name(), QStringLiteral("#006a60"));
    QVERIFY(channelDistance(object->property("container").value<QColor>().rgb(),
                            argbOf("#DDE4E1")) <= 1);
    QCOMPARE(object->property("text").toString(), QStringLiteral("Roboto"));
    QCOMPARE(object->property("icons").toString(), QStringLiteral("Material Icons"));
}

// Fonts and Qt Quick need a GUI application object, so the guiless main would not do here.
QTEST_MAIN(TestTheme)
#include "test_theme.moc"
