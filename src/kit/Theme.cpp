/*
 * Builds each of the two token sets once, stores a theme on a widget as a dynamic property, finds
 * it again by walking up the parent chain, and turns a token set into a QPalette. makeDark and
 * makeLight fill the colours and flags. dark() and light() keep each result in a function-local
 * static, so callers get references that stay valid for the whole run and can be compared by
 * address. set() stores a copy in a QVariant that of() reads back. palette() flattens translucent
 * tokens with over() before handing them to palette roles.
 */
#include "kit/Theme.h"

#include <QWidget>

namespace {

// set() and of() must use this same property name, or a theme stored by one is never found by the
// other.
constexpr const char* themeProperty = "altivardenTheme";

// QColor::fromRgb(QRgb) ignores the alpha byte, so a plain 0xRRGGBB literal with no alpha still
// gives a fully opaque colour.
QColor hex(QRgb rgb)
{
    return QColor::fromRgb(rgb);
}

// Starts from the same opaque colour, then sets the opacity as a fraction: withAlpha(0x000000,
// 0.5) is black at half opacity.
QColor withAlpha(QRgb rgb, qreal alpha)
{
    QColor c = QColor::fromRgb(rgb);
    c.setAlphaF(float(alpha));
    return c;
}

// Neither maker sets usesArchivoTitles or the radii, so both palettes keep the defaults declared
// in Theme.h for those fields.
Theme makeDark()
{
    Theme t;
    t.screenBg = hex(0x0B1224);
    t.surface = hex(0x131C30);
    t.surface2 = hex(0x1C2740);
    t.inputBg = hex(0x0A101F);
    t.hairline = hex(0x26324C);
    t.text = hex(0xEEF2FB);
    t.muted = hex(0x9AA8C4);
    t.faint = hex(0x7686A6);
    t.primary = hex(0x2F6FE0);
    t.track = hex(0x4C8DF6);
    t.accent = hex(0x4C8DF6);
    t.onPrimary = QColor(Qt::white);
    t.onAccent = QColor(Qt::white);
    t.act = hex(0x2F6FE0);
    t.onAct = QColor(Qt::white);
    t.actTint = hex(0x16305C);
    t.filterAccent = hex(0x4C8DF6);
    t.filterTint = hex(0x16305C);
    t.destructive = hex(0xFF6B61);
    t.focusRing = hex(0x7AAEFF);
    t.success = hex(0x30D158);
    t.danger = hex(0xFF453A);
    t.warning = hex(0xFF9F0A);
    t.info = hex(0x0A84FF);
    t.caution = hex(0xFFD60A);
    t.destructiveMark = hex(0xFF453A);
    t.stale = hex(0xFF9500);
    t.mediaShade = QColor(Qt::black);
    t.onMedia = QColor(Qt::white);
    t.vertical = hex(0xA371F7);
    t.suggested = hex(0xA78BFA);
    t.suggestedInk = hex(0xD8C7FF);
    t.offline = hex(0x8B949E);
    t.errorText = hex(0xFF6B6B);
    t.warningText = hex(0xF5B94A);
    t.attention = hex(0xFF9F0A);
    t.proBorder = hex(0x4C8DF6);
    t.proText = hex(0x8BB6FB);
    // Alpha given as a fraction of 255: qRound(0.42 * 255) = qRound(107.1) = 107.
    t.glassFill = QColor(0, 0, 0, qRound(0.42 * 255));
    t.glassEdge = QColor(255, 255, 255, qRound(0.1 * 255));
    t.knob = hex(0x262A30);
    t.knobGrip = hex(0x5B626B);
    t.knobShadow = QColor(Qt::black);
    t.jogInk = QColor(Qt::white);
    t.mapWater = hex(0x0D1830);
    t.mapLand = hex(0x16233D);
    t.mapDarkBasemap = true;
    // A transparent shadow with zero radius and zero offset; the light palette uses 5 and 2
    // instead.
    t.cardShadow = QColor(Qt::transparent);
    t.scrim = withAlpha(0x000000, 0.5);
    t.cardShadowRadius = 0;
    t.cardShadowY = 0;
    t.isDark = true;
    return t;
}

// Here hairline is translucent, so palette() flattens it over surface before using it for the
// opaque bevel roles.
Theme makeLight()
{
    Theme t;
    t.screenBg = hex(0xF2F4F9);
    t.surface = hex(0xFFFFFF);
    t.surface2 = hex(0xF7F9FC);
    t.inputBg = hex(0xE9EDF6);
    t.hairline = withAlpha(0x141E3C, 0.12);
    t.text = hex(0x141D33);
    t.muted = hex(0x5C6784);
    t.faint = hex(0x98A2BA);
    t.primary = hex(0x2F6FE0);
    t.track = hex(0x2F6FE0);
    t.accent = hex(0x2F6FE0);
    t.onPrimary = QColor(Qt::white);
    t.onAccent = QColor(Qt::white);
    t.act = hex(0x2F6FE0);
    t.onAct = QColor(Qt::white);
    t.actTint = hex(0xE4EDFD);
    t.filterAccent = hex(0x2F6FE0);
    t.filterTint = hex(0xE4EDFD);
    t.destructive = hex(0xD70015);
    t.focusRing = hex(0x2F6FE0);
    t.success = hex(0x28A745);
    t.danger = hex(0xE02F26);
    t.warning = hex(0xE07B00);
    t.info = hex(0x007AFF);
    t.caution = hex(0xFFCC00);
    t.destructiveMark = hex(0xFF3B30);
    t.stale = hex(0xFF9500);
    t.mediaShade = QColor(Qt::black);
    t.onMedia = QColor(Qt::white);
    t.vertical = hex(0xA371F7);
    t.suggested = hex(0xA78BFA);
    t.suggestedInk = hex(0xD8C7FF);
    t.offline = hex(0x8B949E);
    t.errorText = hex(0xD92D20);
    t.warningText = hex(0xB25E09);
    t.attention = hex(0xE67E00);
    t.proBorder = hex(0x8FB4F6);
    t.proText = hex(0x2F6FE0);
    // qRound(0.84 * 255) = 214, and for glassEdge qRound(0.06 * 255) = 15.
    t.glassFill = QColor(255, 255, 255, qRound(0.84 * 255));
    t.glassEdge = QColor(0, 0, 0, qRound(0.06 * 255));
    t.knob = QColor(Qt::white);
    t.knobGrip = hex(0xC9C0AF);
    t.knobShadow = hex(0x3C3223);
    t.jogInk = hex(0x282016);
    t.mapWater = hex(0xD7E0EE);
    t.mapLand = hex(0xE9EDF6);
    t.mapDarkBasemap = false;
    t.cardShadow = withAlpha(0x141E3C, 0.06);
    t.scrim = withAlpha(0x141E3C, 0.3);
    t.cardShadowRadius = 5;
    t.cardShadowY = 2;
    t.isDark = false;
    return t;
}

// A translucent token flattened onto a background, for palette roles that styles paint without blending.
QColor over(const QColor& top, const QColor& bottom)
{
    // A source-over blend per channel, weighted by the top colour's alpha, with the bottom's alpha
    // ignored and the result opaque. For example, a channel of 0.0 at alpha 0.25 over a channel of
    // 1.0 gives 0.0 * 0.25 + 1.0 * 0.75 = 0.75.
    const qreal a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

} // namespace

const Theme& Theme::dark()
{
    // Built on the first call and thread-safe under C++11 static initialisation. Every call
    // returns the same object, so ThemedRoot can tell the palettes apart by address.
    static const Theme theme = makeDark();
    return theme;
}

const Theme& Theme::light()
{
    static const Theme theme = makeLight();
    return theme;
}

Theme Theme::of(const QWidget* widget)
{
    // Walks up through parentWidget(), which also crosses from a sheet or popup into its parent
    // window, and the nearest stored value wins. A null widget skips the loop and falls through to
    // dark.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(themeProperty);
        if (v.isValid())
            return v.value<Theme>();
    }
    return dark();
}

void Theme::set(QWidget* widget, const Theme& theme)
{
    // The widget is dereferenced, so it must not be null. Only this widget holds the property;
    // descendants find it through of().
    widget->setProperty(themeProperty, QVariant::fromValue(theme));
}

QPalette Theme::palette() const
{
    // The hairline flattened over surface, so the Mid, Dark and disabled Highlight roles get an
    // opaque colour.
    const QColor line = over(hairline, surface);
    QPalette p;
    // All three groups get the same roles, except that Disabled uses faint for text inks and the
    // flattened line for Highlight.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor ink = disabled ? faint : text;
        p.setColor(group, QPalette::Window, screenBg);
        p.setColor(group, QPalette::WindowText, ink);
        // Fusion draws field frames from the window colour, so dark fields need a fill that stands off it.
        p.setColor(group, QPalette::Base, isDark ? surface2 : surface);
        p.setColor(group, QPalette::AlternateBase, surface2);
        p.setColor(group, QPalette::Text, ink);
        p.setColor(group, QPalette::PlaceholderText, faint);
        // lighter(115) raises brightness by 15%, lifting dark buttons slightly off surface2.
        p.setColor(group, QPalette::Button, isDark ? surface2.lighter(115) : surface2);
        p.setColor(group, QPalette::ButtonText, ink);
        p.setColor(group, QPalette::BrightText, onAccent);
        p.setColor(group, QPalette::Highlight, disabled ? line : accent);
        p.setColor(group, QPalette::HighlightedText, onAccent);
        p.setColor(group, QPalette::Link, accent);
        p.setColor(group, QPalette::LinkVisited, primary);
        p.setColor(group, QPalette::ToolTipBase, surface2);
        p.setColor(group, QPalette::ToolTipText, text);
        // The bevel roles: Fusion draws frames and separators from these.
        p.setColor(group, QPalette::Light, isDark ? surface2.lighter(130) : surface);
        p.setColor(group, QPalette::Midlight, surface2);
        p.setColor(group, QPalette::Mid, line);
        p.setColor(group, QPalette::Dark, line.darker(130));
        // In the light palette the hairline is blended a second time, over the already flattened
        // line, giving a shade darker than Mid.
        p.setColor(group, QPalette::Shadow, isDark ? QColor(0, 0, 0) : over(hairline, line));
    }
    return p;
}
