#pragma once

// Screenshots of screens in both palettes, for a person to look at: every screen's tests save theirs through
// saveScreenshots(). Header-only, so that only the test executables that link the app library use it.

#include "RunTask.h"
#include "TestPaths.h"
#include "WholeTexts.h"
#include "kit/Theme.h"
#include "kit/ThemedRoot.h"
#include "library/AuthedImage.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace TestSupport {

// <build>/screenshots/<folder>/<name>-<light|dark>.png
inline QString screenshotPath(const QString& folder, const QString& name, const Theme& theme)
{
    const QString dir = TestSupport::buildDir() + QStringLiteral("/screenshots/") + folder;
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + (theme.isDark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
}

// Waits until no animation of a set length runs in `widget` (spinners run on): a highlight still sliding to a new
// choice would show between two.
inline void waitForSlides(QWidget& widget)
{
    waitUntil(
        [&] {
            const QList<QAbstractAnimation*> running = widget.findChildren<QAbstractAnimation*>();
            return std::none_of(running.begin(), running.end(), [](const QAbstractAnimation* a) {
                return a->state() == QAbstractAnimation::Running && a->totalDuration() >= 0;
            });
        },
        std::chrono::seconds(2));
}

// Themes a widget as a ThemedRoot would, lays it out at `size` and saves it. Returns the file's path.
inline QString saveScreenshot(const QString& folder, const QString& name, QWidget& widget, const Theme& theme,
                              QSize size)
{
    ThemedRoot::apply(&widget, theme);
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.resize(size);
    widget.show();
    // Two rounds: layouts settle, then widgets that react to their new size or palette post their updates.
    QApplication::processEvents();
    QApplication::processEvents();
    waitForSlides(widget);
    const QString path = screenshotPath(folder, name, theme);
    if (!widget.grab().save(path))
        throw std::runtime_error("could not save the screenshot " + path.toStdString());
    return path;
}

// Waits until every server picture that `widget` shows has arrived (or failed): views start their loads as they
// paint, so it paints once first. False when some picture still loads after `limit`.
inline bool picturesArrived(QWidget& widget, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    widget.grab();
    return waitUntil(
        [&] {
            const QList<AuthedImage*> pictures = widget.findChildren<AuthedImage*>();
            return std::none_of(pictures.begin(), pictures.end(), [](const AuthedImage* p) { return p->isLoading(); });
        },
        limit);
}

// Makes the widget once per palette (light, then dark) with `make(const Theme&)`, which may return a raw
// pointer (taken over) or a std::unique_ptr, saves each and hands it to `check(widget, theme, picture)` while it is
// still on screen, so that a screen gone wrong fails its test and does not only change a picture. Returns the paths.
//   saveScreenshots(u"gallery"_s, u"grid"_s, QSize(1200, 800), [&](const Theme&) { return makeGrid(); },
//                   [](GalleryGrid& grid, const Theme& theme, const QImage& shot) { EXPECT_…; });
template <typename Make, typename Check>
QStringList saveScreenshots(const QString& folder, const QString& name, QSize size, Make&& make, Check&& check)
{
    QStringList paths;
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        auto made = make(*theme);
        std::unique_ptr<std::remove_reference_t<decltype(*made)>> widget;
        if constexpr (std::is_pointer_v<decltype(made)>)
            widget.reset(made);
        else
            widget = std::move(made);
        paths << saveScreenshot(folder, name, *widget, *theme, size);
        check(*widget, *theme, QImage(paths.last()));
    }
    return paths;
}

// The same with nothing checked: for screens whose tests check them elsewhere.
template <typename Make>
QStringList saveScreenshots(const QString& folder, const QString& name, QSize size, Make&& make)
{
    return saveScreenshots(folder, name, size, std::forward<Make>(make), [](auto&, const Theme&, const QImage&) {});
}

// Whether `part` shows whole on `root`: visible there, and all of it inside root's rectangle.
inline bool shownWhole(QWidget& root, const QWidget* part)
{
    return part && part->isVisibleTo(&root) &&
           root.rect().contains(QRect(part->mapTo(&root, QPoint(0, 0)), part->size()));
}

// What is wrong with a sheet in its picture `shot`: not on the theme's screen colour, no bar of the theme's second
// surface along its foot (where its Done button sits), a text cut, or one of `parts` not shown whole. Empty when
// it looks right.
inline QStringList sheetFaults(QWidget& sheet, const Theme& theme, const QImage& shot,
                               const QList<const QWidget*>& parts)
{
    QStringList faults;
    if (shot.pixelColor(2, 2) != theme.screenBg)
        faults << QStringLiteral("background %1").arg(shot.pixelColor(2, 2).name());
    if (shot.pixelColor(2, shot.height() - 2) != theme.surface2)
        faults << QStringLiteral("foot bar %1").arg(shot.pixelColor(2, shot.height() - 2).name());
    faults << cutTexts(sheet);
    int i = 0;
    for (const QWidget* part : parts) {
        if (!shownWhole(sheet, part))
            faults
                << QStringLiteral("part %1 (%2) not whole").arg(i).arg(part ? part->metaObject()->className() : "none");
        ++i;
    }
    return faults;
}

} // namespace TestSupport
