/*
 * Declares the logging category for the import code's warnings.
 */
#include "ingest/IngestLog.h"

Q_LOGGING_CATEGORY(ingestLog, "altivarden.ingest")
