#pragma once

#include <QString>
#include <functional>
#include <memory>

class APIClient;
class QDialog;
class QWidget;
class TheaterHost;

// The theater for one flight, as a view that shows the theater's loading state (its background and close button,
// with the keyboard focus for Esc) at once, and the theater itself, a MacTheaterView of the theater library, once
// that library has been opened off the main thread (the first time; the web engine comes with it). When the
// library cannot be opened, a view that says so. The close button, Esc and the views' own ways out run `close`.
QWidget* makeTheaterView(const QString& flightId, std::shared_ptr<const APIClient> client, std::function<void()> close);

// What the theater library uses of the program, on `client`: its address, the web-session cookie, the icons and
// the theme.
std::unique_ptr<TheaterHost> makeTheaterHost(std::shared_ptr<const APIClient> client);

// The theater as a sheet over `parent`'s window: window-modal, at least 1000 × 640, deleted when it closes, active
// with its content focused from the start. `make` builds its content with the action that closes the sheet; by
// default makeTheaterView.
using TheaterFactory = std::function<QWidget*(const QString& flightId, std::shared_ptr<const APIClient> client,
                                              std::function<void()> close)>;
QDialog* presentTheater(QWidget* parent, const QString& flightId, std::shared_ptr<const APIClient> client,
                        const TheaterFactory& make = {});
