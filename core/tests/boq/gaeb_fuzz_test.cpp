// GAEB files come from clients: whatever their bytes, the import and the bid
// export return or throw FormatError, in bounded time, and a bill that
// imports gives a bid that imports again.

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "core/src/boq/gaeb.h"
#include "core/src/boq/gaeb_export.h"
#include "core/tests/boq/gaeb_fixtures.h"
#include "core/tests/support/mutation.h"

namespace korvane {
namespace {

using namespace testing;

const std::vector<std::string> kTokens = {"#begin[", "[end]",      "<BoQCtgy>", "&#99999999;",
                                          "\\u-1?",  "#end[",      "{\\rtf1 ",  "</Item>",
                                          "\\'",     "<Itemlist>", "\\u55357?", "&#"};

// Limits for a call under the sanitizers on a shared machine; a quadratic
// walk of even the largest sample takes far longer.
constexpr std::chrono::milliseconds kLimit{3000};

std::size_t count() { return mutantCount("KORVANE_GAEB_MUTANTS", 2000); }

// A broken promise is reported as an exception the harness does not allow.
void require(bool holds, const char* what) {
  if (!holds) throw std::logic_error(what);
}

void importAndBid(const std::string& bytes) {
  GaebBoq boq = GaebImporter::parse(bytes);
  for (const GaebItem& i : boq.items)
    require(isValidUtf8(i.oz) && isValidUtf8(i.shortText) && isValidUtf8(i.longText) &&
                isValidUtf8(i.unit),
            "texts that are not UTF-8");
  if (trimSpace(bytes.substr(0, 200)).substr(0, 1) != "<") return;  // only XML tenders are bid
  std::map<std::string, Decimal> prices;
  for (const GaebItem& i : boq.items) prices[i.oz] = "12.345"_d;
  GaebBid bid;
  try {
    bid = GaebOfferExporter::export_(bytes, prices);
  } catch (const FormatError&) {
    return;  // a tender without phase cannot be bid
  }
  GaebBoq again;
  try {
    again = GaebImporter::parse(bid.bytes);
  } catch (const FormatError& e) {
    throw std::logic_error(std::string("the bid does not import: ") + e.what());
  }
  require(again.items.size() == boq.items.size(), "the bid lost items");
}

void fuzz(const std::string& name, const std::string& sample) {
  Mutator mutate(kTokens);
  expectEveryMutantHandled<FormatError>("gaeb-fuzz", name, sample, count(), mutate, importAndBid,
                                        kLimit);
}

TEST(GaebFuzz, HandMadeTenders) {
  fuzz("p83", kSampleP83);
  fuzz("d83", kSampleD83);
  std::string body =
      ctgy("1", "Rohbau",
           itemlist(item("10", "<Qty>2</Qty><QU>m2</QU><UP>1.5</UP><IT>3</IT>") +
                    item("10", "<Provis>WithTotal</Provis>", "Index <br/>x", " RNoIndex=\"A\"")),
           "<Totals><DiscountPcnt>3</DiscountPcnt></Totals>");
  fuzz("x83", x83(body, bkdn2x2x4(), "<Totals><Total>0</Total></Totals>"));
}

TEST(GaebFuzzCorpus, OfficialTender) {
  KORVANE_REQUIRE_CORPORA(corpora);
  fuzz("official-x83", fileBytes(corpora / kOfficialDir / kOfficialX83));
}

TEST(GaebFuzzCorpus, EveryOtherFile) {
  KORVANE_REQUIRE_CORPORA(corpora);
  for (const auto& path : gaebCorpusFiles(corpora))
    if (path.filename() != kOfficialX83) fuzz(path.filename().string(), fileBytes(path));
}

}  // namespace
}  // namespace korvane
