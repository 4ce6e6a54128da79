#pragma once

// The one object through which a bank connector reaches a bank over FinTS
// with PIN/TAN. This holds its construction: the options, the serial
// executor and the protocol object, made once by the factory without a
// message log; the calls come with the session layer.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "fints/src/session/pin_tan_client_options.h"
#include "fints/src/tan/tan_types.h"
#include "fints/src/util/client_types.h"
#include "fints/src/util/serial.h"
#include "fints/src/v3/protocol.h"

namespace korvane::fints {

class PinTanClient {
 public:
  // Builds the protocol object from the log sink; the client passes none.
  using ProtocolFactory = std::function<std::unique_ptr<FinTs3Protocol>(MessageLogSink)>;

  PinTanClient(FinTsClientOptions options, const ProtocolFactory& factory);
  virtual ~PinTanClient() = default;

  FinTs3Protocol& protocol() { return *protocol_; }
  SerialExecutor& executor() { return executor_; }
  const FinTsClientOptions& options() const { return options_; }
  // Refuses further messages but the dialog end, then, behind every queued
  // call, forgets the PIN and closes the connection. Later calls give the
  // same result.
  QCoro::Task<void> close();
  bool closing() const { return closing_; }

 private:
  SerialExecutor executor_;
  FinTsClientOptions options_;
  std::unique_ptr<FinTs3Protocol> protocol_;
  bool closing_ = false;
  std::shared_ptr<Gate> closed_;
};

}  // namespace korvane::fints
