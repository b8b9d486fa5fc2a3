#pragma once
// libpq, loaded when the first PostgreSQL ledger opens: a station on SQLite neither needs the
// client library nor loads the twenty libraries it brings along.
#include <libpq-fe.h>

namespace quillon::ledger {

struct LibPq {
  decltype(&::PQconnectdbParams) connectdbParams;
  decltype(&::PQstatus) status;
  decltype(&::PQerrorMessage) errorMessage;
  decltype(&::PQfinish) finish;
  decltype(&::PQsetNoticeProcessor) setNoticeProcessor;
  decltype(&::PQexec) exec;
  decltype(&::PQexecParams) execParams;
  decltype(&::PQresultStatus) resultStatus;
  decltype(&::PQresultErrorMessage) resultErrorMessage;
  decltype(&::PQresultErrorField) resultErrorField;
  decltype(&::PQntuples) ntuples;
  decltype(&::PQgetvalue) getvalue;
  decltype(&::PQclear) clear;
};

// The library's functions. Throws LedgerError, with the loader's reason, where it is missing.
const LibPq& Pq();

}  // namespace quillon::ledger
