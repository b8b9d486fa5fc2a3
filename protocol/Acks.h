#pragma once
// Reading the printer's "OK" after a command line of the parameter transaction.
#include <string>

#include "base/UserInterface.h"

namespace quillon {

class CVirtualPort;

// The command whose reply is read; the serial read differs in length, pauses and tracing.
enum class AckStep { ChangeBaud, SetTime, DeviceName, Pin, AutoBind };

struct SerialAck {
  int count = 0;      // bytes read; 0 means the printer said nothing
  bool ok = false;    // the reply holds "OK"
  std::string reply;  // the reply as text, up to its first zero byte
};

// One read on the serial link, after a 100 ms pause (200 ms for the clock): up to 10 bytes
// for the baud change, 4 for the rest. Traces its attempt and the reply, except for the
// binding step; the PIN step's attempt line goes to pageLog. The port lock is held by the caller.
SerialAck ReadSerialAck(CVirtualPort& port, AckStep step, LogBox* pageLog);

// Up to ten reads of 4 bytes on a device link after a 500 ms pause, each overwriting the
// start of the same buffer, until it holds "OK". A read that brings nothing writes
// "Read Device failed!" to pageLog and gives up.
bool ReadDeviceAck(CVirtualPort& port, LogBox* pageLog);

// "OK" anywhere in the text, case-sensitive.
bool ReplyHasOk(const std::string& reply);

}  // namespace quillon
