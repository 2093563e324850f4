#pragma once

#include "RunTask.h"
#include "VideoFixtures.h"
#include "platform/VideoView.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <cstdlib>

// A 16:9 colour-bar video and what its bars look like, for checking a VideoView's picture.
namespace ColourBars {

// The upper two thirds of the picture: seven vertical bars of 75 % colours, left to right.
inline const QColor bars[] = {QColor(191, 191, 191), QColor(191, 191, 0), QColor(0, 191, 191), QColor(0, 191, 0),
                              QColor(191, 0, 191),   QColor(191, 0, 0),   QColor(0, 0, 191)};

inline QString makeVideo(const QString& dir)
{
    TestSupport::VideoSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.duration = 1.0;
    spec.source = QStringLiteral("smptebars");
    return TestSupport::makeVideo(dir, QStringLiteral("bars.mp4"), spec);
}

// Colours survive the trip through YUV within this much per channel.
inline bool near(QColor actual, QColor expected)
{
    return std::abs(actual.red() - expected.red()) <= 40 && std::abs(actual.green() - expected.green()) <= 40 &&
           std::abs(actual.blue() - expected.blue()) <= 40;
}

inline QColor pixel(VideoView& view, QPoint point)
{
    const QImage image = view.grab().toImage();
    const QPoint scaled = point * image.devicePixelRatio();
    return image.valid(scaled) ? image.pixelColor(scaled) : QColor();
}

// Waits until the view shows the colour at the point.
inline bool waitForColour(VideoView& view, QPoint point, QColor expected)
{
    return TestSupport::waitUntil([&] { return near(pixel(view, point), expected); });
}

inline std::string describe(QColor colour)
{
    return colour.name().toStdString();
}

} // namespace ColourBars
