#pragma once

#include <QString>
#include <functional>
#include <memory>

class APIClient;
class QDialog;
class QWidget;

// The theater's content for one flight, a MacTheaterView from the theater library, which is opened the first time
// (the web engine comes with it). When the library cannot be opened, a view that says so, whose close button
// runs `close`.
QWidget* makeTheaterView(const QString& flightId, std::shared_ptr<const APIClient> client, std::function<void()> close);

// The theater as a sheet over `parent`'s window: window-modal, at least 1000 × 640, deleted when it closes.
// `make` builds its content with the action that closes the sheet; by default makeTheaterView.
using TheaterFactory = std::function<QWidget*(const QString& flightId, std::shared_ptr<const APIClient> client,
                                              std::function<void()> close)>;
QDialog* presentTheater(QWidget* parent, const QString& flightId, std::shared_ptr<const APIClient> client,
                        const TheaterFactory& make = {});
