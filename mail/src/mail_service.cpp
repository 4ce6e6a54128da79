/*
 * Sends a mail through libcurl to an SMTP server, or hands it as a draft to the desktop's mail
 * program. For SMTP, settings and password become an SmtpServer inside an SmtpJob; the blocking
 * session runs on a worker thread with its own copy, and its curl code comes back to the
 * coroutine, which throws an SmtpError in German. A draft goes through a temporary folder that
 * holds the attachments for the outside program. Addresses and password are checked before a
 * connection is opened.
 */
#include "mail/src/mail_service.h"

#include <curl/curl.h>

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QtConcurrent/QtConcurrent>
#include <algorithm>
#include <fstream>
#include <mutex>
#include <random>
#include <system_error>

#include <stdlib.h>
#include <unistd.h>

#include "core/src/base/errors.h"
#include "core/src/base/json.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "platform/src/os_scripts.h"

namespace korvane {

namespace {

constexpr const char* kPasswordMissing =
    "Kennwort für den Mail-Server fehlt auf diesem Gerät: Einstellungen > E-Mail-Versand, "
    "Kennwort eingeben.";
// newDraftFolder gives its folders this prefix and _removeOldDraftFolders finds them by it; with
// two different values old drafts would pile up in the temporary directory.
constexpr const char* kDraftPrefix = "korvane_mail_";

#ifdef _WIN32
constexpr const char* kDraftFailed = "Outlook-Entwurf fehlgeschlagen: ";
#else
constexpr const char* kDraftFailed = "Entwurf im Mailprogramm fehlgeschlagen: ";
#endif

// ---- SMTP on a worker: plain values in, plain values out ----

struct SmtpJob {
  SmtpServer server;
  std::string from;
  std::vector<std::string> recipients;
  std::optional<Bytes> message;  // none: connect and log in only
  std::string caFile;
  // Applied separately to connecting, to waiting for a reply and to a stalled transfer, so a whole
  // run may take longer than this.
  long timeoutSeconds = 60;
};

struct SmtpOutcome {
  CURLcode code = CURLE_OK;
  std::string detail;
};

// Borrows the message and remembers how far curl has read; the bytes must outlive
// curl_easy_perform.
struct Upload {
  const Bytes* data;
  std::size_t pos = 0;
};

// A return of 0 tells curl that the message is complete. A message of 40000 bytes read through a
// 16384-byte buffer comes out as 16384, 16384, 7232 and then 0.
std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* up = static_cast<Upload*>(user);
  std::size_t n = std::min(size * count, up->data->size() - up->pos);
  std::copy_n(up->data->data() + up->pos, n, buffer);
  up->pos += n;
  return n;
}

// curl_global_init must have finished before a worker makes a handle; call_once makes a second
// caller wait for the first and then skip it.
void curlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Runs one SMTP session and blocks until it ends, so it belongs on a worker. With a message it
// sends; without one it stops after the login. curl keeps plain pointers to error, rcpt and
// upload, which must stay valid until curl_easy_perform returns.
SmtpOutcome runSmtp(const SmtpJob& job) {
  SmtpOutcome out;
  CURL* curl = curl_easy_init();
  if (!curl) {
    out.code = CURLE_FAILED_INIT;
    return out;
  }
  char error[CURL_ERROR_SIZE] = {0};
  const SmtpServer& s = job.server;
  const std::string url =
      std::string(s.implicitTls ? "smtps://" : "smtp://") + s.host + ":" + std::to_string(s.port);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  // Timeouts without signals: a SIGALRM would concern the whole process, not just this worker
  // thread.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // Nothing goes out before TLS unless the stored mode allows it and no
  // password would travel in clear.
  curl_easy_setopt(
      curl, CURLOPT_USE_SSL,
      s.acceptUnencrypted ? static_cast<long>(CURLUSESSL_TRY) : static_cast<long>(CURLUSESSL_ALL));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!job.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, job.caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, job.timeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, job.timeoutSeconds);
  // Also a stalled TLS handshake or transfer ends after the same time.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, job.timeoutSeconds);
  if (s.user) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, s.user->c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, s.password ? s.password->c_str() : "");
  }
  curl_slist* rcpt = nullptr;
  Upload upload{job.message ? &*job.message : nullptr};
  const std::string mailFrom = "<" + job.from + ">";
  if (job.message) {
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, mailFrom.c_str());
    for (const auto& r : job.recipients) rcpt = curl_slist_append(rcpt, ("<" + r + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    // Makes curl send the message to the recipients; without it curl would use them for a VRFY
    // command.
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  } else {
    // Greeting, EHLO, STARTTLS and login belong to the connect phase.
    curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
  }
  out.code = curl_easy_perform(curl);
  out.detail = error[0] ? std::string(error) : std::string(curl_easy_strerror(out.code));
  curl_slist_free_all(rcpt);
  curl_easy_cleanup(curl);
  return out;
}

std::string germanSmtpError(const SmtpOutcome& o, const SmtpServer& s) {
  const std::string where = s.host + ":" + std::to_string(s.port);
  std::string text;
  switch (o.code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      text = "Mail-Server „" + s.host + "“ nicht gefunden.";
      break;
    case CURLE_COULDNT_CONNECT:
      text = "Mail-Server " + where + " nicht erreichbar.";
      break;
    case CURLE_OPERATION_TIMEDOUT:
      text = "Zeitüberschreitung: Der Mail-Server " + where + " antwortet nicht.";
      break;
    case CURLE_LOGIN_DENIED:
      text = "Anmeldung am Mail-Server abgelehnt: Benutzername oder Passwort stimmen nicht.";
      break;
    case CURLE_USE_SSL_FAILED:
      text =
          "Der Mail-Server bietet keine verschlüsselte Verbindung (STARTTLS) an; die Verbindung "
          "wurde vor der Anmeldung getrennt.";
      break;
    case CURLE_PEER_FAILED_VERIFICATION:
      text = "Das Zertifikat des Mail-Servers ist nicht vertrauenswürdig oder passt nicht zu „" +
             s.host + "“.";
      break;
    case CURLE_SSL_CONNECT_ERROR:
      text = "Die verschlüsselte Verbindung zum Mail-Server kam nicht zustande.";
      break;
    case CURLE_SEND_ERROR:
      // A refused sender and a refused recipient both arrive as CURLE_SEND_ERROR; the detail's
      // first word tells them apart. "RCPT failed: 550" gives the recipient sentence, followed by
      // that text in brackets.
      if (o.detail.rfind("RCPT", 0) == 0) {
        text = "Der Mail-Server hat einen Empfänger abgelehnt.";
      } else if (o.detail.rfind("MAIL", 0) == 0) {
        text = "Der Mail-Server hat die Absenderadresse abgelehnt.";
      } else {
        text = "Die Verbindung zum Mail-Server brach beim Senden ab.";
      }
      break;
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      text = "Die Verbindung zum Mail-Server brach ab.";
      break;
    case CURLE_WEIRD_SERVER_REPLY:
      text = "Der Mail-Server hat die E-Mail nicht angenommen.";
      break;
    default:
      text = "Senden über den Mail-Server fehlgeschlagen.";
  }
  return text + " (" + o.detail + ")";
}

// Outside the coroutine: g++ 12 destroys a lambda's moved-in captures twice
// when the lambda is built inside a coroutine frame.
QFuture<SmtpOutcome> startSmtp(SmtpJob job) {
  curlOnce();
  // The lambda owns its job, so the worker refers to nothing in the coroutine or the service.
  return QtConcurrent::run([job = std::move(job)] { return runSmtp(job); });
}

QCoro::Task<void> transfer(SmtpJob job) {
  // The job is moved away in the next line, yet host and port are still needed for the error text.
  const SmtpServer server = job.server;
  QFuture<SmtpOutcome> running = startSmtp(std::move(job));
  SmtpOutcome outcome = co_await running;
  if (outcome.code != CURLE_OK) throw SmtpError(germanSmtpError(outcome, server));
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a full disk shows in the stream state tested next; left to the
  // destructor, the failure would go unnoticed.
  f.close();
  if (!f) throw std::runtime_error("Datei ließ sich nicht schreiben: " + path.string());
}

std::filesystem::path newDraftFolder() {
  std::filesystem::path base = std::filesystem::temp_directory_path();
#ifdef _WIN32
  std::random_device rd;
  for (int i = 0; i < 100; ++i) {
    auto p = base / (kDraftPrefix + std::to_string(rd()));
    if (std::filesystem::create_directory(p)) return p;
  }
  throw std::runtime_error("Temporärer Ordner für den Entwurf ließ sich nicht anlegen.");
#else
  // mkdtemp: owner-only (0700), as the mail program reads it later.
  std::string tmpl = (base / (std::string(kDraftPrefix) + "XXXXXX")).string();
  if (!::mkdtemp(tmpl.data()))
    throw std::system_error(errno, std::generic_category(),
                            "Temporärer Ordner für den Entwurf ließ sich nicht anlegen");
  return tmpl;
#endif
}

}  // namespace

// ---- OutgoingMail ----

std::vector<std::string> OutgoingMail::split(std::string_view text) {
  return splitAddressField(text);
}

// ---- MailService ----

MailService::MailService(PasswordReader reader, PasswordWriter writer, MailTransportSeam seam)
    : read_(std::move(reader)), write_(std::move(writer)), seam_(std::move(seam)) {}

// Both lambdas hold a reference, so the store must outlive the service. Writing none removes the
// entry instead of storing an empty one.
MailService::MailService(CredentialStore& store, MailTransportSeam seam)
    : MailService([&store] { return store.read(kPasswordEntry); },
                  [&store](const std::optional<std::string>& v) {
                    if (v)
                      store.write(kPasswordEntry, *v);
                    else
                      store.remove(kPasswordEntry);
                  },
                  std::move(seam)) {}

std::string MailService::fromAddress(const UiPrefs& prefs, const CompanySettings& company) {
  return prefs.mailFromAddress.empty() ? company.email : prefs.mailFromAddress;
}

std::string MailService::_envelopeAddress(std::string_view entry) {
  return parseMailAddress(entry).address;
}

// Hands out the password if the host and user stored with it match prefs. The host is compared
// without regard to case, the user exactly: an entry for "mail.example" and "info" fits the host
// "Mail.Example", but not the user "Info". Exceptions of the reader pass through.
std::optional<std::string> MailService::_password(const UiPrefs& prefs) const {
  std::optional<std::string> raw = read_();
  if (!raw) return std::nullopt;
  Json entry = Json::parse(*raw, nullptr, false);
  if (!entry.is_object()) return std::nullopt;
  auto text = [&](const char* key) {
    auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  // Bound to the server and user it was typed for: it never reaches another.
  if (lowerText(text("host")) != lowerText(trimSpace(prefs.smtpHost)) ||
      text("user") != prefs.smtpUser)
    return std::nullopt;
  return text("password");
}

// Stores all three values as one JSON object under the keys _password looks up. The user goes in
// unchanged because it is compared unchanged.
void MailService::setPassword(const UiPrefs& prefs, const std::optional<std::string>& password) {
  if (!password || password->empty()) {
    write_(std::nullopt);
    return;
  }
  Json entry = Json::object();
  entry["host"] = std::string(trimSpace(prefs.smtpHost));
  entry["user"] = prefs.smtpUser;
  entry["password"] = *password;
  write_(entry.dump());
}

bool MailService::hasPassword(const UiPrefs& prefs) const {
  try {
    auto p = _password(prefs);
    return p && !p->empty();
  } catch (const std::exception&) {
    // An unreadable store counts as no password here, whereas _server lets the exception through
    // to the sender.
    return false;
  }
}

// Maps the stored security mode to two flags. "ssl" starts TLS at once; "none" permits plain text
// if no user is set; other values, unknown ones included, require STARTTLS. So "none" with the
// user "info" still ends in CURLUSESSL_ALL.
SmtpServer MailService::_smtp(const UiPrefs& prefs, std::optional<std::string> password) {
  SmtpServer s;
  s.host = prefs.smtpHost;
  s.port = prefs.smtpPort;
  s.implicitTls = prefs.smtpSecurity == "ssl";
  // A login never goes out in clear: with a user "none" acts as "starttls".
  s.acceptUnencrypted = prefs.smtpSecurity == "none" && prefs.smtpUser.empty();
  if (!prefs.smtpUser.empty()) {
    s.user = prefs.smtpUser;
    s.password = std::move(password);
  }
  return s;
}

// Throws before anything connects when a login is configured but has no password. Without a user
// the credential store is not read at all, so an unreadable store cannot stop such a mail.
SmtpServer MailService::_server(const UiPrefs& prefs) const {
  std::optional<std::string> password;
  if (!prefs.smtpUser.empty()) {
    password = _password(prefs);
    if (!password || password->empty()) throw StateError(kPasswordMissing);
  }
  return _smtp(prefs, std::move(password));
}

// Takes its arguments by value because the coroutine can outlive the caller's objects. The message
// is built and the password fetched before the transfer, so errors there surface without contact
// to the server; a failed transfer throws and gives no bytes back.
QCoro::Task<Bytes> MailService::send(UiPrefs prefs, CompanySettings company, OutgoingMail mail) {
  const std::string from = fromAddress(prefs, company);
  const std::string fromName = prefs.mailFromName.empty() ? company.name : prefs.mailFromName;
  // The envelope gets the very list the headers name.
  const std::vector<MailAddress> to = parseAddressList(mail.to);
  const std::vector<MailAddress> cc = parseAddressList(mail.cc);
  if (to.empty() && cc.empty()) throw FormatError("Kein Empfänger angegeben.");

  SmtpJob job;
  job.from = _envelopeAddress(from);
  for (const auto& list : {to, cc})
    for (const MailAddress& a : list) job.recipients.push_back(a.address);
  // The blind copy is an envelope recipient only, never a header.
  if (prefs.mailBccSelf) job.recipients.push_back(job.from);

  // An image with a cid is there for the HTML body to show; without that body it is left out, as
  // in _writeDraftFiles.
  std::vector<MailAttachment> attachments;
  for (const auto& a : mail.attachments)
    if (!a.cid || mail.html) attachments.push_back(a);
  Bytes message = EmlBuilder::build(mail.to, mail.cc, from, mail.subject, mail.body, mail.html,
                                    attachments, EmlOptions{.fromName = fromName, .draft = false});

  job.server = _server(prefs);
  // A copy, since the job is moved to the worker while message is still needed for the return
  // value.
  job.message = message;
  job.caFile = seam_.caFile;
  job.timeoutSeconds = seam_.sendTimeoutSeconds;
  co_await transfer(std::move(job));
  co_return message;
}

// Leaves job.message unset, which sends runSmtp down its connect-only branch, with the time limit
// for tests (20 seconds by default).
QCoro::Task<void> MailService::testConnection(UiPrefs prefs) {
  SmtpJob job;
  job.server = _server(prefs);
  job.caFile = seam_.caFile;
  job.timeoutSeconds = seam_.testTimeoutSeconds;
  co_await transfer(std::move(job));
}

// Turns control characters, path separators and other characters Windows forbids into underscores,
// byte by byte: "a/b:c.pdf" becomes "a_b_c.pdf". The bytes of UTF-8 umlauts are 0x80 or more and
// stay as they are.
std::string MailService::safeAttachmentName(std::string_view name, std::size_t index) {
  std::string out;
  for (unsigned char c : name) {
    if (c < 0x20 ||
        std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
      out += '_';
    else
      out += static_cast<char>(c);
  }
  // Leading dots collapse into one underscore: "..x" becomes "_x". For a name of dots alone the
  // search gives npos, hence the switch to the full length, which leaves "_".
  std::size_t dots = out.find_first_not_of('.');
  if (dots == std::string::npos) dots = out.size();
  if (dots > 0) out = "_" + out.substr(dots);
  out = std::string(trimSpace(out));
  if (out.empty()) out = "Anhang " + std::to_string(index + 1);
  return out;
}

MailService::DraftFiles MailService::_writeDraftFiles(const std::filesystem::path& folder,
                                                      const OutgoingMail& mail) {
  DraftFiles out;
  std::vector<std::string> taken;  // lower-case names in the folder
  auto isTaken = [&](const std::string& n) {
    return std::find(taken.begin(), taken.end(), lowerText(n)) != taken.end();
  };
  // Names are numbered until none clashes, so no file replaces another.
  auto unique = [&](const std::string& safe, std::size_t index) {
    std::string name = safe;
    // The number starts at the attachment's own position and goes before the unchanged name, not
    // before the last try: at index 3 a taken "rechnung.pdf" becomes "4_rechnung.pdf", and if that
    // is taken too, "5_rechnung.pdf".
    for (std::size_t n = index + 1; isTaken(name); ++n) name = std::to_string(n) + "_" + safe;
    taken.push_back(lowerText(name));
    return name;
  };
  for (std::size_t i = 0; i < mail.attachments.size(); ++i) {
    const MailAttachment& a = mail.attachments[i];
    if (a.cid && !mail.html) continue;
    const std::string name = unique(safeAttachmentName(a.name, i), i);
    const std::filesystem::path path = folder / name;
    writeFile(path, std::string_view(reinterpret_cast<const char*>(a.data.data()), a.data.size()));
    if (a.cid)
      out.inlineImages.emplace_back(path, *a.cid);
    else
      out.files.push_back(path);
  }
  return out;
}

// The keys are the property names _draftScript reads, so a change here needs one there. The file
// keeps the mail's texts out of the PowerShell command line. A null "html" reads as false there
// and selects the plain body.
std::string MailService::_draftJson(const std::string& from, const OutgoingMail& mail,
                                    const DraftFiles& files) {
  Json j = Json::object();
  j["from"] = from;
  j["to"] = mail.to;
  j["cc"] = mail.cc;
  j["subject"] = mail.subject;
  j["body"] = mail.body;
  j["html"] = mail.html ? Json(*mail.html) : Json(nullptr);
  Json inlineImages = Json::array();
  for (const auto& [path, cid] : files.inlineImages)
    inlineImages.push_back(Json{{"file", path.string()}, {"cid", cid}});
  j["inline"] = inlineImages;
  Json paths = Json::array();
  for (const auto& p : files.files) paths.push_back(p.string());
  j["files"] = paths;
  return j.dump();
}

// 'Stop' turns a failing step into a non-zero exit code, which outlookDraft checks. The sending
// account is set when one has the from address, in any letter case; otherwise Outlook's own choice
// stands. Inline images are attached with their cid before the HTML that refers to them is set.
// Save comes before Display, so the draft is stored before its window opens.
std::string MailService::_draftScript() {
  return R"PS1(param([Parameter(Mandatory = $true)][string]$ParamFile)
$ErrorActionPreference = 'Stop'
$p = Get-Content -LiteralPath $ParamFile -Raw -Encoding UTF8 | ConvertFrom-Json
$outlook = New-Object -ComObject Outlook.Application
$item = $outlook.CreateItem(0)
$account = $null
foreach ($a in $outlook.Session.Accounts) {
  if ($a.SmtpAddress -and ($a.SmtpAddress -ieq $p.from)) { $account = $a }
}
if ($null -ne $account) { $item.SendUsingAccount = $account }
$item.To = $p.to
if ($p.cc) { $item.CC = $p.cc }
$item.Subject = $p.subject
if ($p.html) {
  foreach ($img in $p.inline) {
    $att = $item.Attachments.Add($img.file, 1, 0)
    $pa = $att.PropertyAccessor
    $pa.SetProperty('http://schemas.microsoft.com/mapi/proptag/0x3712001F', $img.cid)
    $pa.SetProperty('http://schemas.microsoft.com/mapi/proptag/0x7FFE000B', $true)
  }
  $item.HTMLBody = $p.html
} else {
  $item.Body = $p.body
}
foreach ($f in $p.files) { [void]$item.Attachments.Add($f) }
$item.Save()
$item.Display()
)PS1";
}

// Each value is an argument of its own, so spaces or line breaks in subject and body need no
// quoting here. Display names are dropped. HTML and inline images are not passed on; the program
// gets the plain body.
std::vector<std::string> MailService::_xdgEmailArgs(const OutgoingMail& mail,
                                                    const DraftFiles& files) {
  std::vector<std::string> args;
  for (const MailAddress& cc : parseAddressList(mail.cc)) {
    args.push_back("--cc");
    args.push_back(cc.address);
  }
  args.push_back("--subject");
  args.push_back(mail.subject);
  args.push_back("--body");
  args.push_back(mail.body);
  for (const auto& f : files.files) {
    args.push_back("--attach");
    args.push_back(f.string());
  }
  // Checked addresses never begin with "-", so none reads as an option.
  for (const MailAddress& to : parseAddressList(mail.to)) args.push_back(to.address);
  return args;
}

// mailService runs this before it creates the shared service, so it cannot hit that service's
// drafts. With ec, an unreadable temporary directory gives an empty loop, and a folder that cannot
// be removed is passed over.
void MailService::_removeOldDraftFolders() {
  std::error_code ec;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kDraftPrefix, 0) == 0 && entry.is_directory(ec))
      std::filesystem::remove_all(entry.path(), ec);
  }
}

// Writes the attachments to a new folder, runs the mail program on them and waits for it to
// return. An exception is held in failure, so that success and failure share one cleanup before it
// is thrown on.
QCoro::Task<void> MailService::outlookDraft(std::string from, OutgoingMail mail) {
  const std::filesystem::path folder = newDraftFolder();
  std::exception_ptr failure;
  bool keep = false;
  try {
    DraftFiles files = _writeDraftFiles(folder, mail);
#ifdef _WIN32
    const auto paramFile = folder / "mail.json";
    const auto script = folder / "entwurf.ps1";
    writeFile(paramFile, _draftJson(from, mail, files));
    writeFile(script, _draftScript());
    ProgramResult r = co_await runProgram(
        "powershell",
        {"-NoProfile", "-ExecutionPolicy", "Bypass", "-File", script.string(), paramFile.string()});
#else
    (void)from;
    ProgramResult r = co_await runProgram("xdg-email", _xdgEmailArgs(mail, files));
#endif
    // Falls back on stdout when stderr is empty. Thrown inside the try, so that the folder is
    // removed as well.
    if (r.exitCode != 0) throw StateError(_draftFailure(r.exitCode, r.err.empty() ? r.out : r.err));
#ifndef _WIN32
    // The mail program reads the attachments after xdg-email returned.
    keep = true;
#endif
  } catch (...) {
    failure = std::current_exception();
  }
  // On Windows keep stays false: the script has attached the files and saved the draft by the time
  // it ends. Elsewhere the folder goes after a failure and stays after a success.
  if (!keep) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  if (failure) std::rethrow_exception(failure);
}

std::string MailService::_draftFailure(int exitCode, const std::string& output) {
#ifdef _WIN32
  return kDraftFailed + std::string(trimSpace(output));
#else
  // xdg-email speaks English and names the browsers it tried; its exit code
  // says what happened.
  (void)output;
  switch (exitCode) {
    case 3:
      return "Kein Mailprogramm eingerichtet: Auf diesem Gerät ist kein Programm für E-Mails "
             "als Standard festgelegt. Die Nachricht lässt sich über „.EML speichern“ sichern "
             "und im Mailprogramm öffnen.";
    case 4:
      return "Das Mailprogramm ließ sich nicht öffnen. Die Nachricht lässt sich über „.EML "
             "speichern“ sichern und dort öffnen.";
    case -1:
      return "Das Mailprogramm lässt sich nicht aufrufen: xdg-email fehlt (Paket xdg-utils).";
    default:
      return kDraftFailed + std::string("xdg-email endete mit Fehler ") + std::to_string(exitCode) +
             ".";
  }
#endif
}

MailService& mailService() {
  // Initialised once, on first use, even when several threads call at the same time. The instance
  // is never deleted, so no destructor runs for it at exit.
  static MailService* shared = [] {
    MailService::_removeOldDraftFolders();
    return new MailService(defaultCredentialStore());
  }();
  return *shared;
}

}  // namespace korvane
