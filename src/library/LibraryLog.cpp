/*
 * Defines the library's Qt logging category.
 */
#include "library/LibraryLog.h"

Q_LOGGING_CATEGORY(libraryLog, "altivarden.library")
