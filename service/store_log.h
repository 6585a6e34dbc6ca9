// Where the template stores' diagnostic lines go: the service's log in the service,
// standard error in a command-line tool, which must not open the service's log files.
#pragma once

namespace fpservice {

// Receives one line without its newline.
using StoreLogSink = void (*)(const char *line);

// Until a sink is set, lines go to standard error.
void SetStoreLogSink(StoreLogSink sink);

void StoreLog(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace fpservice
