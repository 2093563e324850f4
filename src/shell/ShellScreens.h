#pragma once

#include "app/ScreenFactories.h"

class IngestQueueOwner;

// The screens of the feature folders, as the application runs them. The import queue is the process's own: the
// import window and the settings share it.
ScreenFactories shellScreenFactories(IngestQueueOwner& ingestQueues);
