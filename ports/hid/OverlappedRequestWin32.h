#pragma once
// One read or write on a handle opened for overlapped I/O, waited for with a time-out. A
// request that did not end in time is cancelled; one that completed meanwhile still counts,
// with its bytes: a report that has gone must not be called lost and sent again.
#include <windows.h>

#include <cstdint>

namespace quillon {

enum class RequestEnd { Done, TimedOut, Failed };

class OverlappedRequest {
 public:
  // The event (manual reset) is the caller's, as is the buffer given to Start; both outlive
  // the request.
  OverlappedRequest(HANDLE file, HANDLE event);
  // A request still running is cancelled and awaited: the system writes into the buffer until then.
  ~OverlappedRequest();
  OverlappedRequest(const OverlappedRequest&) = delete;
  OverlappedRequest& operator=(const OverlappedRequest&) = delete;

  bool Start(bool read, std::uint8_t* data, DWORD length);
  // Whether the request ended within timeoutMs.
  bool Wait(DWORD timeoutMs);
  // How it ended, and the bytes it moved; one that is still running is cancelled first.
  RequestEnd Finish(DWORD* done);

 private:
  HANDLE file_;
  OVERLAPPED overlapped_{};
  bool running_ = false;
  bool ended_ = false;
};

// Start, Wait and Finish in one.
RequestEnd TransferWithin(HANDLE file, HANDLE event, bool read, std::uint8_t* data, DWORD length, DWORD timeoutMs,
                          DWORD* done);

}  // namespace quillon
