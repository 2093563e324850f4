#pragma once

#include <QColor>
#include <QMetaType>
#include <QPalette>

class QWidget;

// The design tokens every window draws with. There are exactly two palettes, dark and light; views read the
// one of their window through Theme::of() and take every colour, radius and flag from it.
struct Theme {
    QColor screenBg;
    QColor surface;
    QColor surface2;
    QColor inputBg;
    QColor hairline;
    QColor text;
    QColor muted;
    QColor faint;
    QColor primary;
    QColor track;
    QColor accent;
    QColor onPrimary;
    QColor onAccent;
    QColor act;
    QColor onAct;
    QColor actTint;
    QColor filterAccent;
    QColor filterTint;
    // The one destructive red: `destructive` for text (darker in the light palette, so it reads on a light button),
    // `destructiveMark` for icons and marks (the system red of each palette).
    QColor destructive;
    QColor focusRing;   // drawn around the control that has the keyboard focus
    // The status colours states are named by: done, failed, needs attention, in progress, waiting.
    QColor success;
    QColor danger;
    QColor warning;
    QColor info;
    QColor caution;
    QColor destructiveMark;
    QColor errorText;       // the sign-in window's failure line
    QColor warningText;     // the sign-in window's insecure-connection line
    QColor attention;       // a render that needs the pilot's look
    QColor stale;           // a story whose clips changed since it was cut
    QColor mediaShade;      // darkens video and photos under a badge or control, at the opacity the site needs
    QColor onMedia;         // ink drawn over video and photos
    QColor proBorder;
    QColor proText;
    QColor vertical;  // marks a clip filmed upright
    QColor suggested; // marks what the app suggests rather than the pilot chose
    QColor suggestedInk;
    QColor offline;
    QColor glassFill; // a chip floating over the player
    QColor glassEdge;
    QColor knob;       // a handle dragged along a bar
    QColor knobGrip;   // the ridges on a knob
    QColor knobShadow; // at the opacity the site needs
    QColor jogInk;     // the marks of the jog bar
    QColor mapWater;
    QColor mapLand;
    bool mapDarkBasemap = true;
    QColor cardShadow;
    QColor scrim; // dims a window under a sheet that covers its content
    qreal cardShadowRadius = 0;
    qreal cardShadowY = 0;
    bool isDark = true;
    bool usesArchivoTitles = false;
    qreal rCard = 22;
    qreal rPanel = 18;
    qreal rButton = 16;
    qreal rChip = 11;
    qreal rPill = 22;

    static const Theme& dark();
    static const Theme& light();

    // The theme in force for a widget: the nearest one set on it or an ancestor (windows included: a sheet
    // or popup reads its parent window's), else the dark palette, as in a window no ThemedRoot wraps.
    static Theme of(const QWidget* widget);
    // Sets the theme value on a widget; its descendants read it. ThemedRoot calls it, and so may tests.
    static void set(QWidget* widget, const Theme& theme);

    // A widget palette that makes standard widgets match the painted tokens.
    QPalette palette() const;
};

Q_DECLARE_METATYPE(Theme)
