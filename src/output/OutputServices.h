#pragma once

#include "output/SaveCopy.h"

#include <QUrl>
#include <functional>
#include <memory>

class IPlayer;

// What the story-output screens take from the desktop: players for finished videos, the save dialog and
// failure alert of saving a copy, and opening addresses in other programs. Tests hand in a fake player and answer the
// dialogs.
struct OutputServices {
    std::function<std::unique_ptr<IPlayer>()> makePlayer;
    SaveCopy::Desktop desktop;
    // Opens an address in the browser or the mail program; false when no program took it.
    std::function<bool(const QUrl&)> openUrl;

    static OutputServices system();
};
