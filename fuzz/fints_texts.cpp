// What a bank's server sends, read on any bytes (the first byte chooses):
// the segments of a FinTS message, a TAN challenge (flicker code, photo
// code, combined texts), a SEPA purpose text and a bank XML document. They
// fail only with a FormatError; a flicker code read writes its payload.

#include "core/src/base/errors.h"
#include "fints/src/core/syntax.h"
#include "fints/src/formats/sepa_purpose.h"
#include "fints/src/tan/flicker_code.h"
#include "fints/src/util/bank_xml.h"
#include "fuzz/fuzz_support.h"

using namespace korvane;
using fuzz::check;

namespace {

void readMessage(std::string_view bytes) {
  std::vector<fints::Segment> segments;
  try {
    segments = fints::parseSegments(std::string(bytes));
  } catch (const FormatError&) {
    return;
  }
  for (const fints::Segment& s : segments) {
    check(bytes.find(s.raw()) != std::string_view::npos, "Segment nicht aus der Nachricht");
    (void)s.type();
    (void)s.debugText();
    for (std::size_t i = 0; i < s.groupCount(); ++i) {
      for (std::size_t j = 0; j < s.group(i).size(); ++j) {
        (void)s.text(i, j);
        (void)s.verbatim(i, j);
        try {
          (void)s.integer(i, j);
        } catch (const FormatError&) {
        }
      }
      (void)s.binary(i);
    }
  }
}

void readChallenge(std::string_view text) {
  const std::optional<fints::FlickerCode> code = fints::FlickerCode::tryParse(text);
  try {
    check(fints::FlickerCode::parse(text) == code, "parse und tryParse uneins");
  } catch (const FormatError&) {
    check(!code, "parse und tryParse uneins");
  }
  if (code) (void)code->payload();
  (void)fints::hasEmbeddedFlickerCode(text);
  (void)fints::embeddedPng(text);
  (void)fints::challengeInstruction(text);
}

void readPurpose(std::string_view text) {
  (void)fints::SepaPurpose::parse(text);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  (void)fints::SepaPurpose::parseParts(lines);
  (void)fints::cutLineParts(lines, 27);
}

void readXml(std::string_view text) {
  try {
    const fints::BankXmlDocument doc = fints::parseBankXml(text);
    (void)fints::XmlQuery::textAt(doc->document_element(), {"Document", "BkToCstmrStmt"});
  } catch (const FormatError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text = fuzz::textOf(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      readMessage(text);
      break;
    case 1:
      readChallenge(text);
      break;
    case 2:
      readPurpose(text);
      break;
    default:
      readXml(text);
  }
  return 0;
}
