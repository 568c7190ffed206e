// SQLite, which the SQLite ODBC driver (the default provider) runs on, counts
// every allocation under one process-wide lock. Nothing here reads those counts,
// and with several workers each querying on a connection of its own that lock is
// where they queued: it cost a third of the processor time per request and made
// two workers slower than one.
#pragma once

namespace tolmara::ado {

// Turns SQLite's allocation counts off for this process. It takes effect only
// before SQLite's first use, so it runs before any driver is loaded; the library
// then stays loaded so the driver finds it so. Without SQLite it does nothing,
// and after SQLite's first use it changes nothing.
void TurnOffSqliteAllocationCounts();

}  // namespace tolmara::ado
