/*
 * Picks the connector by the connection's kind, behind a replaceable function object, and carries
 * the savePin choice from a connector's copy back to the caller's connection.
 */
#include "bank/src/connector.h"

#include "bank/src/connector_io.h"
#include "core/src/base/errors.h"

namespace korvane {

std::string BankAccountInfo::label() const {
  std::string out;
  for (const std::string* part : {&name, &iban, &owner}) {
    if (part->empty()) continue;
    if (!out.empty()) out += " \xC2\xB7 ";
    out += *part;
  }
  return out;
}

// The prompt writes savePin while it runs, so the copy to the target must follow the await; it
// happens even when the user cancelled.
QCoro::Task<std::optional<std::string>> SavePinKeeper::pin(BankConnection& connection) {
  auto typed = co_await inner_.pin(connection);
  target_.savePin = connection.savePin;
  co_return typed;
}

namespace connector {

std::unique_ptr<BankConnector> open(const BankConnection& connection, BankPrompts& prompts) {
  if (connection.kind == "fints") return openFints(connection, prompts);
  if (connection.kind == "qonto") return openApi(connection);
  throw StateError("Unbekannte Art der Bankverbindung: " + connection.kind);
}

}  // namespace connector

BankConnectorOpener openBankConnector = connector::open;

}  // namespace korvane
