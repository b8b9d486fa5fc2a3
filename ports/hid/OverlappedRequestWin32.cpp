/*
 * Carries one overlapped read or write from Start through Wait to Finish. running_ marks a started
 * request whose result has not been collected, ended_ one whose event was seen signalled. Finish
 * cancels a request that is running but not ended, then collects its result; the destructor does
 * the same for one left uncollected.
 */
#include "ports/hid/OverlappedRequestWin32.h"

namespace quillon {

OverlappedRequest::OverlappedRequest(HANDLE file, HANDLE event) : file_(file) { overlapped_.hEvent = event; }

OverlappedRequest::~OverlappedRequest() {
  DWORD done = 0;
  if (running_) Finish(&done);
}

bool OverlappedRequest::Start(bool read, std::uint8_t* data, DWORD length) {
  if (!overlapped_.hEvent) return false;
  ::ResetEvent(overlapped_.hEvent);
  const BOOL started = read ? ::ReadFile(file_, data, length, nullptr, &overlapped_)
                            : ::WriteFile(file_, data, length, nullptr, &overlapped_);
  // ERROR_IO_PENDING is the normal answer for a request still under way; one that completed at
  // once is collected by Finish too.
  running_ = started || ::GetLastError() == ERROR_IO_PENDING;
  ended_ = false;
  return running_;
}

bool OverlappedRequest::Wait(DWORD timeoutMs) {
  ended_ = running_ && ::WaitForSingleObject(overlapped_.hEvent, timeoutMs) == WAIT_OBJECT_0;
  return ended_;
}

RequestEnd OverlappedRequest::Finish(DWORD* done) {
  *done = 0;
  if (!running_) return RequestEnd::Failed;
  running_ = false;
  // A request that completes between the wait's end and the cancel is not undone by it.
  const bool cancelled = !ended_ && ::CancelIo(file_);
  // TRUE blocks until the request is really over, so the system no longer uses overlapped_ or the
  // buffer afterwards.
  if (::GetOverlappedResult(file_, &overlapped_, done, TRUE)) return RequestEnd::Done;
  return cancelled && ::GetLastError() == ERROR_OPERATION_ABORTED ? RequestEnd::TimedOut : RequestEnd::Failed;
}

RequestEnd TransferWithin(HANDLE file, HANDLE event, bool read, std::uint8_t* data, DWORD length, DWORD timeoutMs,
                          DWORD* done) {
  OverlappedRequest request(file, event);
  if (!request.Start(read, data, length)) {
    *done = 0;
    return RequestEnd::Failed;
  }
  request.Wait(timeoutMs);
  return request.Finish(done);
}

}  // namespace quillon
