/*
 * Simulates a whole bank for dialog tests: logins, TAN demands and approvals, account data and
 * statements in pages. A message arrives either over the loopback HTTPS server or through an
 * in-process network manager, and both lead to answer(). That turns it into a ScenarioRequest,
 * tries the test's rules in order, falls back on the bank's own behaviour in own(), and lets
 * tamper change the result last. An order that needs a TAN is kept in tasks_ under a new
 * reference, and the later TAN or status message finds it there. Public settings such as pages,
 * tanFor and challenge steer the answers.
 */
#include "fints/tests/support/scenario_bank.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "fints/src/core/syntax.h"
#include "fints/tests/support/segment_texts.h"

namespace korvane::fints::testing {

namespace {

// These segments carry the message, its security and its signature; everything else counts as an
// order.
bool isFrame(const std::string& type) {
  return type == "HNHBK" || type == "HNHBS" || type == "HNVSK" || type == "HNVSD" ||
         type == "HNSHK" || type == "HNSHA";
}

std::string escaped(const std::string& text) {
  std::string out;
  appendEscaped(out, text);
  return out;
}

// The byte count tells the reader where the data ends, so the bytes go in unescaped: "abc" becomes
// "@3@abc".
std::string binary(const std::string& bytes) {
  return "@" + std::to_string(bytes.size()) + "@" + bytes;
}

const std::string kIban = "DE02120300000001234567";
const std::string kCamtFormat = "urn:iso:std:iso:20022:tech:xsd:camt.052.001.02";

// Booking i of the generated statements: cents and whether it is a credit.
long long cents(int i) { return 100 + (static_cast<long long>(i) * 37) % 9900; }
// Every third booking, starting with 0, is a debit. The first signed amounts are -100, 137, 174
// and -211 cents.
bool credit(int i) { return i % 3 != 0; }
long long signedCents(int i) { return credit(i) ? cents(i) : -cents(i); }

// Drops the sign, so 1234 and -1234 both give "12,34"; callers state the direction separately as
// C/D or CRDT/DBIT.
std::string money(long long value, char separator) {
  const long long v = value < 0 ? -value : value;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld%c%02lld", v / 100, separator, v % 100);
  return buffer;
}

// Stays within 01 to 28 and then starts again: booking 27 falls on day 28, booking 28 on day 01.
std::string day(int i) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", 1 + i % 28);
  return buffer;
}

}  // namespace

bool ScenarioRequest::has(const std::string& type) const {
  return std::find(orders.begin(), orders.end(), type) != orders.end();
}

// HKTAN only accompanies an order, so it is passed over. Empty when the message holds nothing
// else, as when a TAN is sent in.
std::string ScenarioRequest::order() const {
  for (const auto& o : orders)
    if (o != "HKTAN") return o;
  return "";
}

namespace {

// A finished reply that holds the whole answer.
class BufferedReply : public QNetworkReply {
 public:
  BufferedReply(const QNetworkRequest& request, QByteArray data, int status)
      : data_(std::move(data)) {
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::PostOperation);
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, status == 200 ? "OK" : "Error");
    setHeader(QNetworkRequest::ContentLengthHeader, data_.size());
    // Unbuffered, so QIODevice keeps no second copy and offset_ alone says how much has been read.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // The signals wait for the next turn of the event loop, because the caller can connect to them
    // only after it has been given the reply. With this as context, nothing fires if the reply is
    // deleted first.
    QTimer::singleShot(0, this, [this] {
      emit metaDataChanged();
      setFinished(true);
      if (!data_.isEmpty()) emit readyRead();
      emit finished();
    });
  }
  // There is no transfer to stop: the answer was complete when the reply was made.
  void abort() override {}
  qint64 bytesAvailable() const override {
    return data_.size() - offset_ + QNetworkReply::bytesAvailable();
  }
  bool isSequential() const override { return true; }

 protected:
  // Copies at most what is left and returns 0 once all data has been read.
  qint64 readData(char* out, qint64 max) override {
    const qint64 n = std::min<qint64>(max, data_.size() - offset_);
    std::memcpy(out, data_.constData() + offset_, static_cast<std::size_t>(n));
    offset_ += n;
    return n;
  }

 private:
  QByteArray data_;
  qint64 offset_ = 0;
};

class InProcessNetwork : public QNetworkAccessManager {
 public:
  explicit InProcessNetwork(ScenarioBank& bank) : bank_(bank) {}

 protected:
  QNetworkReply* createRequest(Operation, const QNetworkRequest& request,
                               QIODevice* outgoing) override {
    const QByteArray body = outgoing ? outgoing->readAll() : QByteArray();
    int status = 200;
    // The bank answers right here, before the caller holds the reply, and whatever the operation
    // is, the request counts as a POST.
    const std::string answer = bank_.serve(body.toStdString(), status);
    return new BufferedReply(request, QByteArray(answer.data(), qsizetype(answer.size())), status);
  }

 private:
  ScenarioBank& bank_;
};

}  // namespace

// Sets exactly one of bank_ and network_; the methods below tell the two transports apart by
// testing bank_.
ScenarioBank::ScenarioBank(Transport transport) {
  if (transport == Transport::loopbackHttps) {
    bank_ = std::make_unique<FinTsBank>([this](const Received& r) { return answer(r); });
  } else {
    network_ = std::make_unique<InProcessNetwork>(*this);
  }
}

ScenarioBank::~ScenarioBank() = default;

std::string ScenarioBank::url() const {
  // Names under .invalid never resolve, so a request that misses the in-process network fails
  // instead of reaching a real host.
  return bank_ ? bank_->url() : "https://bank.invalid/fints";
}

QSslConfiguration ScenarioBank::clientTls() const {
  return bank_ ? bank_->clientTls() : QSslConfiguration::defaultConfiguration();
}

void ScenarioBank::writeWire(const std::string& name) const {
  if (bank_) bank_->writeWire(name);
}

// The in-process counterpart of the handler in FinTsBank: decode, record, answer, and encode only
// a successful, non-empty body.
std::string ScenarioBank::serve(const std::string& body, int& status) {
  std::string bytes = decodeTransport(body);
  inProcess_.push_back(Received{bytes, IncomingMessage3::parse(bytes)});
  HttpAnswer a = answer(inProcess_.back());
  status = a.status;
  return a.status == 200 && !a.body.empty() ? encodeTransport(a.body) : a.body;
}

// Rules are tried in the order they were added and the first match wins, so a narrow rule must
// come before a broad one. With times below 1 a rule never runs out.
void ScenarioBank::rule(std::string name, std::function<bool(const ScenarioRequest&)> when,
                        std::function<HttpAnswer(const ScenarioRequest&)> answer, int times) {
  rules.push_back({std::move(name), std::move(when), std::move(answer), times, 0});
}

std::function<bool(const ScenarioRequest&)> ScenarioBank::at(const std::string& order) {
  // Captures the order by value because the predicate is kept in a rule after this call has
  // returned.
  return [order](const ScenarioRequest& r) { return r.has(order); };
}

int ScenarioBank::count(const std::string& type) const {
  int n = 0;
  for (const auto& r : received())
    for (const auto& s : r.message.segments())
      if (s.type() == type) {
        ++n;
        // Counts messages, not segments: a message with two segments of this type adds one.
        break;
      }
  return n;
}

// Covers all pages, so it equals the closing balance of the last generated MT940 page.
long long ScenarioBank::bookedCents() const {
  long long sum = 0;
  for (int i = 0; i < bookings; ++i) sum += signedCents(i);
  return sum;
}

std::string ScenarioBank::feedback(const std::string& global, const std::string& onOrder,
                                   int orderSegment) {
  std::string out = "HIRMG:2:2+" + global + "'";
  // The order's feedback names the segment it refers to; with orderSegment 4 it starts
  // "HIRMS:3:2:4+". Without onOrder only the global part is sent.
  if (!onOrder.empty()) out += "HIRMS:3:2:" + std::to_string(orderSegment) + "+" + onOrder + "'";
  return out;
}

std::string ScenarioBank::dialogIdFor(const ScenarioRequest& r) const {
  const std::string id = r.received.dialogId();
  // A client opens a dialog with id "0" and is given a new one such as "DLG1"; after that its own
  // id is repeated back.
  if (id != "0") return id;
  return (r.anonymous ? "ANON" : "DLG") + std::to_string(dialogs_);
}

std::string ScenarioBank::answerBody(const ScenarioRequest& r, const std::string& body) const {
  // Anonymous dialogs have no PIN, so their answers go out without the PIN/TAN envelope.
  return bankAnswer(dialogIdFor(r), r.received.number(), body, !r.anonymous);
}

HttpAnswer ScenarioBank::reply(const ScenarioRequest& r, const std::string& body) const {
  return {.body = answerBody(r, body)};
}

HttpAnswer ScenarioBank::answer(const Received& received) {
  ScenarioRequest r{.received = received};
  for (const auto& s : received.message.segments()) {
    const std::string type = s.type();
    if (!isFrame(type)) r.orders.push_back(type);
  }
  if (const Segment* hkidn = received.message.find("HKIDN"))
    r.anonymous = hkidn->text(2) == "9999999999";
  if (const Segment* hnsha = received.message.find("HNSHA")) {
    const auto texts = hnsha->texts(3);
    // The signature's third element holds the PIN and, only when one is sent, the TAN after it.
    if (!texts.empty()) r.pin = texts[0];
    if (texts.size() > 1) r.tan = texts[1];
  }
  if (const Segment* hnshk = received.message.find("HNSHK")) r.securityFunction = hnshk->text(2);
  if (const Segment* hktan = received.message.find("HKTAN")) {
    r.tanProcess = hktan->text(1);
    if (r.tanProcess == "4") r.tanMedium = hktan->text(11);
  }
  // "-" is no order's name, so a message without an order finds nothing and gets no continuation.
  if (const Segment* order = received.message.find(r.order().empty() ? "-" : r.order())) {
    // The continuation point sits at a different position in each order: 7 in HKCAZ, 3 in HKSPA, 6
    // in the rest.
    const std::size_t at = order->type() == "HKCAZ" ? 7 : order->type() == "HKSPA" ? 3 : 6;
    r.continuation = order->verbatim(at);
  }
  // Counted before any rule runs, so the answer, whoever writes it, already carries the new
  // dialog's id.
  if (r.has("HKIDN") && received.dialogId() == "0") ++dialogs_;

  HttpAnswer out = [&] {
    for (auto& rule : rules) {
      // A rule with times 2 answers its first two matches; after that the request goes on to later
      // rules or to own(). The predicate is not called once the rule is used up.
      if ((rule.times < 1 || rule.used < rule.times) && rule.when(r)) {
        ++rule.used;
        return rule.answer(r);
      }
    }
    return own(r);
  }();
  // Runs after rules and own behaviour alike, so it can damage any answer.
  if (tamper) tamper(r, out);
  return out;
}

std::string ScenarioBank::parameters() const {
  // declaredTan lets a test announce other TAN duties than the bank enforces; without it the
  // announcement follows tanFor.
  const std::set<std::string>& declared = declaredTan ? *declaredTan : tanFor;
  const auto flag = [&](const std::string& type) {
    return type + (declared.count(type) ? ":J" : ":N");
  };
  std::string hipins = "HIPINS:6:1:4+1+1+0+5:20:6:Benutzerkennung:Kunden-ID:" + flag("HKSPA") +
                       ":" + flag("HKTAB") + ":" + flag("HKKAZ") + ":" + flag("HKCAZ") + "'";
  std::string out =
      "HIBPA:4:3:4+12+280:12030000+Korvane Testbank+1+1+300+0++60'"
      "HIKOM:5:4:4+280:12030000+1+3:https?://127.0.0.1/fints'" +
      hipins + "HITANS:7:6:4+1+1+0+J:N:0:" +
      methodBlock(21, {{0, "942"}, {1, "2"}, {2, "MTAN2"}, {5, "mobile TAN"}, {6, "8"}, {7, "1"}}) +
      ":" +
      methodBlock(
          21,
          {{0, "944"}, {1, "2"}, {2, "MTAN2"}, {5, "SMS-TAN"}, {6, "6"}, {18, "2"}, {20, "2"}}) +
      ":" +
      methodBlock(21, {{0, "912"}, {1, "2"}, {2, "HHD1.4"}, {5, "chipTAN optisch"}, {6, "8"}}) +
      "'HITANS:8:7:4+1+1+0+J:N:0:" +
      methodBlock(26, {{0, "946"},
                       {1, "2"},
                       {2, "SECUREGO"},
                       {3, "Decoupled"},
                       {5, "App-Freigabe"},
                       {21, "10"},
                       {22, "2"},
                       {23, "2"}}) +
      "'HISPAS:9:3:4+1+1+0+J:N:N'HITABS:10:5:4+1+1+0'HIKAZS:11:7:4+1+1+0+90:N:N'";
  // The format name contains colons, which would split the element if they were not escaped. The
  // account's HKCAZ permission below depends on the same switch.
  if (camt) out += "HICAZS:12:1:4+1+1+0+90:N:N:" + escaped(kCamtFormat) + "'";
  out += "HIUPA:13:4:4+kunde1+3+0'HIUPD:14:6:4+1234567::280:12030000+" + kIban +
         "+kunde1+1+EUR+Erika Muster++Girokonto++HKSPA:1+HKTAB:1+HKKAZ:1+" +
         (camt ? "HKCAZ:1+" : "") + "HKEND:1'";
  return out;
}

// The reference is what the client must send back; the caller has to store the task under it. Text
// and decoupled demands look the same here and differ only in the feedback code sent along.
std::string ScenarioBank::tanDemand(const std::string& reference) const {
  std::string text = challengeText, hhd;
  switch (challenge) {
    case ChallengeKind::flicker:
      hhd = kScenarioFlicker;
      break;
    case ChallengeKind::image: {
      const std::string type = "image/png";
      static const char kPng[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";
      // The data contains zero bytes, so its length is given explicitly; sizeof - 1 leaves out
      // just the terminator.
      const std::string image(kPng, sizeof kPng - 1);
      // Each part follows a two-byte length, high byte first: 0 and 9 for "image/png", then 0 and
      // 16 for the image. The high byte is fixed, so a part must stay below 256 bytes.
      hhd = std::string{'\0', static_cast<char>(type.size())} + type +
            std::string{'\0', static_cast<char>(image.size())} + image;
      break;
    }
    case ChallengeKind::combinedText:
      // The flicker code goes inside the text itself; hhd stays empty, so no binary element is
      // added.
      text = "CHLGUC 0027" + kScenarioFlicker + "CHLGTEXT0244 " + challengeText;
      break;
    case ChallengeKind::text:
    case ChallengeKind::decoupled:
      break;
  }
  return "HITAN:90:7:4+4++" + escaped(reference) + "+" + escaped(text) +
         (hhd.empty() ? "" : "+" + binary(hhd)) + "'";
}

// Gives the first booking and the one after the last. With 10 bookings on 3 pages these are 0-3,
// 3-6 and 6-10, without gap or overlap. Fewer than 1 page counts as 1, and long long keeps the
// product from overflowing.
std::pair<int, int> ScenarioBank::pageRange(int page) const {
  const int n = std::max(pages, 1);
  return {static_cast<int>(static_cast<long long>(bookings) * page / n),
          static_cast<int>(static_cast<long long>(bookings) * (page + 1) / n)};
}

std::string ScenarioBank::mt940Page(int page) const {
  const auto [first, last] = pageRange(page);
  long long balance = 0;
  // The opening balance sums all earlier pages, so each page opens with the amount the one before
  // it closed with.
  for (int i = 0; i < first; ++i) balance += signedCents(i);
  std::string out = ":20:STARTUMS\r\n:25:12030000/1234567\r\n:28C:" + std::to_string(page + 1) +
                    "\r\n:60F:" + (balance < 0 ? "D" : "C") + "260301EUR" + money(balance, ',') +
                    "\r\n";
  for (int i = first; i < last; ++i) {
    // The day appears twice, in the value date and in the booking date. Booking 1 gives
    // ":61:2603020302CR1,37NMSCNONREF".
    out += ":61:2603" + day(i) + "03" + day(i) + (credit(i) ? "C" : "D") + "R" +
           money(cents(i), ',') + "NMSCNONREF\r\n:86:166?00GUTSCHRIFT?20SVWZ+Rechnung " +
           std::to_string(i + 1) + "?32Kunde " + std::to_string(i % 50) + "\r\n";
    balance += signedCents(i);
  }
  out += ":62F:" + std::string(balance < 0 ? "D" : "C") + "260331EUR" + money(balance, ',') +
         "\r\n-\r\n";
  return out;
}

// Describes the same bookings as mt940Page, with the same amounts, days and "Rechnung" numbers, so
// results from both formats can be compared. It gives no balances.
std::string ScenarioBank::camtPage(int page) const {
  const auto [first, last] = pageRange(page);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Document xmlns=\"" + kCamtFormat +
                    "\"><BkToCstmrAcctRpt><GrpHdr><MsgId>M" + std::to_string(page) +
                    "</MsgId></GrpHdr><Rpt><Id>R" + std::to_string(page) + "</Id><Acct><Id><IBAN>" +
                    kIban + "</IBAN></Id></Acct>";
  for (int i = first; i < last; ++i) {
    out += "<Ntry><Amt Ccy=\"EUR\">" + money(cents(i), '.') + "</Amt><CdtDbtInd>" +
           (credit(i) ? "CRDT" : "DBIT") + "</CdtDbtInd><Sts>BOOK</Sts><BookgDt><Dt>2026-03-" +
           day(i) + "</Dt></BookgDt><ValDt><Dt>2026-03-" + day(i) +
           "</Dt></ValDt><NtryDtls><TxDtls><RmtInf><Ustrd>Rechnung " + std::to_string(i + 1) +
           "</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry>";
  }
  return out + "</Rpt></BkToCstmrAcctRpt></Document>";
}

std::string ScenarioBank::orderBody(const std::string& order,
                                    const std::optional<std::string>& continuation) const {
  // \xFC is the letter ü as a single Latin-1 byte, the character set FinTS messages use.
  const std::string done = "0020::Auftrag ausgef\xFChrt";
  if (order == "HKTAB") {
    std::string list = "HITAB:4:5:3+0";
    // The ? escapes the plus sign of the phone number, which would otherwise start a new element.
    for (const auto& name : media) list += "+M:1:944:::::::::::" + escaped(name) + ":?+49***1";
    return feedback("0010::Nachricht entgegengenommen", done) + list + "'";
  }
  if (order == "HKSPA")
    return feedback("0010::Nachricht entgegengenommen", done) + "HISPA:4:3:3+J:" + kIban +
           ":BYLADEM1001:1234567::280:12030000'";
  if (order == "HKKAZ" || order == "HKCAZ") {
    int page = 0;
    if (continuation && continuation->starts_with("P"))
      page = std::atoi(continuation->c_str() + 1) - 1;
    // "P2" leads to page index 1. A number beyond the last page gives the last one, and one that
    // cannot be read gives the first.
    page = std::clamp(page, 0, std::max(pages, 1) - 1);
    const bool more = page + 1 < pages;
    const std::string status =
        more ? "3040::Weitere Daten folgen:P" + std::to_string(page + 2) : done;
    const std::string global =
        more ? "3060::Teilweise liegen Warnungen vor" : "0010::Nachricht entgegengenommen";
    if (order == "HKKAZ")
      return feedback(global, status) + "HIKAZ:4:7:3+" +
             binary(statement ? *statement : mt940Page(page)) + "'";
    return feedback(global, status) + "HICAZ:4:1:3+" + kIban +
           ":BYLADEM1001:1234567::280:" + "12030000+" + escaped(kCamtFormat) + "+" +
           binary(camtPage(page)) + "'";
  }
  if (order == "HKEND") return feedback("0100::Dialog beendet");
  return feedback("0010::Nachricht entgegengenommen", done);
}

std::string ScenarioBank::loginBody(const ScenarioRequest& r) {
  ++logins_;
  std::string notices = "0020::Auftrag ausgef\xFChrt";
  // The codes follow the 3920 notice as its parameters: 942 and 946 give "+3920::Zugelassene
  // TAN-Verfahren:942:946".
  if (!allowedMethods.empty()) {
    notices += "+3920::Zugelassene TAN-Verfahren";
    for (const auto& code : allowedMethods) notices += ":" + code;
  }
  std::string body = feedback("0010::Nachricht entgegengenommen", notices, 4) + parameters();
  if (r.has("HKSYN")) body += "HISYN:30:4:5+" + escaped(systemId) + "'";
  if (r.has("HKTAN")) {
    if (tanFor.count("HKIDN")) {
      const std::string reference = "T" + std::to_string(nextTask_++);
      // The login is stored like any other order, with no continuation, so own() can recognise its
      // approval later.
      tasks_[reference] = {"HKIDN", std::nullopt};
      const bool decoupled = challenge == ChallengeKind::decoupled;
      body += "HIRMS:31:2:5+" +
              std::string(decoupled ? "3955::Bitte in der App freigeben"
                                    : "0030::Auftrag empfangen - TAN erforderlich") +
              "'" + tanDemand(reference);
    } else {
      body +=
          "HIRMS:31:2:5+3076::Keine starke Authentifizierung erforderlich'"
          "HITAN:90:7:5+4++noref+nochallenge'";
    }
  }
  return body;
}

HttpAnswer ScenarioBank::own(const ScenarioRequest& r) {
  if (r.anonymous) {
    // Lowered only while positive, so the first anonymousErrors anonymous messages fail and the
    // count then rests at 0.
    const bool error = anonymousErrors > 0 && anonymousErrors-- > 0;
    return reply(r,
                 feedback(error ? "9050::Teilweise fehlerhaft" : "0010::Nachricht entgegengenommen",
                          "0020::Auftrag ausgef\xFChrt") +
                     parameters());
  }
  if (r.has("HKIDN")) {
    // The PIN is checked at login only; a wrong one still counts in logins_.
    if (r.pin != pin) {
      ++logins_;
      return reply(
          r, feedback("9050::Teilweise fehlerhaft+9800::Dialog abgebrochen", "9340::PIN falsch"));
    }
    if (emptyMediumRejected && r.securityFunction == "944" && r.tanProcess == "4" && !r.tanMedium) {
      return reply(r, feedback("9050::Teilweise fehlerhaft+9800::Dialog abgebrochen",
                               "9955::TAN-Medium-Bezeichnung fehlt", 5));
    }
    return reply(r, loginBody(r));
  }
  const std::string order = r.order();
  // Process 2 brings the TAN for a stored task, S asks whether the app has approved it. Both name
  // the task by its reference.
  if (r.tanProcess == "2" || r.tanProcess == "S") {
    const auto reference = r.received.message.find("HKTAN")->verbatim(5);
    const auto task = reference ? tasks_.find(*reference) : tasks_.end();
    if (task == tasks_.end())
      return reply(r, feedback("9050::Teilweise fehlerhaft", "9210::Auftragsreferenz unbekannt"));
    if (r.tanProcess == "S") {
      // Polls are counted per reference: with pendingPolls at 2 the first two are told to wait and
      // the third goes through.
      if (polls_[task->first]++ < pendingPolls) {
        std::string body =
            feedback("3060::Teilweise liegen Warnungen vor", "3956::Freigabe in der App steht aus");
        if (newInstruction)
          body += "HITAN:90:7:3+S++" + escaped(task->first) + "+" + escaped(*newInstruction) + "'";
        return reply(r, body);
      }
    } else if (r.tan != tan) {
      // The task stays stored, so the client may try again with the same reference.
      return reply(r, feedback("9050::Teilweise fehlerhaft", "9941::TAN falsch"));
    }
    // Copied first, because erase makes the iterator invalid. Erasing also means a reference works
    // once; using it again gets the 9210 answer.
    Task approved = task->second;
    tasks_.erase(task);
    if (demandAgainAfterTan) {
      const std::string again = "T" + std::to_string(nextTask_++);
      // The task moves to a new reference, and as long as the switch is on, every approval leads
      // to another demand.
      tasks_[again] = approved;
      return reply(r, feedback("0010::Nachricht entgegengenommen",
                               "0030::Auftrag empfangen - TAN erforderlich") +
                          tanDemand(again));
    }
    if (approved.order == "HKIDN")
      return reply(r, feedback("0010::Nachricht entgegengenommen", "0020::Freigabe erteilt"));
    // The TAN message does not repeat the order, so its type and continuation come from the stored
    // task.
    return reply(r, orderBody(approved.order, approved.continuation));
  }
  if (tanFor.count(order)) {
    // An order that needs a TAN is refused unless HKTAN comes with it, and no task is stored.
    if (!r.has("HKTAN"))
      return reply(r, feedback("9050::Teilweise fehlerhaft",
                               "9075::Starke Kundenauthentifizierung notwendig"));
    const std::string reference = "T" + std::to_string(nextTask_++);
    // Keeps the continuation too, so approving a later page of a statement returns that page and
    // not the first.
    tasks_[reference] = {order, r.continuation};
    const bool decoupled = challenge == ChallengeKind::decoupled;
    return reply(r, feedback("0010::Nachricht entgegengenommen",
                             decoupled ? "3955::Bitte in der App freigeben"
                                       : "0030::Auftrag empfangen - TAN erforderlich",
                             4) +
                        tanDemand(reference));
  }
  return reply(r, orderBody(order, r.continuation));
}

}  // namespace korvane::fints::testing
