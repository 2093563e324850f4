#pragma once

#include <QRgb>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

class APIClient;
class QWidget;

// The one function that the theater library exports, found by name when the first theater opens
// (player/Theater.h). The library takes the client's functions from the program that opens it.
// The theater's background: shown while it loads, and until its page has painted.
inline constexpr QRgb theaterBackground = qRgb(13, 17, 23);

extern "C" Q_DECL_EXPORT QWidget*
altivardenTheaterView(const QString& flightId, std::shared_ptr<const APIClient> client, std::function<void()> close);
using TheaterViewMaker = decltype(&altivardenTheaterView);
