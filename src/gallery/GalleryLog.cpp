/*
 * Defines the logging category that the gallery's code writes its messages under.
 */
#include "gallery/GalleryLog.h"

Q_LOGGING_CATEGORY(galleryLog, "altivarden.gallery")
