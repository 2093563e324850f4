/*
 * Checks how the palette is chosen and what it holds. ThemeManager reads the stored preference
 * from, and writes it to, a Defaults file in a temporary folder. DesktopAppearance reports whether
 * the desktop is dark, from the portal's scheme or, failing that, the application palette.
 * ThemedRoot::choose combines the two into the light or the dark Theme, and a ThemedRoot applies
 * that choice to its window and to adopted dialogs, signalling each switch. The other tests check
 * that both palettes set every token, that Font::mono picks faces by weight, and that styled
 * controls stand off their background, measured on grabbed images with TestSupport::contrast.
 */
#include "kit/Theme.h"
#include "Contrast.h"
#include "core/Defaults.h"
#include "kit/DesktopAppearance.h"
#include "kit/Font.h"
#include "kit/ThemeManager.h"
#include "kit/ThemedRoot.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontInfo>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each test gets a fresh temporary folder, so the settings file starts absent. Defaults objects
// opened on the same path see the same stored values.
class ThemeSettings : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(u"Altivarden.conf"_s);
};

TEST_F(ThemeSettings, StoredPreferenceReadsByExactRawValue)
{
    struct Case {
        std::optional<QString> stored;
        ThemePref expected;
    };
    // Only the exact lower-case words map to a preference. A different case, a leading space, an
    // empty value or any other word falls back to system.
    const Case cases[] = {
        {std::nullopt, ThemePref::system}, {u"system"_s, ThemePref::system}, {u"cockpit"_s, ThemePref::cockpit},
        {u"field"_s, ThemePref::field},    {u"Field"_s, ThemePref::system},  {u"dark"_s, ThemePref::system},
        {u""_s, ThemePref::system},        {u" field"_s, ThemePref::system},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(u"(absent)"_s).toStdString());
        Defaults defaults(path);
        // The key is removed first, so a value stored by the previous case does not carry over.
        defaults.remove(ThemeManager::key);
        if (c.stored)
            defaults.set(ThemeManager::key, *c.stored);
        ThemeManager manager(defaults);
        EXPECT_EQ(manager.pref(), c.expected);
        // Reading never writes: an absent preference stays absent.
        EXPECT_EQ(defaults.contains(ThemeManager::key), c.stored.has_value());
    }
}

TEST_F(ThemeSettings, EverySetStoresTheRawValueAndSurvivesARestart)
{
    {
        Defaults defaults(path);
        ThemeManager manager(defaults);
        QSignalSpy changed(&manager, &ThemeManager::prefChanged);
        // Setting the current value still writes it, but emits no prefChanged.
        manager.setPref(ThemePref::system); // unchanged, still stored
        EXPECT_EQ(defaults.string(ThemeManager::key), u"system");
        EXPECT_EQ(changed.count(), 0);
        manager.setPref(ThemePref::field);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(defaults.string(ThemeManager::key), u"field");
    }
    // A fresh Defaults on the same file, after the first one has gone, reads the stored field
    // value.
    Defaults again(path);
    EXPECT_EQ(ThemeManager(again).pref(), ThemePref::field);
}

TEST(ThemePalettes, TokensThatDifferInKind)
{
    const Theme& light = Theme::light();
    EXPECT_EQ(light.surface, QColor::fromRgb(0xFF, 0xFF, 0xFF));
    // hairline and cardShadow share one RGB colour and differ only in alpha.
    EXPECT_EQ(light.hairline.rgb(), light.cardShadow.rgb());
    EXPECT_EQ(light.hairline.rgb(), qRgb(0x14, 0x1E, 0x3C));
    EXPECT_NEAR(light.hairline.alphaF(), 0.12, 0.003);
    EXPECT_NEAR(light.cardShadow.alphaF(), 0.06, 0.003);
    EXPECT_EQ(Theme::dark().cardShadow.alpha(), 0);
    EXPECT_TRUE(Theme::dark().isDark && Theme::dark().mapDarkBasemap);
    EXPECT_FALSE(light.isDark || light.mapDarkBasemap || light.usesArchivoTitles || Theme::dark().usesArchivoTitles);
}

// A token set in one palette only stays an invalid colour, which paints as black in the other.
TEST(ThemePalettes, BothPalettesSetEveryColourToken)
{
    // The index printed on failure is a position in this array.
    static constexpr QColor Theme::*tokens[] = {
        &Theme::screenBg,     &Theme::surface,
        &Theme::surface2,     &Theme::inputBg,
        &Theme::hairline,     &Theme::text,
        &Theme::muted,        &Theme::faint,
        &Theme::primary,      &Theme::track,
        &Theme::accent,       &Theme::onPrimary,
        &Theme::onAccent,     &Theme::act,
        &Theme::onAct,        &Theme::actTint,
        &Theme::filterAccent, &Theme::filterTint,
        &Theme::destructive,  &Theme::focusRing,
        &Theme::success,      &Theme::danger,
        &Theme::warning,      &Theme::info,
        &Theme::caution,      &Theme::destructiveMark,
        &Theme::errorText,    &Theme::warningText,
        &Theme::attention,    &Theme::stale,
        &Theme::mediaShade,   &Theme::onMedia,
        &Theme::proBorder,    &Theme::proText,
        &Theme::vertical,     &Theme::suggested,
        &Theme::suggestedInk, &Theme::offline,
        &Theme::glassFill,    &Theme::glassEdge,
        &Theme::knob,         &Theme::knobGrip,
        &Theme::knobShadow,   &Theme::jogInk,
        &Theme::mapWater,     &Theme::mapLand,
        &Theme::cardShadow,   &Theme::scrim,
    };
    for (const Theme* theme : {&Theme::dark(), &Theme::light()})
        for (std::size_t i = 0; i < std::size(tokens); ++i)
            EXPECT_TRUE((theme->*tokens[i]).isValid()) << "token " << i << (theme->isDark ? " dark" : " light");
}

TEST(ThemePalettes, PreferenceAndDesktopChooseThePalette)
{
    struct Case {
        ThemePref pref;
        bool deviceDark;
        bool dark;
    };
    // system follows the desktop, cockpit is always dark, and field is always light.
    const Case cases[] = {{ThemePref::system, true, true},   {ThemePref::system, false, false},
                          {ThemePref::cockpit, false, true}, {ThemePref::cockpit, true, true},
                          {ThemePref::field, true, false},   {ThemePref::field, false, false}};
    for (const Case& c : cases)
        EXPECT_EQ(ThemedRoot::choose(c.pref, c.deviceDark).isDark, c.dark);
}

TEST_F(ThemeSettings, ThemedRootFollowsThePreferenceAndTheDesktop)
{
    Defaults defaults(path);
    ThemeManager manager(defaults);
    DesktopAppearance device(false);
    device.setPortalScheme(DesktopAppearance::preferLight);

    QWidget window;
    auto* label = new QLabel(u"x"_s, &window);
    auto* sheet = new QDialog(&window);
    // The dialog is adopted before the root exists and still takes the light palette once the root
    // is made.
    ThemedRoot::adopt(sheet);
    auto* root = new ThemedRoot(&window, manager, device);
    QSignalSpy changed(root, &ThemedRoot::themeChanged);

    EXPECT_FALSE(Theme::of(label).isDark);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Theme::light().text);
    EXPECT_EQ(sheet->palette().color(QPalette::Window), Theme::light().screenBg);

    device.setPortalScheme(DesktopAppearance::preferDark);
    EXPECT_TRUE(Theme::of(sheet).isDark);
    EXPECT_EQ(sheet->palette().color(QPalette::Window), Theme::dark().screenBg);
    // The desktop turning dark switches the theme once.
    EXPECT_EQ(changed.count(), 1);

    manager.setPref(ThemePref::field);
    EXPECT_FALSE(Theme::of(label).isDark);
    EXPECT_EQ(label->palette().color(QPalette::Base), Theme::light().surface);
    device.setPortalScheme(DesktopAppearance::preferLight);
    device.setPortalScheme(DesktopAppearance::preferDark); // "field" ignores the desktop
    EXPECT_FALSE(root->theme().isDark);
    // Under field, the two desktop switches emit nothing; the count moves from 1 to 2 only through
    // the preference change.
    EXPECT_EQ(changed.count(), 2);

    // A window no ThemedRoot wraps reads the dark palette.
    QWidget settings;
    // A window no ThemedRoot wraps still reads the dark palette.
    EXPECT_TRUE(Theme::of(&settings).isDark);
}

TEST(DesktopAppearanceTest, PortalDecidesUnlessItHasNoPreference)
{
    // The application palette is saved here and restored at the end, since the test changes it for
    // the whole process.
    const QPalette original = QApplication::palette();
    QPalette darkPalette = original;
    darkPalette.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    darkPalette.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
    QPalette lightPalette = darkPalette;
    lightPalette.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    lightPalette.setColor(QPalette::WindowText, QColor(0x10, 0x10, 0x10));

    QApplication::setPalette(lightPalette);
    DesktopAppearance device(false);
    QSignalSpy changed(&device, &DesktopAppearance::darkChanged);
    // With no portal scheme set, the palette's Window and WindowText colours decide between light
    // and dark.
    EXPECT_FALSE(device.isDark());
    QApplication::setPalette(darkPalette);
    EXPECT_TRUE(device.isDark());
    device.setPortalScheme(DesktopAppearance::preferLight);
    EXPECT_FALSE(device.isDark());
    QApplication::setPalette(lightPalette);
    QApplication::setPalette(darkPalette); // the portal's answer wins over the palette
    EXPECT_FALSE(device.isDark());
    device.setPortalScheme(DesktopAppearance::noPreference);
    EXPECT_TRUE(device.isDark());
    // There are three changes: the palette turning dark, the portal's preferLight, and
    // noPreference handing the decision back to the dark palette. The palette switches made under
    // preferLight add none.
    EXPECT_EQ(changed.count(), 3);
    QApplication::setPalette(original);
}

TEST(MonoFont, WeightsPickTheNamedFaces)
{
    struct Case {
        int weight;
        const char16_t* style;
    };
    // Bold and heavier map to the bold face, Medium and DemiBold to the medium face, and every
    // lighter weight to the regular face. 650 lies between DemiBold (600) and Bold (700) and still
    // reads as regular.
    const Case cases[] = {
        {QFont::Bold, u"Bold"},          {QFont::ExtraBold, u"Bold"},
        {QFont::Black, u"Bold"},         {QFont::DemiBold, u"Medium"},
        {QFont::Medium, u"Medium"},      {QFont::Normal, u"Regular"},
        {QFont::Light, u"Regular"},      {QFont::Thin, u"Regular"},
        {QFont::ExtraLight, u"Regular"}, {650, u"Regular"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weight);
        const QFont font = Font::mono(13, c.weight);
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), u"JetBrains Mono");
        EXPECT_EQ(info.styleName(), QString::fromUtf16(c.style));
        // The size argument is in pixels, so a 13 asks for a 13-pixel font.
        EXPECT_EQ(info.pixelSize(), 13);
    }
}

using TestSupport::contrast;

TEST(ThemedControls, AnUncheckedBoxStandsOffADarkWindow)
{
    QWidget window;
    ThemedRoot::apply(&window, Theme::dark());
    auto* box = new QCheckBox(u"Re-cut existing"_s, &window);
    window.resize(200, 40);
    box->move(10, 10);
    window.show();
    QStyleOptionButton option;
    option.initFrom(box);
    // The indicator's rectangle comes from the style, so the sample follows wherever the style
    // draws the box.
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    const QImage picture = window.grab().toImage();
    const QPoint edge = box->mapTo(&window, QPoint(indicator.left(), indicator.center().y()));
    // Two pixels left of the indicator's left edge, at its middle, is window background outside
    // the box.
    const QColor outside = picture.pixelColor(edge - QPoint(2, 0));
    EXPECT_GE(contrast(picture.pixelColor(edge), outside), 3.0)
        << picture.pixelColor(edge).name().toStdString() << " on " << outside.name().toStdString();
}

// A scroll bar's handle stands off its track in both palettes, as a list in the gallery or Clips draws it.
TEST(ThemedControls, AScrollHandleStandsOffItsTrack)
{
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        SCOPED_TRACE(theme->isDark ? "dark" : "light");
        QWidget window;
        ThemedRoot::apply(&window, *theme);
        auto* list = new QListWidget(&window);
        // Sixty rows in a 300-point list overflow it, so the vertical bar shows.
        for (int i = 0; i < 60; ++i)
            list->addItem(u"Flight %1"_s.arg(i));
        list->setGeometry(0, 0, 200, 300);
        window.resize(200, 300);
        window.show();
        QScrollBar* bar = list->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        QStyleOptionSlider option;
        // The option mirrors the bar's range, value and steps, so subControlRect places the slider
        // and groove where the bar drew them.
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = option.sliderValue = bar->value();
        option.pageStep = bar->pageStep();
        option.singleStep = bar->singleStep();
        const QRect slider =
            bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
        const QRect groove =
            bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
        // The handle must end more than 20 above the groove's bottom, so the track pixel sampled
        // 10 above that bottom lies off the handle.
        ASSERT_LT(slider.bottom() + 20, groove.bottom());
        const QImage picture = bar->grab().toImage();
        // The grab is at the device pixel ratio, so the logical points from the style are scaled
        // before sampling.
        const qreal scale = picture.devicePixelRatio();
        const QColor handle = picture.pixelColor(slider.center() * scale);
        const QColor track = picture.pixelColor(QPoint(groove.center().x(), groove.bottom() - 10) * scale);
        EXPECT_GE(contrast(handle, track), 2.0) << handle.name().toStdString() << " on " << track.name().toStdString();
    }
}

} // namespace
