/*
 * Installs a handler that drops every accessibility update while the object lives; the destructor
 * puts back the handler it replaced.
 */
#include "platform/PlaybackReading.h"

namespace {

void unheard(QAccessibleEvent*) {}

} // namespace

PlaybackReading::PlaybackReading() : m_previous(QAccessible::installUpdateHandler(&unheard)) {}

PlaybackReading::~PlaybackReading()
{
    QAccessible::installUpdateHandler(m_previous);
}
