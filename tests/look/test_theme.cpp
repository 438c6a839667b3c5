/*
 * Compares computed colours, contrast ratios and type sizes with reference data and fixed figures.
 * The reference JSON feeds two table-driven tests, one on Scheme directly and one on the
 * properties of Theme, while a third test makes sure that the JSON itself is complete. The
 * remaining tests use Theme and TypeText as the program does, through the environment, the
 * application font and a QML engine. The environment variable and the application font belong to
 * the whole process, so the tests that change them put them back before their checks, because a
 * failed check leaves the function at once.
 */
#include "look/color/contrast.h"
#include "look/color/hct.h"
#include "look/color/scheme.h"
#include "look/fonts.h"
#include "look/theme.h"
#include "look/type_scale.h"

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

// With a statically linked QML module nothing else refers to the plugin, so the linker could drop
// it; this reference keeps it in and lets "import Aktenhort" resolve in the QML tests.
Q_IMPORT_QML_PLUGIN(AktenhortPlugin)

using namespace aktenhort::look;
using namespace aktenhort::look::color;

namespace {

// Reference schemes of the Material colour library for seven seeds, light
// and dark.
QJsonArray referenceSchemes(bool dark)
{
    // The leading ":/" makes this a Qt resource inside the test program, so the result does not
    // depend on the working directory. For dark it becomes ":/references/tonal_spot_dark.json".
    const QString path = QStringLiteral(":/references/tonal_spot_%1.json")
                             .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    QFile file(path);
    // Aborts the run, since the check macros cannot be used in a function that returns a value,
    // and an empty array would merely give tables without rows.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("reference file missing: %s", qPrintable(path));
    // Malformed JSON or a missing "schemes" key ends up as an empty array here; the count in
    // referenceCoversEveryRole catches that.
    return QJsonDocument::fromJson(file.readAll()).object().value("schemes").toArray();
}

// The result is opaque. Text that QColor cannot parse turns into black, not into an error.
Argb argbOf(const QString &hex)
{
    return QColor(hex).rgb();
}

// The largest of the three channel differences, with alpha left out: #006a60 against #016a5e gives
// max(1, 0, 2) = 2.
int channelDistance(Argb a, Argb b)
{
    return std::max({std::abs(redOf(a) - redOf(b)), std::abs(greenOf(a) - greenOf(b)),
                     std::abs(blueOf(a) - blueOf(b))});
}

// The order of these columns is the order in which addRoleRows streams its values; change both
// together.
void addRoleColumns()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("seed");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("expected");
}

void addRoleRows(const QJsonObject &scheme, bool dark)
{
    const QString seed = scheme.value("seed").toString();
    const QJsonObject roles = scheme.value("roles").toObject();
    for (auto it = roles.begin(); it != roles.end(); ++it) {
        QTest::addRow("%s %s %s", dark ? "dark" : "light", qPrintable(seed), qPrintable(it.key()))
            << dark << seed << it.key() << it.value().toString();
    }
}

} // namespace

// Qt Test calls a slot ending in _data first and then runs the slot of the same name without the
// suffix once per row, so such a pair has to be renamed together. The class has no fields, so
// nothing is carried from one test to the next through it.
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
    void textContrast_data();
    void textContrast();
    void colorSchemeForcedByEnvironment_data();
    void colorSchemeForcedByEnvironment();
    void themeSingletonInQml();
    void typeScaleFollowsTheBaseFont_data();
    void typeScaleFollowsTheBaseFont();
    void typeTextFollowsTheApplicationFont();
};

// A colour taken into HCT and solved back is the same colour.
void TestTheme::hctRoundTrip_data()
{
    QTest::addColumn<QString>("hex");
    // Corners of the RGB cube, near-black, near-white and a middle grey: for the grey the chroma
    // is close to zero, so the hue says almost nothing and the tone has to carry the colour.
    for (const char *hex : {"#009688", "#ff0000", "#00ff00", "#0000ff", "#ffff00", "#6750a4",
                            "#010203", "#fefefe", "#808080", "#ff00ff"})
        QTest::newRow(hex) << QString::fromLatin1(hex);
}

void TestTheme::hctRoundTrip()
{
    QFETCH(QString, hex);
    const Argb argb = argbOf(hex);
    const Hct hct = Hct::fromArgb(argb);
    // No tolerance here, unlike the scheme tests: the solver has to land on the very same 8-bit
    // channels.
    QCOMPARE(channelDistance(argbFromHct(hct.hue, hct.chroma, hct.tone), argb), 0);
}

void TestTheme::schemeMatchesReference_data()
{
    addRoleColumns();
    for (bool dark : {false, true}) {
        for (const auto &scheme : referenceSchemes(dark))
            addRoleRows(scheme.toObject(), dark);
    }
}

void TestTheme::schemeMatchesReference()
{
    QFETCH(bool, dark);
    QFETCH(QString, seed);
    QFETCH(QString, role);
    QFETCH(QString, expected);
    // A role name in the reference that the program does not know fails here, before the result is
    // dereferenced.
    const auto parsed = roleFromName(role);
    QVERIFY2(parsed, qPrintable(role));
    const Argb actual = Scheme::tonalSpot(argbOf(seed), dark).color(*parsed);
    // One step per channel is allowed for rounding: with #006a60 expected, #016a60 passes and
    // #026a60 fails. The expected text is lowered because QColor::name() writes lower-case digits.
    QVERIFY2(
        channelDistance(actual, argbOf(expected)) <= 1,
        qPrintable(
            QStringLiteral("%1 instead of %2").arg(QColor(actual).name(), expected.toLower())));
}

// schemeMatchesReference checks just the roles that the JSON lists, so a role absent there would
// go unnoticed. Comparing the two sets of names finds a role missing on either side.
void TestTheme::referenceCoversEveryRole()
{
    QJsonArray schemes = referenceSchemes(false);
    for (const auto &scheme : referenceSchemes(true))
        schemes.append(scheme);
    // Seven seeds, each in light and dark.
    QCOMPARE(schemes.size(), 14);
    for (const auto &scheme : schemes) {
        QSet<QString> names;
        // The cast relies on the enumerators of Role running from 0 to kRoleCount - 1 without
        // gaps.
        for (int i = 0; i < kRoleCount; ++i)
            names.insert(roleName(Role(i)));
        const QStringList keys = scheme.toObject().value("roles").toObject().keys();
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()), names);
    }
}

void TestTheme::themeIsTheTealScheme_data()
{
    addRoleColumns();
    for (bool dark : {false, true}) {
        for (const auto &scheme : referenceSchemes(dark)) {
            // Keeps the scheme of one seed. The test does not fetch the seed column, because Theme
            // is built from its own seed.
            if (scheme.toObject().value("seed").toString().compare("#009688",
                                                                   Qt::CaseInsensitive) == 0)
                addRoleRows(scheme.toObject(), dark);
        }
    }
}

// Every role is a property of the QML theme under its Material name, in the
// scheme it is set to.
void TestTheme::themeIsTheTealScheme()
{
    QFETCH(bool, dark);
    QFETCH(QString, role);
    QFETCH(QString, expected);
    Theme theme;
    theme.setColorScheme(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    QCOMPARE(theme.dark(), dark);
    // The lookup by name happens at run time, and an unknown name gives an invalid QVariant.
    // Without the check below it would turn into black and could pass for a role that is black.
    const QVariant value = theme.property(role.toLatin1().constData());
    QVERIFY2(value.isValid(), qPrintable(role));
    QVERIFY(channelDistance(value.value<QColor>().rgb(), argbOf(expected)) <= 1);
}

// Every pair of text and the ground the screens put it on reads at 4.5:1 or
// better, in both schemes.
void TestTheme::textContrast_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("text");
    QTest::addColumn<int>("ground");
    const std::pair<Role, Role> pairs[] = {
        {Role::OnSurface, Role::Surface},
        {Role::OnSurface, Role::SurfaceContainerLow},
        {Role::OnSurface, Role::SurfaceContainer},
        {Role::OnSurface, Role::SurfaceContainerHigh},
        {Role::OnSurface, Role::SurfaceContainerHighest},
        {Role::OnSurfaceVariant, Role::Surface},
        {Role::OnSurfaceVariant, Role::SurfaceContainerHigh},
        {Role::OnSurfaceVariant, Role::SurfaceContainerHighest},
        {Role::Primary, Role::Surface},
        {Role::Primary, Role::SurfaceContainerHigh},
        {Role::OnPrimary, Role::Primary},
        {Role::OnPrimaryContainer, Role::PrimaryContainer},
        {Role::OnSecondaryContainer, Role::SecondaryContainer},
        {Role::Error, Role::Surface},
        {Role::Error, Role::SurfaceContainerHigh},
        {Role::OnError, Role::Error},
        {Role::OnErrorContainer, Role::ErrorContainer},
        {Role::InverseOnSurface, Role::InverseSurface},
        {Role::InversePrimary, Role::InverseSurface},
    };
    for (bool dark : {false, true}) {
        // The roles travel through the table as plain ints and are cast back to Role in the test.
        for (const auto &[text, ground] : pairs) {
            QTest::addRow("%s %s on %s", dark ? "dark" : "light", qPrintable(roleName(text)),
                          qPrintable(roleName(ground)))
                << dark << int(text) << int(ground);
        }
    }
}

void TestTheme::textContrast()
{
    QFETCH(bool, dark);
    QFETCH(int, text);
    QFETCH(int, ground);
    const Scheme scheme = Scheme::tonalSpot(Theme::kSeed, dark);
    // Contrast depends on lightness alone, so both colours are reduced to their L* tone first.
    const double ratio = contrast::ratioOfTones(lstarFromArgb(scheme.color(Role(text))),
                                                lstarFromArgb(scheme.color(Role(ground))));
    QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio, 'f', 2)));
}

// The test's session bus has no desktop portal, so "system" is light.
void TestTheme::colorSchemeForcedByEnvironment_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("dark");
    QTest::newRow("unset") << QByteArray() << "system" << false;
    QTest::newRow("dark") << QByteArray("dark") << "dark" << true;
    QTest::newRow("light") << QByteArray("light") << "light" << false;
    // A word that is not recognised falls back to "system" and does not count as a request for
    // dark.
    QTest::newRow("unknown") << QByteArray("Dunkel") << "system" << false;
}

void TestTheme::colorSchemeForcedByEnvironment()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, scheme);
    QFETCH(bool, dark);
    qputenv("AKTENHORT_COLOR_SCHEME", value);
    Theme theme;
    // Theme must have read the variable in its constructor, as it is gone before the first getter
    // runs. Removing it before the checks keeps a failing row from colouring the tests after it.
    qunsetenv("AKTENHORT_COLOR_SCHEME");
    QCOMPARE(theme.colorScheme(), scheme);
    QCOMPARE(theme.dark(), dark);
    QCOMPARE(theme.surface(),
             QColor::fromRgb(Scheme::tonalSpot(Theme::kSeed, dark).color(Role::Surface)));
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
    // create() returns null when the QML has errors, and errorString() then says why. The caller
    // owns the object; declared after the engine, it is destroyed before it.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    // This figure and the container's below belong to the light scheme, which is what "system"
    // gives in this test.
    QCOMPARE(object->property("fill").value<QColor>().name(), QStringLiteral("#006a60"));
    QVERIFY(channelDistance(object->property("container").value<QColor>().rgb(),
                            argbOf("#DDE4E1")) <= 1);
    QCOMPARE(object->property("text").toString(), QStringLiteral("Roboto"));
    QCOMPARE(object->property("icons").toString(), QStringLiteral("Material Icons"));
}

// The desktop's font stands for body medium; every role grows or shrinks
// with it (Material 3 sizes and line heights at 14 px).
void TestTheme::typeScaleFollowsTheBaseFont_data()
{
    QTest::addColumn<int>("basePixels");
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("weight");
    QTest::addColumn<int>("lineHeight");
    // Sizes and line heights scale by base / 14. At 21 px title large is 22 * 1.5 = 33 with a line
    // of 28 * 1.5 = 42; at 12 px headline small is 24 * 12 / 14 = 20.57, so 21, with a line of 32
    // * 12 / 14 = 27.43, so 27.
    QTest::newRow("14 px, body medium") << 14 << "bodyMedium" << 14 << int(QFont::Normal) << 20;
    QTest::newRow("14 px, display large") << 14 << "displayLarge" << 57 << int(QFont::Normal) << 64;
    QTest::newRow("14 px, title medium") << 14 << "titleMedium" << 16 << int(QFont::Medium) << 24;
    QTest::newRow("14 px, label small") << 14 << "labelSmall" << 11 << int(QFont::Medium) << 16;
    QTest::newRow("21 px, body medium") << 21 << "bodyMedium" << 21 << int(QFont::Normal) << 30;
    QTest::newRow("21 px, title large") << 21 << "titleLarge" << 33 << int(QFont::Normal) << 42;
    QTest::newRow("21 px, label large") << 21 << "labelLarge" << 21 << int(QFont::Medium) << 30;
    QTest::newRow("12 px, headline small") << 12 << "headlineSmall" << 21 << int(QFont::Normal)
                                           << 27;
    QTest::newRow("unknown role: body medium") << 21 << "huge" << 21 << int(QFont::Normal) << 30;
}

void TestTheme::typeScaleFollowsTheBaseFont()
{
    QFETCH(int, basePixels);
    QFETCH(QString, role);
    QFETCH(int, pixels);
    QFETCH(int, weight);
    QFETCH(int, lineHeight);
    QFont base(QStringLiteral("Roboto"));
    // Pixels, not points, so that the screen's resolution has no part in the result.
    base.setPixelSize(basePixels);
    const QFont font = typeFont(role, base);
    QCOMPARE(font.family(), QStringLiteral("Roboto"));
    QCOMPARE(font.pixelSize(), pixels);
    QCOMPARE(int(font.weight()), weight);
    QCOMPARE(qRound(typeLineHeight(role, base)), lineHeight);
}

// TypeText follows a change of the application's font, and shows markup
// as the characters it is made of.
void TestTheme::typeTextFollowsTheApplicationFont()
{
    installFonts();
    const QFont before = QGuiApplication::font();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import Aktenhort
        TypeText { role: "titleLarge"; text: "<b>fett</b>" })",
                      QUrl());
    std::unique_ptr<QObject> text(component.create());
    QVERIFY2(text, qPrintable(component.errorString()));
    // The font changes after the item was created, so a size worked out once at creation would
    // show up as the old one.
    QFont larger = before;
    larger.setPixelSize(28);
    QGuiApplication::setFont(larger);
    // Read while the larger font is still set and without running the event loop, so the change
    // has to reach the item within setFont().
    const QFont shown = text->property("font").value<QFont>();
    QGuiApplication::setFont(before);
    // Title large is 22 px at a base of 14, so a base of 28 gives 22 * 28 / 14 = 44.
    QCOMPARE(shown.pixelSize(), 44);
    QCOMPARE(shown.family(), QStringLiteral("Roboto"));
    QCOMPARE(text->property("textFormat").toInt(), 0); // Text.PlainText
    QCOMPARE(text->property("lineCount").toInt(), 1);
}

// Fonts and QML text items need a QGuiApplication, which the guiless variant of this macro would
// not create.
QTEST_MAIN(TestTheme)
#include "test_theme.moc"
