#include "fints/src/session/pin_tan_client.h"

namespace korvane::fints {

PinTanClient::PinTanClient(FinTsClientOptions options, const ProtocolFactory& factory)
    : options_(std::move(options)), protocol_(factory(nullptr)) {}

QCoro::Task<void> PinTanClient::close() {
  if (!closing_) {
    closing_ = true;
    closed_ = std::make_shared<Gate>();
    protocol_->beginClose();
    executor_.run([this, gate = closed_]() -> QCoro::Task<void> {
      protocol_->close();
      gate->open();
      co_return;
    });
  }
  co_await closed_->wait();
}

}  // namespace korvane::fints
