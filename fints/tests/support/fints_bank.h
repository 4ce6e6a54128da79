#pragma once

// A FinTS bank for the tests: the loopback HTTPS server answering each
// message with segments written by hand, and a record of what it received.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fints/src/v3/message.h"
#include "fints/tests/support/loopback_bank.h"

namespace korvane::fints::testing {

// One message the bank received, decoded.
struct Received {
  std::string bytes;
  IncomingMessage3 message;
  std::vector<std::string> types() const;
  int number() const;
  std::string dialogId() const;
};

// A bank answer: header and trailer around `body`, which is wrapped in the
// PIN/TAN envelope when `signed` (an encryption head and HNVSD).
std::string bankAnswer(const std::string& dialogId, int messageNumber, const std::string& body,
                       bool wrapped = false);

class FinTsBank {
 public:
  using Answer = std::function<HttpAnswer(const Received&)>;
  explicit FinTsBank(Answer answer);

  std::string url() const { return server_.url(); }
  QSslConfiguration clientTls() const { return server_.clientTls(); }
  const std::vector<Received>& received() const { return received_; }
  // Writes every received message to <dir>/wire/<name>-<n>.msg.
  void writeWire(const std::string& name) const;

 private:
  Answer answer_;
  std::vector<Received> received_;
  LoopbackBank server_;
};

// <build>/testout/fints, or the folder KORVANE_FINTS_TESTOUT names; made on
// first use.
std::filesystem::path testOut();

}  // namespace korvane::fints::testing
