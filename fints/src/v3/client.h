#pragma once

// The FinTS 3.0 client the bank connectors build: a PIN/TAN client whose
// protocol object is a FinTs3Protocol. The PIN checks run in the
// constructor, before anything is sent.

#include <string>

#include "fints/src/session/pin_tan_client.h"

namespace korvane::fints {

class FinTs3Client : public PinTanClient {
 public:
  FinTs3Client(const FinTsConfig& config, FinTsClientOptions options, std::string pin,
               ProtocolEnvironment environment = {}, TimerStart timers = qtTimers());
};

}  // namespace korvane::fints
