/*
 * Builds the real services: each makePlayer call creates a new MpvPlayer.
 */
#include "output/OutputServices.h"

#include "platform/MpvPlayer.h"

OutputServices OutputServices::system()
{
    return {[] { return std::unique_ptr<IPlayer>(std::make_unique<MpvPlayer>()); }, SaveCopy::Desktop::system()};
}
