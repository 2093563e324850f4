#pragma once

#include "output/SaveCopy.h"

#include <QUrl>
#include <functional>
#include <memory>

class IPlayer;

// What the story-output screens take from the desktop: players for finished videos, and the save dialog and
// failure alert of saving a copy. Tests hand in a fake player and answer the dialogs.
struct OutputServices {
    std::function<std::unique_ptr<IPlayer>()> makePlayer;
    SaveCopy::Desktop desktop;

    static OutputServices system();
};
