/*
 * Runs a small HTTPS server inside the test process, with a certificate chain made fresh by
 * OpenSSL for each bank. The constructor makes the certificates, sets up TLS and listens on a free
 * loopback port; serve() then collects one request per connection, records it, calls the handler
 * and writes the answer it returns. Everything runs on Qt's event loop, so a test must keep that
 * loop running to get an answer. Clients have to use clientTls(), since no system store knows the
 * test CA.
 */
#include "fints/tests/support/loopback_bank.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QTcpServer>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <stdexcept>

#include "fints/tests/support/qt_loop.h"

namespace korvane::fints::testing {

namespace {

// OpenSSL reports failure as 0 or a negative value, and some calls return a size on success, hence
// the test for <= 0.
void check(int ok, const char* what) {
  if (ok <= 0) throw std::runtime_error(std::string("OpenSSL: ") + what);
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context gives "hash" and "keyid" the certificates they are computed from: the subject's
  // key for one, the issuer's key identifier for the other.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) throw std::runtime_error("OpenSSL: extension");
  X509_add_ext(cert, ext, -1);
  // X509_add_ext stored a copy, so this one is still ours to free.
  X509_EXTENSION_free(ext);
}

// Without an issuer the certificate is a CA signed with its own key; with one it is a server
// certificate signed by issuerKey. The caller owns the result and must free it.
X509* makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                      long serial) {
  X509* cert = X509_new();
  // Versions count from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Starts an hour in the past, so a small clock difference does not make it "not yet valid".
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Korvane tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : cert;
  // Comes after X509_set_pubkey because it hashes that key. The CA needs it as well, since the
  // server certificate's "keyid" is taken from it.
  addExtension(cert, signer, NID_subject_key_identifier, "hash");
  if (issuer == nullptr) {
    addExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(cert, signer, NID_authority_key_identifier, "keyid");
    addExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert, signer, NID_key_usage, "critical,digitalSignature");
    addExtension(cert, signer, NID_ext_key_usage, "serverAuth");
    // Clients check the host against these names, and url() connects by the IP address.
    addExtension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  }
  // Must stay last: the signature covers every field and extension set above.
  check(X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256()), "sign");
  return cert;
}

QByteArray pemOf(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  // BIO_get_mem_data only points into the BIO's memory, so the bytes are copied before BIO_free.
  QByteArray pem(data, size);
  BIO_free(bio);
  return pem;
}

QByteArray pemOf(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // Written without a cipher or passphrase, so QSslKey can read it directly.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  QByteArray pem(data, size);
  BIO_free(bio);
  return pem;
}

}  // namespace

TestCertificates makeTestCertificates() {
  EVP_PKEY* caKey = EVP_EC_gen("P-256");
  EVP_PKEY* serverKey = EVP_EC_gen("P-256");
  if (caKey == nullptr || serverKey == nullptr) throw std::runtime_error("OpenSSL: key");
  X509* ca = makeCertificate(caKey, "Korvane Test CA", nullptr, nullptr, 1);
  X509* server = makeCertificate(serverKey, "127.0.0.1", ca, caKey, 2);
  // PEM text carries the data from OpenSSL to Qt. The Qt objects keep nothing of the OpenSSL ones,
  // which can then be freed.
  TestCertificates out{QSslCertificate(pemOf(ca)), QSslCertificate(pemOf(server)),
                       QSslKey(pemOf(serverKey), QSsl::Ec)};
  X509_free(server);
  X509_free(ca);
  EVP_PKEY_free(serverKey);
  EVP_PKEY_free(caKey);
  return out;
}

std::string refusingUrl() {
  qtApp();
  QTcpServer probe;
  // Port 0 lets the system choose a free port; closing the probe leaves that number with no
  // listener.
  if (!probe.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("No free loopback port");
  const quint16 port = probe.serverPort();
  probe.close();
  return "https://127.0.0.1:" + std::to_string(port) + "/fints";
}

LoopbackBank::LoopbackBank(Handler handler)
    : handler_(std::move(handler)), certificates_(makeTestCertificates()) {
  qtApp();
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificate(certificates_.server);
  tls.setPrivateKey(certificates_.serverKey);
  // The server asks clients for no certificate of their own.
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);
  server_.setSslConfiguration(tls);
  QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_, [this] {
    while (QTcpSocket* socket = server_.nextPendingConnection()) serve(socket);
  });
  if (!server_.listen(QHostAddress::LocalHost, 0))
    throw std::runtime_error("The loopback bank cannot listen");
}

LoopbackBank::~LoopbackBank() { server_.close(); }

std::string LoopbackBank::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
}

QSslConfiguration LoopbackBank::clientTls() const {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  // Replaces the whole CA list, so certificates from any other CA are refused.
  tls.setCaCertificates({certificates_.ca});
  return tls;
}

void LoopbackBank::serve(QTcpSocket* socket) {
  // Shared with the lambda below so the bytes survive from one readyRead to the next; a request
  // may arrive in several pieces.
  auto buffer = std::make_shared<std::string>();
  QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
    const QByteArray chunk = socket->readAll();
    buffer->append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
    const std::size_t end = buffer->find("\r\n\r\n");
    if (end == std::string::npos) return;
    const std::string head = buffer->substr(0, end);
    std::size_t length = 0;
    LoopbackRequest request;
    // Starting at the first line break skips the request line. For the last header the inner find
    // returns npos, and substr then takes the rest of the head.
    for (std::size_t at = head.find("\r\n"); at != std::string::npos;
         at = head.find("\r\n", at + 2)) {
      const std::string raw = head.substr(at + 2, head.find("\r\n", at + 2) - at - 2);
      std::string line = raw;
      for (auto& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // Compared in lower case because header names ignore case; stoul skips the blank in " 42".
      if (line.starts_with("content-length:")) length = std::stoul(line.substr(15));
      if (const std::size_t colon = raw.find(':'); colon != std::string::npos) {
        const std::size_t value = raw.find_first_not_of(' ', colon + 1);
        // The name is stored in lower case and the value as sent; a repeated header keeps its last
        // value.
        request.headers[line.substr(0, colon)] =
            value == std::string::npos ? std::string() : raw.substr(value);
      }
    }
    // Waits for the whole body: with the head ending at 200 and a length of 50, 254 bytes are
    // needed. Until then the head is simply parsed again with each chunk.
    if (buffer->size() < end + 4 + length) return;
    const std::string body = buffer->substr(end + 4, length);
    // For "POST /fints HTTP/1.1" pathStart is 5, the path runs up to the blank at 11, and the
    // method is the first 4 characters.
    const std::size_t pathStart = head.find(' ') + 1;
    const std::string path = head.substr(pathStart, head.find(' ', pathStart) - pathStart);
    buffer->clear();
    received_.push_back(body);
    request.method = head.substr(0, pathStart - 1);
    request.path = path;
    request.body = body;
    // Recorded before the handler runs, so requests left hanging or cut off are listed too.
    requests_.push_back(std::move(request));
    const HttpAnswer answer = handler_(path, body);
    // The socket stays open and silent until the client gives up.
    if (answer.hang) return;
    if (answer.closeWithoutAnswer) {
      socket->disconnectFromHost();
      return;
    }
    std::string response =
        "HTTP/1.1 " + std::to_string(answer.status) + " " + answer.reason + "\r\n";
    for (const auto& [name, value] : answer.headers) response += name + ": " + value + "\r\n";
    // Without a length the client can tell the end of the body only by the connection closing.
    if (answer.declareLength)
      response += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    response += "Connection: close\r\n\r\n";
    response += answer.body;
    socket->write(response.data(), static_cast<qint64>(response.size()));
    // Sends what is still waiting to be written before it closes.
    socket->disconnectFromHost();
  });
}

}  // namespace korvane::fints::testing
