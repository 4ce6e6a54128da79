#pragma once

// The one place that sends e-mail: SMTP with this device's settings and the
// password from the credential store, the connection test, and the same mail
// as a draft in the desktop mail program.

#include <QCoro/QCoroTask>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/base64.h"
#include "core/src/files/eml.h"
#include "core/src/model/company_settings.h"
#include "data/src/credential_store.h"
#include "data/src/ui_prefs.h"

namespace korvane {

struct OutgoingMail {
  std::string to;  // an address field: entries separated by "," or ";"
  std::string cc;
  std::string subject;
  std::string body;
  std::optional<std::string> html;
  std::vector<MailAttachment> attachments;

  // The entries of an address field (splitAddressField).
  static std::vector<std::string> split(std::string_view text);

  friend bool operator==(const OutgoingMail&, const OutgoingMail&) = default;
};

// A refusal or failure of the mail server or of the way to it, in German.
class SmtpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SmtpServer {
  std::string host;
  std::int64_t port = 587;
  bool implicitTls = false;
  bool acceptUnencrypted = false;
  std::optional<std::string> user;
  std::optional<std::string> password;
};

// What only tests change: the trusted certificates and the time-outs.
struct MailTransportSeam {
  std::string caFile;  // empty: the system's certificates
  long sendTimeoutSeconds = 60;
  long testTimeoutSeconds = 20;
};

class MailService {
 public:
  // The raw credential store entry, none when absent; may throw when the
  // store cannot be read.
  using PasswordReader = std::function<std::optional<std::string>()>;
  // Writes the entry, or deletes it when given none.
  using PasswordWriter = std::function<void(const std::optional<std::string>&)>;

  static constexpr const char* kPasswordEntry = "korvane.smtp.password";

  MailService(PasswordReader reader, PasswordWriter writer, MailTransportSeam seam = {});
  // Reads and writes the entry of `store`.
  explicit MailService(CredentialStore& store, MailTransportSeam seam = {});

  static std::string fromAddress(const UiPrefs& prefs, const CompanySettings& company);

  // Gives the message file as it went to the server (built once, so the
  // archive holds the very bytes that were sent).
  QCoro::Task<Bytes> send(UiPrefs prefs, CompanySettings company, OutgoingMail mail);
  // Connects, secures and logs in; sends nothing.
  QCoro::Task<void> testConnection(UiPrefs prefs);
  // The password belongs to the server and user of `prefs`: after either
  // changes it counts as missing. None or empty deletes it.
  void setPassword(const UiPrefs& prefs, const std::optional<std::string>& password);
  // Whether a password for the server and user of `prefs` is stored; false
  // when the store cannot be read.
  bool hasPassword(const UiPrefs& prefs) const;

  // Opens the mail as a draft in the desktop mail program; sends nothing.
  QCoro::Task<void> outlookDraft(std::string from, OutgoingMail mail);

  static std::string safeAttachmentName(std::string_view name, std::size_t index);

  // The bare address of an entry ("Name <a@b.de>" gives a@b.de); throws
  // FormatError "Ungültige E-Mail-Adresse: " + entry when it could change
  // what the server or a program is told.
  static std::string _envelopeAddress(std::string_view entry);

  SmtpServer _server(const UiPrefs& prefs) const;
  static SmtpServer _smtp(const UiPrefs& prefs, std::optional<std::string> password);

  // The draft's files in `folder`: ordinary attachments with names made
  // unique, inline images only with an HTML body.
  struct DraftFiles {
    std::vector<std::filesystem::path> files;
    std::vector<std::pair<std::filesystem::path, std::string>> inlineImages;  // path, cid
  };
  static DraftFiles _writeDraftFiles(const std::filesystem::path& folder, const OutgoingMail& mail);
  // The parameter file "mail.json" of the Windows draft script.
  static std::string _draftJson(const std::string& from, const OutgoingMail& mail,
                                const DraftFiles& files);
  // The script "entwurf.ps1" for the desktop mail program's automation.
  static std::string _draftScript();
  // What the user reads when the mail program did not take the draft.
  static std::string _draftFailure(int exitCode, const std::string& output);
  // The argument vector for xdg-email (Linux desktops).
  static std::vector<std::string> _xdgEmailArgs(const OutgoingMail& mail, const DraftFiles& files);
  // Draft folders of earlier runs: the mail program read their files after
  // xdg-email had returned, so they are removed at the next start.
  static void _removeOldDraftFolders();

 private:
  std::optional<std::string> _password(const UiPrefs& prefs) const;

  PasswordReader read_;
  PasswordWriter write_;
  MailTransportSeam seam_;
};

// The shared instance over the program's credential store.
MailService& mailService();

}  // namespace korvane
