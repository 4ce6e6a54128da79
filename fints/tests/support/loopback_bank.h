#pragma once

// A bank of our own on 127.0.0.1 for the tests: HTTPS with a certificate
// made at start by a test CA, answering each POST through a handler.

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace korvane::fints::testing {

struct TestCertificates {
  QSslCertificate ca;
  QSslCertificate server;  // for 127.0.0.1 and localhost, signed by `ca`
  QSslKey serverKey;
};

// A fresh CA and server certificate, valid for a day.
TestCertificates makeTestCertificates();

// An https address on the loopback interface where nothing listens: a port just given up.
std::string refusingUrl();

struct HttpAnswer {
  int status = 200;
  std::string reason = "OK";
  std::string body{};
  std::map<std::string, std::string> headers{};
  bool declareLength = true;
  // Never answers (for time-outs and aborts).
  bool hang = false;
  // Closes the connection without an answer.
  bool closeWithoutAnswer = false;
};

// One request as it arrived: method, path with query, headers (names in
// lower case) and body.
struct LoopbackRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;
  std::string body;
};

class LoopbackBank {
 public:
  using Handler = std::function<HttpAnswer(const std::string& path, const std::string& body)>;

  explicit LoopbackBank(Handler handler);
  ~LoopbackBank();

  std::string url(const std::string& path = "/fints") const;
  // A client configuration that trusts the test CA (and only it).
  QSslConfiguration clientTls() const;
  // The request bodies as they arrived, in order.
  const std::vector<std::string>& received() const { return received_; }
  // Every request with its method and headers (GET as well as POST).
  const std::vector<LoopbackRequest>& requests() const { return requests_; }

 private:
  void serve(QTcpSocket* socket);

  Handler handler_;
  TestCertificates certificates_;
  QSslServer server_;
  std::vector<std::string> received_;
  std::vector<LoopbackRequest> requests_;
};

}  // namespace korvane::fints::testing
