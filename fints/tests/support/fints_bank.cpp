/*
 * Plays the bank side of a FinTS dialog. Each HTTP body is decoded, parsed and recorded, then
 * handed to the test's answer function, whose reply is encoded for transport again.
 */
#include "fints/tests/support/fints_bank.h"

#include <cstdlib>
#include <fstream>

namespace korvane::fints::testing {

std::vector<std::string> Received::types() const {
  std::vector<std::string> out;
  for (const auto& s : message.segments()) out.push_back(s.type());
  return out;
}

// A header without a readable number counts as message 0.
int Received::number() const {
  return static_cast<int>(message.find("HNHBK")->integer(4).value_or(0));
}

std::string Received::dialogId() const { return message.dialogId().value_or(""); }

namespace {

// Fills up with zeros to 12 digits, so 345 becomes "000000000345"; n must not have more than 12
// digits.
std::string padded(std::size_t n) {
  std::string d = std::to_string(n);
  return std::string(12 - d.size(), '0') + d;
}

}  // namespace

std::string bankAnswer(const std::string& dialogId, int messageNumber, const std::string& body,
                       bool wrapped) {
  std::string inner = body;
  if (wrapped) {
    // The body travels as binary data behind its byte count, so its separators need no escaping.
    inner = "HNVSK:998:3+PIN:1+998+1+2::0+1:20260305:120000+2:2:13:@8@" + std::string(8, '\0') +
            ":5:1+280:12030000:kunde1:V:0:0+0'HNVSD:999:1+@" + std::to_string(body.size()) + "@" +
            body + "'";
  }
  const std::string n = std::to_string(messageNumber);
  const std::string tail = "+300+" + dialogId + "+" + n + "+" + dialogId + ":" + n + "'";
  const std::string trailer = "HNHBS:99:1+" + n + "'";
  // The size covers the whole message including the size field itself, which works because that
  // field is always 12 digits wide.
  const std::size_t size =
      std::string("HNHBK:1:3+").size() + 12 + tail.size() + inner.size() + trailer.size();
  return "HNHBK:1:3+" + padded(size) + tail + inner + trailer;
}

FinTsBank::FinTsBank(Answer answer)
    : answer_(std::move(answer)), server_([this](const std::string&, const std::string& body) {
        std::string bytes = decodeTransport(body);
        Received r{bytes, IncomingMessage3::parse(bytes)};
        // Recorded before the answer is made, so a message stays on record whatever the answer
        // function does.
        received_.push_back(r);
        HttpAnswer a = answer_(received_.back());
        // Error statuses and empty bodies go out exactly as the test wrote them.
        if (a.status == 200 && !a.body.empty()) a.body = encodeTransport(a.body);
        return a;
      }) {}

std::filesystem::path testOut() {
  const char* own = std::getenv("KORVANE_FINTS_TESTOUT");  // a test that runs tests
  // An empty variable counts as not set.
  const auto dir = own && *own ? std::filesystem::path(own)
                               : std::filesystem::path(KORVANE_BUILD_DIR) / "testout" / "fints";
  for (const char* sub : {"wire", "log", "state"}) std::filesystem::create_directories(dir / sub);
  return dir;
}

void FinTsBank::writeWire(const std::string& name) const {
  for (std::size_t i = 0; i < received_.size(); ++i) {
    // File numbers start at 1: the first message becomes <name>-1.msg.
    std::ofstream out(testOut() / "wire" / (name + "-" + std::to_string(i + 1) + ".msg"),
                      std::ios::binary);
    out << received_[i].bytes;
  }
}

}  // namespace korvane::fints::testing
