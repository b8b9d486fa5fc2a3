/*
 * Holds the messages as constants, some of them printf-style formats that callers fill through
 * FormatText. Arguments must match the placeholders in order and type, and some texts exist for
 * one platform only.
 */
#pragma once
// Every text the ledger shows, in one place.
namespace quillon::ledger::texts {

inline constexpr const char* kLedgerNotOpenedFormat = "The ledger %s could not be opened: %s";
inline constexpr const char* kDatabaseErrorFormat = "ledger: %s";
// Migrate passes a long long for the version found and an int for the newest known, hence %lld and
// %d.
inline constexpr const char* kLedgerTooNewFormat =
    "The ledger %s was made by a newer Quillon (its version %lld; this one knows up to %d)";
inline constexpr const char* kNoNumberRow = "ledger: the table of numbers is empty";
#ifdef _WIN32
inline constexpr const char* kNoHomeForLedger = "No data folder for the ledger: set LOCALAPPDATA, or give --ledger";
inline constexpr const char* kNoPostgresFormat =
    "This build of quillon-cli has no PostgreSQL: the ledger %s cannot be used. Give a SQLite file "
    "(--ledger FILE.db), or use a station that runs Linux.";
#else
inline constexpr const char* kNoHomeForLedger =
    "No data folder for the ledger: set XDG_DATA_HOME or HOME, or give --ledger";
#endif

// The second placeholder takes either the loader's reason or the name of the first function not
// found.
inline constexpr const char* kNoLibPqFormat =
    "The PostgreSQL client library %s could not be loaded (%s): install the package libpq5";
inline constexpr const char* kNoPrinters = "No printers in the ledger match.";

}  // namespace quillon::ledger::texts
