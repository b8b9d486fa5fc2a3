#pragma once
// Every text a provisioning run shows, in one place.
namespace quillon::provision::texts {

inline constexpr const char* kStepOk = "ok";
inline constexpr const char* kStoppedBeforeStep = "not run: provisioning was stopped before this step";
inline constexpr const char* kLinkNotOpened = "the link could not be opened";
inline constexpr const char* kSetStopped = "the parameter transaction stopped early";
inline constexpr const char* kNotSent = "nothing was sent";
inline constexpr const char* kSeveralBtPrinters = "several printers answer: name one with bt:ADDRESS";

}  // namespace quillon::provision::texts
