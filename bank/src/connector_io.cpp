/*
 * Talks to the bank over FinTS or through QontoClient and maps both to the same account and
 * transaction types. A FinTS call runs inside a guard that opens the client on first use, asks for
 * the PIN if none is stored, and turns failures into StateErrors with German messages. PIN, dialog
 * state and chosen TAN method are kept in the credential store under keys built from the
 * connection's id, and closing writes the state back for the next fetch. The API connector has
 * nothing to open or close. Credential store and protocol environment are process-wide and
 * replaceable.
 */
#include "bank/src/connector_io.h"

#include <algorithm>
#include <map>

#include "bank/src/bank_directory.h"
#include "bank/src/fints_mapping.h"
#include "bank/src/qonto_api.h"
#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "fints/src/core/config.h"
#include "fints/src/core/errors.h"
#include "fints/src/session/dialog_runner.h"
#include "fints/src/util/secret.h"
#include "fints/src/v3/client.h"

namespace korvane::connector {
namespace {

// Not owned: a store set here must live as long as it is in use. Null selects the default store.
CredentialStore* g_secrets = nullptr;
// When empty, a default ProtocolEnvironment is used. It is looked at when a client is created, so
// a change does not reach a client already open.
std::function<fints::ProtocolEnvironment()> g_environment;

// Thrown when the user cancels the PIN prompt.
struct Cancelled {};

std::string trimmed(std::string_view text) { return std::string(trimSpace(text)); }

bool isBlank(std::string_view text) { return trimSpace(text).empty(); }

// A device without a keyring still fetches: the PIN is asked every time, and
// the bank's dialog state and TAN method last for the run only.
std::optional<std::string> readKept(const std::string& name) {
  try {
    return secrets().read(name);
  } catch (const KeyringUnavailable&) {
    return std::nullopt;
  }
}
void keep(const std::string& name, const std::string& value) {
  try {
    secrets().write(name, value);
  } catch (const KeyringUnavailable&) {
  }
}
// With no keyring there is nothing stored to delete, so that failure counts as done.
void drop(const std::string& name) {
  try {
    secrets().remove(name);
  } catch (const KeyringUnavailable&) {
  }
}

// Integer division makes this the codes 30 to 39: 32 / 10 is 3, while 3 / 10 is 0 and 300 / 10 is
// 30. An account without a type code is not taken for a securities account and stays in the lists.
bool isSecuritiesAccount(const fints::Account& account) {
  return account.typeCode && *account.typeCode >= 1 && *account.typeCode / 10 == 3;
}

// The client's argument errors, in German; the field names of the bank access.
std::string argumentMessage(const fints::FinTsArgumentError& e) {
  static const std::map<std::string, std::string> fields{{"url", "FinTS-Adresse"},
                                                         {"bankCode", "Bankleitzahl"},
                                                         {"userId", "Anmeldename"},
                                                         {"customerId", "Kunden-ID"},
                                                         {"productId", "Produktregistrierung"},
                                                         {"pin", "PIN"},
                                                         {"countryCode", "Ländercode"}};
  const auto field = fields.find(e.name());
  // A field missing from the table appears under the client's own name for it. For userId and
  // "Must not be empty" the user reads "Anmeldename fehlt."
  const std::string what = field != fields.end() ? field->second : e.name();
  const std::string& m = e.message();
  // The client's English texts are the keys here, compared whole or by their beginning. A text
  // that matches none of them ends in the general "Ungültige Angabe", so these strings must follow
  // the client's wording.
  if (m == "Must not be empty") return what + " fehlt.";
  if (m == "The URL has no host") return "Die FinTS-Adresse nennt keinen Server.";
  if (m == "The URL must not contain credentials")
    return "Die FinTS-Adresse darf keine Zugangsdaten enthalten.";
  if (m == "PIN/TAN requires an https URL") return "Die FinTS-Adresse muss mit https:// beginnen.";
  if (m.starts_with("A German bank code")) return "Eine deutsche Bankleitzahl hat acht Ziffern.";
  if (m == "The PIN is empty") return "Die PIN fehlt.";
  if (m == "The PIN begins or ends with a blank")
    return "Die PIN beginnt oder endet mit einem Leerzeichen.";
  if (m.starts_with("The bank takes PINs of"))
    return "Die PIN hat nicht die Länge, die die Bank verlangt.";
  if (m.starts_with("Contains characters"))
    return what + " enthält Zeichen, die FinTS nicht senden kann.";
  if (m.starts_with("At most")) return what + " ist für FinTS zu lang.";
  if (m.starts_with("Must be three digits"))
    return "Der Ländercode hat drei Ziffern (280 für Deutschland).";
  // Reached only when no text above matched; these names belong to callbacks that answer the bank,
  // not to fields the user filled in.
  if (e.name() == "tanMethodSelector" || e.name() == "tanMediumSelector" ||
      e.name() == "tanCallback")
    return "Die Antwort passt nicht zur Anfrage der Bank.";
  return "Ungültige Angabe (" + what + ").";
}

std::string transportMessage(const fints::FinTsTransportException& e) {
  using fints::TransportFailure;
  // A status code proves that a server answered, so it is reported ahead of the failure kind.
  if (e.statusCode())
    return "Bank nicht erreichbar (FinTS-Adresse prüfen): Der Server antwortet mit HTTP-Status " +
           std::to_string(*e.statusCode()) + ".";
  switch (e.failure()) {
    case TransportFailure::timedOut:
      return "Bank nicht erreichbar (Zeitüberschreitung).";
    case TransportFailure::untrustedCertificate:
      return e.message();  // names the certificate's fault and that nothing was sent
    case TransportFailure::refused:
      return "Bank nicht erreichbar: Verbindung abgelehnt, unter der FinTS-Adresse nimmt kein "
             "Server Verbindungen an. Bitte FinTS-Adresse prüfen.";
    case TransportFailure::dropped:
      return "Bank nicht erreichbar: Die Verbindung brach ab, bevor die Bank antwortete. Bitte "
             "erneut abrufen.";
    case TransportFailure::tlsFailed:
      return "Bank nicht erreichbar: Der sichere Verbindungsaufbau (TLS) schlug fehl. Keine Daten "
             "gesendet.";
    // The remaining kinds fall through to the size check and then to the general message.
    default:
      break;
  }
  if (e.message().starts_with("Response larger than"))
    return "Die Antwort der Bank ist zu groß (mehr als 16 MiB).";
  return "Bank nicht erreichbar (FinTS-Adresse prüfen). Bitte Internetverbindung prüfen und erneut "
         "abrufen.";
}

}  // namespace

// The id "a1" and the name "pin" give "korvane.bank.a1.pin". Entries already stored are found only
// by this exact form, so changing it would lose them.
std::string _k(const std::string& id, const std::string& name) {
  return "korvane.bank." + id + "." + name;
}

CredentialStore& secrets() { return g_secrets != nullptr ? *g_secrets : defaultCredentialStore(); }
void setSecrets(CredentialStore* store) { g_secrets = store; }
void setFintsEnvironment(std::function<fints::ProtocolEnvironment()> make) {
  g_environment = std::move(make);
}

// Also false on a device without a keyring, as the read then counts as finding nothing.
bool hasPin(const std::string& id) { return readKept(_k(id, "pin")).has_value(); }

// Only whether the read gets through matters; an entry under the probe key is not needed, and
// nothing is written.
bool canKeepSecrets() {
  try {
    secrets().read(_k("keyring", "probe"));
    return true;
  } catch (const KeyringUnavailable&) {
    return false;
  }
}

// None and the empty string both delete the PIN. Unlike `keep`, the write lets KeyringUnavailable
// through, so the caller learns that the PIN was not stored.
void setPin(const std::string& id, const std::optional<std::string>& pin) {
  if (pin && !pin->empty()) {
    secrets().write(_k(id, "pin"), *pin);
  } else {
    drop(_k(id, "pin"));
  }
}

// The key has to be read to learn whether it exists, so its secret half is cleansed before
// returning.
bool hasApiKey(const std::string& id) {
  auto key = QontoClient::forConnection(id).key();
  if (key) fints::cleanse(key->second);
  return key.has_value();
}

void setApiKey(const std::string& id, const std::optional<std::string>& login,
               const std::optional<std::string>& secret) {
  QontoClient::forConnection(id).setKey(login, secret);
}

// Tries all five names, since the id alone does not tell the connection's kind. A
// KeyringUnavailable reaches the caller here, unlike in `drop`.
void forget(const std::string& id) {
  for (const char* name : {"pin", "state", "login", "secret", "tanmethod"})
    secrets().remove(_k(id, name));
}

// Moves the legacy key under a new connection's id. The old key is cleared last: if storing
// throws, it is still there and the move can be repeated. The connection is only returned, so the
// caller must store it with this very id, or the key cannot be found again.
std::optional<BankConnection> migrateLegacy() {
  auto legacy = QontoClient::legacyKey();
  if (!legacy) return std::nullopt;
  BankConnection connection;
  connection.kind = "qonto";
  connection.name = "Geschäftskonto";
  setApiKey(connection.id, legacy->first, legacy->second);
  fints::cleanse(legacy->second);
  QontoClient::clearLegacyKey();
  return connection;
}

// Rethrows the stored exception to sort it by type. The first matching handler wins, so the
// specific kinds must stay ahead of FinTsException, and StateError ahead of std::exception, or
// their own wording would be lost. The bank's text is appended where the message has a colon, as
// for a refused TAN, PIN or login.
std::string fintsError(const std::exception_ptr& error) {
  using namespace fints;
  try {
    std::rethrow_exception(error);
  } catch (const FinTsDecoupledTimeoutException&) {
    return "Freigabe in der Banking-App nicht rechtzeitig erteilt.";
  } catch (const FinTsTanCancelledException&) {
    return "Freigabe abgebrochen.";
  } catch (const FinTsTanException& e) {
    return "TAN abgelehnt oder abgelaufen: " + e.message();
  } catch (const FinTsPinException& e) {
    return "PIN falsch oder Zugang gesperrt: " + e.message();
  } catch (const FinTsTanSetupException&) {
    return "Die Bank bietet kein passendes TAN-Verfahren für diesen Zugang.";
  } catch (const FinTsLoginRefusedException& e) {
    return "Anmeldung abgelehnt: " + e.message();
  } catch (const FinTsTransportException& e) {
    return transportMessage(e);
  } catch (const FinTsBankException& e) {
    return "Die Bank meldet: " + e.message();
  } catch (const FinTsUnsupportedException&) {
    return "Die Bank bietet diesen Abruf für das Konto nicht an.";
  } catch (const FinTsProtocolException&) {
    return "Die Antwort der Bank ist nicht lesbar (FinTS-Protokollfehler). Bitte später erneut "
           "abrufen.";
  } catch (const FinTsException&) {
    return "Fehler im Austausch mit der Bank. Bitte später erneut abrufen.";
  } catch (const FinTsArgumentError& e) {
    return "Angaben unvollständig: " + argumentMessage(e);
  } catch (const StateError& e) {
    // The client's own English text is replaced; any other StateError passes unchanged.
    if (std::string(e.what()) == "The FinTS client is closed")
      return "Die Verbindung zur Bank ist bereits beendet.";
    return e.what();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unbekannter Fehler";
  }
}

namespace {

// Holds a copy of the connection but only a reference to the prompts, which must outlive it. The
// client is created by the first `accounts` or `transactions` call and reused until `close`; a
// call after that would open a new one. Calls must not overlap, since they share the client, the
// warning and the stored TAN method.
class FintsConnector : public BankConnector {
 public:
  FintsConnector(BankConnection connection, BankPrompts& prompts)
      : connection_(std::move(connection)), prompts_(prompts) {}

  QCoro::Task<std::vector<BankAccountInfo>> accounts() override {
    std::vector<fints::Account> listed;
    // Named, not a temporary: g++ 12 destroys temporaries of a co_await twice.
    std::function<QCoro::Task<void>()> body = [&]() -> QCoro::Task<void> {
      listed = co_await client_->getAccounts();
    };
    // The body writes to `listed` by reference, so it is filled only once this await returns; on
    // failure the guard throws and nothing is listed. The connection's choice of IBANs is not
    // applied here, unlike in `transactions`.
    co_await guard(std::move(body));
    std::vector<BankAccountInfo> out;
    for (const auto& a : listed) {
      const std::string iban = normIban(a.iban.value_or(""));
      if (iban.empty() || isSecuritiesAccount(a)) continue;
      out.push_back(
          {.iban = iban, .name = a.productName.value_or(""), .owner = a.ownerName.value_or("")});
    }
    co_return out;
  }

  // Gathers the transactions of all wanted accounts. If one account fails outright, the guard
  // throws and those already gathered are dropped with it; an incomplete account keeps its part
  // and only sets the warning.
  QCoro::Task<std::vector<BankTransaction>> transactions(LocalDateTime since) override {
    std::vector<BankTransaction> out;
    std::function<QCoro::Task<void>()> body = [&]() -> QCoro::Task<void> {
      const auto listed = co_await client_->getAccounts();
      for (const auto& a : listed) {
        const std::string iban = normIban(a.iban.value_or(""));
        if (iban.empty() || isSecuritiesAccount(a)) continue;
        // An empty choice means every account. The comparison uses the normalised IBAN, so the
        // stored choices must have that form too.
        const auto& wanted = connection_.ibans;
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), iban) == wanted.end())
          continue;
        std::vector<fints::Transaction> fetched;
        std::optional<std::vector<fints::Transaction>> partial;
        bool incomplete = false;
        try {
          fetched = co_await client_->getTransactions(a, since);
        } catch (const fints::FinTsIncompleteResultException<std::vector<fints::Transaction>>& e) {
          incomplete = true;
          partial = e.partialResult();
        }
        // An incomplete delivery without a partial result counts as zero transactions. The number
        // is this account's alone: 40 delivered gives "(40 gelesen)", and a later incomplete
        // account replaces the text.
        if (incomplete) {
          fetched = partial.value_or(std::vector<fints::Transaction>{});
          warning_ = "Die Bank hat nur einen Teil der Umsätze geliefert (" +
                     std::to_string(fetched.size()) + " gelesen). Bitte erneut abrufen.";
        }
        for (auto& t : mapFintsTransactions(fetched, iban)) out.push_back(std::move(t));
      }
    };
    co_await guard(std::move(body));
    co_return out;
  }

  // Does nothing if no client was opened, as after a cancelled PIN prompt, so it can be called
  // after any outcome and more than once.
  QCoro::Task<void> close() override {
    if (!client_) co_return;
    try {
      co_await client_->close();
    } catch (...) {
      // The dialog end failing changes nothing we keep.
    }
    // Read after the dialog has ended and before the reset destroys the client. It is kept even
    // when ending the dialog failed.
    keep(_k(connection_.id, "state"), client_->state());
    client_.reset();
  }

  std::optional<std::string> warning() const override { return warning_; }

 private:
  // Takes the body by value: a coroutine lambda reaches its captures through the function object,
  // which must therefore live until the await is over. Opening the client sits in the same try, so
  // a cancelled prompt or a missing setting is reported in the same way as a bank error.
  QCoro::Task<void> guard(std::function<QCoro::Task<void>()> body) {
    std::exception_ptr failure;
    try {
      co_await openClient();
      co_await body();
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) co_return;
    throw StateError(guardMessage(failure));
  }

  std::string guardMessage(const std::exception_ptr& failure) {
    using namespace fints;
    try {
      std::rethrow_exception(failure);
    } catch (const Cancelled&) {
      return "Abruf abgebrochen.";
    } catch (const FinTsPinException&) {
      // Deletes the refused PIN so that the next fetch asks for it. Otherwise the same wrong PIN
      // would be sent again and again, and banks lock an access after several wrong tries.
      setPin(connection_.id, std::nullopt);
      return fintsError(failure);
    } catch (const FinTsLoginDataChangedException& e) {
      return "Die Bank hat neue Zugangsdaten gemeldet (" + e.message() +
             "). Bitte Anmeldename/Kunden-ID in der Bankverbindung prüfen.";
    } catch (const FinTsIncompleteResultError&) {
      return "Die Bank hat nur einen Teil geliefert. Bitte erneut abrufen.";
    } catch (const FinTsException&) {
      return fintsError(failure);
    } catch (const ArgumentError&) {
      return fintsError(failure);
    } catch (const std::exception& e) {
      // Carries the German texts thrown while opening the client to the user unchanged.
      return e.what();
    }
  }

  // Checks product number and address before asking for the PIN, so the user is not asked for a
  // fetch that cannot start. `client_` is set last and only on success, so after a failure the
  // next call tries the whole opening again.
  QCoro::Task<void> openClient() {
    if (client_) co_return;
    if (isBlank(connection_.productId))
      throw StateError(
          "FinTS-Produktregistrierungsnummer fehlt. Sie wird kostenlos bei der Deutschen "
          "Kreditwirtschaft beantragt (https://www.hbci-zka.de > Hersteller > "
          "Produktregistrierung) und in der Bankverbindung eingetragen.");
    if (!isSecureBankUrl(connection_.url))
      throw StateError(
          "Die FinTS-Adresse muss mit https:// beginnen. Ohne Verschlüsselung baut Korvane keine "
          "Verbindung zur Bank auf.");
    const std::string& id = connection_.id;
    std::string pin = readKept(_k(id, "pin")).value_or("");
    bool pinEnteredNow = false;
    if (pin.empty()) {
      // The prompt may change savePin on this copy of the connection; the choice is read below to
      // decide whether the PIN is kept.
      auto typed = co_await prompts_.pin(connection_);
      if (!typed || typed->empty()) {
        if (typed) fints::cleanse(*typed);
        throw Cancelled{};
      }
      pin = std::move(*typed);
      // Moving a short string may copy its characters and leave them behind, so the source is
      // cleansed as well.
      fints::cleanse(*typed);
      pinEnteredNow = true;
      // Without a keyring the PIN lasts for this run.
      if (connection_.savePin) keep(_k(id, "pin"), pin);
    }
    auto state = readKept(_k(id, "state"));
    // Must be loaded before the client exists, as the TAN method selector consults it.
    storedMethod_ = readKept(_k(id, "tanmethod"));

    std::string bankCode = connection_.bankCode;
    // Bank codes are often written in groups: "100 500 00" becomes "10050000".
    std::erase_if(bankCode, [](char c) { return c == ' ' || c == '\t'; });
    std::optional<std::string> customer;
    // A customer ID of blanks counts as not given and is passed as none, not as an empty text.
    if (!isBlank(connection_.customerId)) customer = connection_.customerId;
    std::unique_ptr<fints::FinTs3Client> made;
    // Held back so that the PIN is cleansed before the error goes on, whether or not the client
    // could be built.
    std::exception_ptr failure;
    try {
      const fints::FinTsConfig config({.url = trimmed(connection_.url),
                                       .bankCode = bankCode,
                                       .userId = connection_.userId,
                                       .customerId = customer,
                                       .productId = connection_.productId});
      made = std::make_unique<fints::FinTs3Client>(
          config, options(std::move(state), pinEnteredNow), std::move(pin),
          g_environment ? g_environment() : fints::ProtocolEnvironment{});
    } catch (...) {
      failure = std::current_exception();
    }
    fints::cleanse(pin);
    if (failure) std::rethrow_exception(failure);
    client_ = std::move(made);
  }

  // Builds the client's settings and its callbacks. These capture `this`, so the client must not
  // outlive the connector or be handed to another one; `client_` owns it for that reason.
  fints::FinTsClientOptions options(std::optional<std::string> state, bool pinEnteredNow) {
    fints::FinTsClientOptions o;
    o.savedState = std::move(state);
    o.pinEnteredNow = pinEnteredNow;
    o.bankMessageCallback = [this](const fints::BankMessage& m) {
      // Joins the parts that are not blank: subject "Wartung" and text "Sonntag" give "Wartung:
      // Sonntag", and a message with blank parts only shows nothing.
      std::string text;
      for (const std::string* part : {&m.subject, &m.text}) {
        if (isBlank(*part)) continue;
        if (!text.empty()) text += ": ";
        text += *part;
      }
      // Notices are shown, not awaited.
      if (!text.empty()) prompts_.notice(text);
    };
    o.tanMediumSelector =
        [this](
            std::vector<fints::TanMedium> media) -> QCoro::Task<std::optional<fints::TanMedium>> {
      // A single medium is taken without asking.
      if (media.size() == 1) co_return media.front();
      std::vector<std::string> labels;
      for (const auto& m : media)
        labels.push_back(m.name          ? *m.name
                         : m.maskedPhone ? *m.maskedPhone
                         : m.cardNumber  ? *m.cardNumber
                                         : std::string("Medium"));
      const auto picked = co_await prompts_.choose("TAN-Medium wählen", std::move(labels));
      // With three media the valid picks are 0 to 2; -1, 3 or a closed dialog select nothing. The
      // sign is tested first, as the cast below would turn -1 into a huge index.
      if (!picked || *picked < 0 || *picked >= static_cast<int>(media.size()))
        co_return std::nullopt;
      co_return media[static_cast<std::size_t>(*picked)];
    };
    o.tanMethodSelector =
        [this](
            std::vector<fints::TanMethod> methods) -> QCoro::Task<std::optional<fints::TanMethod>> {
      // A remembered method counts only while the bank still offers it. Failing that, a single
      // offer is taken silently, and otherwise the user chooses.
      for (const auto& m : methods)
        if (storedMethod_ && m.securityFunction == *storedMethod_) co_return m;
      if (methods.size() == 1) co_return methods.front();
      std::vector<std::string> names;
      for (const auto& m : methods) names.push_back(m.name);
      const auto picked = co_await prompts_.choose("TAN-Verfahren wählen", std::move(names));
      if (!picked || *picked < 0 || *picked >= static_cast<int>(methods.size()))
        co_return std::nullopt;
      const fints::TanMethod chosen = methods[static_cast<std::size_t>(*picked)];
      // Only a choice the user made is remembered. It goes to the credential store for later
      // fetches and into the member for this one, which also serves a device without a keyring.
      keep(_k(connection_.id, "tanmethod"), chosen.securityFunction);
      storedMethod_ = chosen.securityFunction;
      co_return chosen;
    };
    o.tanCallback = [this](fints::TanChallenge c) -> QCoro::Task<fints::TanAnswer> {
      // A decoupled challenge can be confirmed by hand only if the method allows it; for a typed
      // TAN canConfirm is true. The prompt also gets `resolved`, so it can notice an approval
      // given elsewhere.
      TanRequest r{.methodName = c.method.name,
                   .challenge = c.plainMessage().value_or(""),
                   .image = std::nullopt,
                   .decoupled = c.decoupled,
                   .canConfirm = c.decoupled ? c.method.manualConfirmation : true,
                   .approval = c.resolved,
                   .maxLength = c.method.maxTanLength,
                   .alphanumeric = !c.method.numericTan};
      // The string serves as a byte container; the image is not text and may contain zero bytes.
      if (c.image) r.image = std::string(c.image->bytes.begin(), c.image->bytes.end());
      auto answer = co_await prompts_.tan(connection_, std::move(r));
      // The prompt's three outcomes become three answer types. None must be ruled out before the
      // text is looked at, and an empty text must not be sent as a TAN, since it means that the
      // user reported the approval.
      if (!answer) co_return fints::CancelledTan{};
      if (answer->empty()) co_return fints::ReportedApproval{};
      fints::EnteredTan entered{std::move(*answer)};
      fints::cleanse(*answer);
      co_return entered;
    };
    return o;
  }

  BankConnection connection_;
  BankPrompts& prompts_;
  std::unique_ptr<fints::FinTs3Client> client_;
  std::optional<std::string> warning_;
  std::optional<std::string> storedMethod_;
};

// The business bank's REST interface: no prompts, no open resources.
class ApiConnector : public BankConnector {
 public:
  explicit ApiConnector(BankConnection connection)
      : connection_(std::move(connection)), client_(QontoClient::forConnection(connection_.id)) {}

  QCoro::Task<std::vector<BankAccountInfo>> accounts() override {
    const auto listed = co_await client_.accounts();
    std::vector<BankAccountInfo> out;
    // The balance is text and gets its currency appended: "1234.56" becomes "1234.56 EUR".
    for (const auto& a : listed)
      out.push_back({.iban = a.iban, .name = a.name, .owner = "", .balance = a.balance + " EUR"});
    co_return out;
  }

  // Lists the accounts first, because fetching needs each account's id besides its IBAN. Errors
  // are not translated here; they go to the caller as thrown.
  QCoro::Task<std::vector<BankTransaction>> transactions(LocalDateTime since) override {
    const auto listed = co_await client_.accounts();
    std::vector<BankTransaction> out;
    const auto& wanted = connection_.ibans;
    for (const auto& a : listed) {
      if (!wanted.empty() &&
          std::find(wanted.begin(), wanted.end(), normIban(a.iban)) == wanted.end())
        continue;
      auto fetched = co_await client_.transactionsOf(a.id, a.iban, since);
      for (auto& t : fetched) out.push_back(std::move(t));
    }
    co_return out;
  }

  QCoro::Task<void> close() override { co_return; }

 private:
  // Must stay declared before `client_`: members are initialised in this order, and the client is
  // made from this connection's id.
  BankConnection connection_;
  QontoClient client_;
};

}  // namespace

std::unique_ptr<BankConnector> openApi(const BankConnection& connection) {
  return std::make_unique<ApiConnector>(connection);
}

// The connection is copied and the prompts are kept by reference, so the caller must keep the
// prompts alive until the connector is gone.
std::unique_ptr<BankConnector> openFints(const BankConnection& connection, BankPrompts& prompts) {
  return std::make_unique<FintsConnector>(connection, prompts);
}

}  // namespace korvane::connector
