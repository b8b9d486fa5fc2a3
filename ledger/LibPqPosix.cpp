/*
 * Loads libpq at run time and fills one table of function pointers for the whole process. The
 * first successful call of Pq does the work under a lock; later calls return the same table, which
 * no longer changes.
 */
#include "ledger/LibPq.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "base/TextFormat.h"
#include "ledger/Ledger.h"
#include "ledger/LedgerTexts.h"

namespace quillon::ledger {
namespace {

constexpr const char* kLibrary = "libpq.so.5";

// The slot's own type decides the cast, so name and slot must belong together. Only the first
// missing name is kept, for the message.
template <typename F>
bool Bind(void* library, const char* name, F& slot, std::string& missing) {
  slot = reinterpret_cast<F>(::dlsym(library, name));
  if (!slot && missing.empty()) missing = name;
  return slot != nullptr;
}

}  // namespace

const LibPq& Pq() {
  static std::mutex mutex;
  static LibPq pq{};
  static bool loaded = false;
  // Held through the loading, so two threads opening ledgers at once cannot see a half-filled
  // table.
  std::lock_guard<std::mutex> lock(mutex);
  if (loaded) return pq;
  // Kept loaded for the rest of the process: connections may outlive any one ledger.
  void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = ::dlerror();
    throw LedgerError(FormatText(texts::kNoLibPqFormat, kLibrary, why ? why : "not found"));
  }
  std::string missing;
  Bind(library, "PQconnectdbParams", pq.connectdbParams, missing);
  Bind(library, "PQstatus", pq.status, missing);
  Bind(library, "PQerrorMessage", pq.errorMessage, missing);
  Bind(library, "PQfinish", pq.finish, missing);
  Bind(library, "PQsetNoticeProcessor", pq.setNoticeProcessor, missing);
  Bind(library, "PQexec", pq.exec, missing);
  Bind(library, "PQexecParams", pq.execParams, missing);
  Bind(library, "PQresultStatus", pq.resultStatus, missing);
  Bind(library, "PQresultErrorMessage", pq.resultErrorMessage, missing);
  Bind(library, "PQresultErrorField", pq.resultErrorField, missing);
  Bind(library, "PQntuples", pq.ntuples, missing);
  Bind(library, "PQgetvalue", pq.getvalue, missing);
  Bind(library, "PQclear", pq.clear, missing);
  // Throws before `loaded` is set, so an incomplete table is never returned and the next call
  // tries again.
  if (!missing.empty()) throw LedgerError(FormatText(texts::kNoLibPqFormat, kLibrary, missing.c_str()));
  loaded = true;
  return pq;
}

}  // namespace quillon::ledger
