/*
 * Fetches accounts and completed transactions from the bank over HTTPS and maps them to the
 * program's own types. Every request runs through _get, which reads the key afresh, sends one GET
 * and either returns a JSON object or throws. The transaction list is collected page by page and
 * each entry is passed to the mapper. A client needs its two key functions and its base address
 * before use; forConnection sets all three, binding the functions to the credential store.
 */
#include "bank/src/qonto_api.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <openssl/crypto.h>

#include <cmath>
#include <cstdio>

#include <qcoro/qcoronetworkreply.h>

#include "bank/src/connector_io.h"
#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "fints/src/util/secret.h"

namespace korvane {
namespace {

// The bank's endpoint for outside applications (not tried against the bank here).
constexpr const char* kBaseUrl = "https://thirdparty.qonto.com/v2";

// Shared by all clients. The base address is copied into a client when forConnection builds it,
// while the TLS settings and the two time limits are read at each request.
std::optional<std::string> g_testBase;
std::optional<QSslConfiguration> g_testTls;
std::chrono::milliseconds g_connectTimeout = std::chrono::seconds(20);
std::chrono::milliseconds g_wholeTimeout = std::chrono::seconds(90);

// Strings come out without quotes, integers in decimal, anything else as JSON text. A null would
// become the word "null", so callers test for it where it may occur.
std::string text(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  return v.dump();
}

// Cents of 10^11 euros, the most an amount may be; a page count far beyond
// what is ever fetched.
constexpr long long kMaxCents = 10'000'000'000'000LL;
constexpr long long kMaxPageCount = 1'000'000'000LL;

FormatError outOfRange(std::string_view field) {
  return FormatError("Die Bank liefert für „" + std::string(field) +
                     "“ eine Zahl außerhalb des Wertebereichs.");
}

// A whole number of the answer within ±max; beyond it (a float no integer
// holds, too) the German error naming the field.
long long whole(const Json& v, std::string_view field, long long max) {
  // Asked before the signed case, because is_number_integer is true for unsigned values too, and
  // one above the signed range would turn negative there.
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(max)) throw outOfRange(field);
    return static_cast<long long>(v.get<std::uint64_t>());
  }
  if (v.is_number_integer()) {
    const long long n = v.get<long long>();
    if (n < -max || n > max) throw outOfRange(field);
    return n;
  }
  if (v.is_number()) {
    const double d = v.get<double>();
    // The range is tested before the cast, since casting a double that long long cannot hold is
    // undefined. Both limits in use lie below 2^53 and are exact as doubles. The cast cuts off a
    // fraction: 12.9 gives 12.
    if (!(std::fabs(d) <= static_cast<double>(max))) throw outOfRange(field);  // NaN too
    return static_cast<long long>(d);
  }
  throw FormatError("Die Bank liefert eine Zahl in unerwarteter Form.");
}

std::string cents(long long c) {
  char buffer[40];
  // The sign is written separately, because -5 / 100 is 0 and would lose it: -5 gives "-0.05",
  // 123456 gives "1234.56". The caller keeps the value within ±kMaxCents, so the negation cannot
  // overflow.
  const long long v = c < 0 ? -c : c;
  std::snprintf(buffer, sizeof buffer, "%s%lld.%02lld", c < 0 ? "-" : "", v / 100, v % 100);
  return buffer;
}

std::optional<std::string> entry(const std::string& name) {
  return connector::secrets().read(name);
}

void cleanse(QByteArray& bytes) {
  if (!bytes.isEmpty()) OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

void QontoClient::_setTestAccess(std::optional<std::string> baseUrl,
                                 std::optional<QSslConfiguration> tls) {
  g_testBase = std::move(baseUrl);
  g_testTls = std::move(tls);
}

void QontoClient::_setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds whole) {
  g_connectTimeout = connect;
  g_wholeTimeout = whole;
}

QontoClient QontoClient::forConnection(const std::string& id) {
  QontoClient c;
  const std::string login = connector::_k(id, "login"), secret = connector::_k(id, "secret");
  // Captures the entry names, not the client, so copies of the client keep working. The store is
  // read at each call, and a login without a secret counts as no key.
  c.readKey = [login, secret]() -> std::optional<QontoKey> {
    auto l = entry(login);
    if (!l) return std::nullopt;
    auto s = entry(secret);
    if (!s) return std::nullopt;
    return QontoKey{std::move(*l), std::move(*s)};
  };
  c.writeKey = [login, secret](std::optional<std::string> l, std::optional<std::string> s) {
    if (!l || !s) {
      connector::secrets().remove(login);
      connector::secrets().remove(secret);
      return;
    }
    connector::secrets().write(login, *l);
    connector::secrets().write(secret, *s);
  };
  c.baseUrl = g_testBase.value_or(kBaseUrl);
  return c;
}

std::optional<QontoKey> QontoClient::key() const { return readKey(); }

void QontoClient::setKey(std::optional<std::string> login,
                         std::optional<std::string> secret) const {
  // Only a missing value leads to deletion; a text that is empty after trimming is still written.
  if (login) login = std::string(trimSpace(*login));
  if (secret) secret = std::string(trimSpace(*secret));
  writeKey(login, secret);
  if (secret) fints::cleanse(*secret);
}

std::optional<QontoKey> QontoClient::legacyKey() {
  auto l = entry(connector::kLegacyLogin);
  if (!l) return std::nullopt;
  auto s = entry(connector::kLegacySecret);
  if (!s) return std::nullopt;
  return QontoKey{std::move(*l), std::move(*s)};
}

void QontoClient::clearLegacyKey() {
  connector::secrets().remove(connector::kLegacyLogin);
  connector::secrets().remove(connector::kLegacySecret);
}

// Waits without blocking, so a Qt event loop must be running. Connection and status failures are
// StateErrors, an unreadable body is a FormatError.
QCoro::Task<Json> QontoClient::_get(std::string path) const {
  auto credentials = key();
  if (!credentials) throw StateError("Kein API-Schlüssel hinterlegt.");
  QByteArray authorization =
      QByteArray::fromStdString(credentials->first + ":" + credentials->second);
  fints::cleanse(credentials->second);

  QNetworkAccessManager client;
  // Redirects are not followed, so the Authorization header goes to the base address only. A 3xx
  // answer ends in the status checks below.
  client.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  QNetworkRequest request(QUrl(QString::fromStdString(baseUrl + path), QUrl::StrictMode));
  request.setRawHeader("Authorization", authorization);
  cleanse(authorization);
  request.setRawHeader("Accept", "application/json");
  request.setTransferTimeout(0);  // our own timers decide
  QSslConfiguration tls = g_testTls.value_or(QSslConfiguration::defaultConfiguration());
  // Set on the test configuration as well, so tests run with the same protocol floor and
  // certificate check.
  tls.setProtocol(QSsl::TlsV1_2OrLater);
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  request.setSslConfiguration(tls);

  QNetworkReply* reply = client.get(request);
  bool timedOut = false, tooLarge = false, connected = false;
  QByteArray body;
  // Either signal ends the connecting phase: the finished TLS handshake, or the arrival of
  // headers.
  QObject::connect(reply, &QNetworkReply::encrypted, reply, [&connected] { connected = true; });
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                   [&connected] { connected = true; });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [&, reply] {
    body += reply->readAll();
    // Measured while data arrives, so an oversized answer is cut off early instead of filling
    // memory. The abort finishes the reply, which ends the wait below.
    if (static_cast<std::size_t>(body.size()) > kMaxBody) {
      tooLarge = true;
      reply->abort();
    }
  });
  // 20 s to reach the bank, 90 s for the whole answer: a silent server must
  // not hold the fetch.
  QTimer connect, whole;
  connect.setSingleShot(true);
  whole.setSingleShot(true);
  QObject::connect(&connect, &QTimer::timeout, reply, [&, reply] {
    // Once connected, only the limit for the whole answer counts.
    if (connected) return;
    timedOut = true;
    reply->abort();
  });
  QObject::connect(&whole, &QTimer::timeout, reply, [&, reply] {
    timedOut = true;
    reply->abort();
  });
  connect.start(g_connectTimeout);
  whole.start(g_wholeTimeout);
  if (!reply->isFinished()) co_await qCoro(reply).waitForFinished();
  connect.stop();
  whole.stop();
  // Picks up what no readyRead has delivered yet. After an abort the reply is closed and its body
  // is not used.
  if (!tooLarge && !timedOut) body += reply->readAll();
  const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError error = reply->error();
  const std::string errorText = reply->errorString().toStdString();
  reply->deleteLater();

  // The order decides the message. Our own aborts also leave an error in the reply, so the flags
  // come first. Qt reports an error for 4xx and 5xx as well, so the status is tested before the
  // error, with 401 ahead of the rest. Status 0 means that no HTTP answer came.
  if (timedOut) throw StateError("Bank nicht erreichbar (Zeitüberschreitung).");
  if (tooLarge) throw StateError("Die Antwort der Bank ist zu groß (mehr als 16 MiB).");
  const int status = statusValue.isValid() ? statusValue.toInt() : 0;
  if (status == 401)
    throw StateError("Die Bank lehnt den Schlüssel ab (401). Kennung und Geheimschlüssel prüfen.");
  if (status >= 400) throw StateError("Die Bank antwortet mit " + std::to_string(status) + ".");
  if (status == 0 || error != QNetworkReply::NoError)
    throw StateError("Bank nicht erreichbar: " + errorText);
  if (status >= 300) throw StateError("Die Bank antwortet mit " + std::to_string(status) + ".");
  Json j;
  try {
    j = Json::parse(body.toStdString());
  } catch (const std::exception&) {
    throw FormatError("Die Antwort der Bank ist kein lesbares JSON.");
  }
  if (!j.is_object()) throw FormatError("Die Antwort der Bank ist kein JSON-Objekt.");
  co_return j;
}

QCoro::Task<std::vector<QontoAccount>> QontoClient::accounts() const {
  const Json j = co_await _get("/organization");
  const auto org = j.find("organization");
  if (org == j.end() || !org->is_object())
    throw FormatError("Die Antwort der Bank nennt keine Organisation.");
  const auto list = org->find("bank_accounts");
  if (list == org->end() || !list->is_array())
    throw FormatError("Die Antwort der Bank nennt keine Konten.");
  std::vector<QontoAccount> out;
  for (const auto& e : *list) {
    // An entry that is no object is passed over here, whereas transactionsOf fails on one.
    if (!e.is_object()) continue;
    QontoAccount a;
    a.id = e.contains("id") ? text(e["id"]) : "";
    a.name = e.contains("name") && !e["name"].is_null() ? text(e["name"]) : "Konto";
    a.iban = e.contains("iban") && !e["iban"].is_null() ? text(e["iban"]) : "";
    // A missing balance gives "0.00"; one that is present but not a number fails in whole().
    a.balance =
        cents(e.contains("balance_cents") ? whole(e["balance_cents"], "balance_cents", kMaxCents)
                                          : 0);
    out.push_back(std::move(a));
  }
  co_return out;
}

// The arguments are taken by value because they are used again after each suspension. The client
// itself must also live until the task ends. An error on any page fails the whole call, and no
// partial list is returned.
QCoro::Task<std::vector<BankTransaction>> QontoClient::transactionsOf(std::string accountId,
                                                                      std::string iban,
                                                                      LocalDateTime since) const {
  const auto component = [](const std::string& s) {
    return QUrl::toPercentEncoding(QString::fromStdString(s)).toStdString();
  };
  // The trailing Z in the text below denotes UTC: midnight in German summer time is sent as
  // 22:00:00.000Z of the day before.
  const LocalDateTime utc = since.toUtc();
  char start[40];
  std::snprintf(start, sizeof start, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.date().year,
                utc.date().month, utc.date().day, utc.hour(), utc.minute(), utc.second(),
                utc.millisecond());
  std::vector<BankTransaction> out;
  for (int page = 1;; ++page) {
    // Too many pages is an error rather than a silently shortened list.
    if (page > kMaxPages)
      throw StateError("Die Bank liefert mehr als " + std::to_string(kMaxPages) + " Seiten.");
    // The account id is outside input: encoded, so it cannot add query parameters.
    const Json j =
        co_await _get("/transactions?bank_account_id=" + component(accountId) +
                      "&status[]=completed&per_page=100&current_page=" + std::to_string(page) +
                      "&settled_at_from=" + component(start));
    const auto list = j.find("transactions");
    if (list == j.end() || !list->is_array())
      throw FormatError("Die Antwort der Bank nennt keine Umsätze.");
    for (const auto& e : *list) {
      if (!e.is_object()) throw FormatError("Ein Umsatz der Bank ist kein JSON-Objekt.");
      if (auto t = QontoMapper::fromJson(e, iban)) out.push_back(std::move(*t));
    }
    // Without a page count the answer is taken as the only page. The count is read anew from each
    // answer.
    long long pages = 1;
    if (const auto meta = j.find("meta"); meta != j.end() && meta->is_object())
      if (const auto total = meta->find("total_pages"); total != meta->end()) pages = whole(*total, "meta.total_pages", kMaxPageCount);
    // With a total of 3, page 2 goes on (3 > 3 is false) and page 3 ends the loop (4 > 3). A total
    // of 0 ends it after the first page.
    if (page + 1 > pages) break;
  }
  co_return out;
}

std::optional<BankTransaction> QontoMapper::fromJson(const Json& o,
                                                     const std::string& accountIban) {
  // Yields a value only for a JSON string; null, numbers and missing keys all count as absent.
  const auto str = [&o](const char* key) -> std::optional<std::string> {
    const auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  // An absent status differs from "completed" too, so such an entry is left out.
  if (str("status") != "completed") return std::nullopt;
  long long c = 0;
  if (o.contains("amount_cents") && !o["amount_cents"].is_null()) {
    c = whole(o["amount_cents"], "amount_cents", kMaxCents);
  } else if (o.contains("amount") && o["amount"].is_number()) {
    const double a = o["amount"].get<double>() * 100;
    if (!(std::fabs(a) <= static_cast<double>(kMaxCents))) throw outOfRange("amount");
    // Rounds half away from zero. The 1e-9 makes up for binary fractions: 1.005 * 100 is slightly
    // below 100.5 and would round to 100, but with it gives 101, and -1.005 gives -101.
    c = static_cast<long long>(a < 0 ? std::ceil(a - 0.5 - 1e-9) : std::floor(a + 0.5 + 1e-9));
  }
  BankTransaction t;
  t.amount = Decimal(c, 2);
  // The direction comes from the side: a debit of 1250 cents becomes -12.50, anything else keeps
  // the value as read.
  if (str("side") == "debit") t.amount = -t.amount;
  const auto when = str("settled_at") ? str("settled_at") : str("emitted_at");
  if (!when) throw FormatError("Ein abgeschlossener Umsatz der Bank trägt kein Datum.");
  // Converted to local time before the time of day is dropped: 22:30 UTC is already 00:30 of the
  // next day in German summer time, and that next day is the booking day.
  t.date = LocalDateTime(LocalDateTime::parse(*when).toLocal().date());
  const auto clean = str("clean_counterparty_name");
  // A cleaned name that is missing or blank gives way to the label.
  t.counterparty = std::string(
      trimSpace(clean && !trimSpace(*clean).empty() ? *clean : str("label").value_or("")));
  if (const auto transfer = o.find("transfer"); transfer != o.end() && transfer->is_object()) {
    if (const auto n = transfer->find("counterparty_account_number");
        n != transfer->end() && n->is_string()) {
      for (char ch : n->get<std::string>())
        if (ch != ' ') t.counterpartyIban += ch;
    }
  }
  // Joined as "reference / note"; a blank part is skipped, so no separator stands alone.
  for (const char* key : {"reference", "note"}) {
    const auto part = str(key);
    if (!part || trimSpace(*part).empty()) continue;
    if (!t.purpose.empty()) t.purpose += " / ";
    t.purpose += *part;
  }
  // The prefix keeps these identifiers apart from the "fints-" ones.
  t.id = "qonto-" + (o.contains("id")               ? text(o["id"])
                     : o.contains("transaction_id") ? text(o["transaction_id"])
                                                    : std::string());
  t.accountIban = accountIban;
  return t;
}

}  // namespace korvane
