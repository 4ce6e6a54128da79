// Writing and reading the XRechnung of a large invoice (5,000 lines, as a
// bill of quantities of a big construction site may give). Goal: each under 200 ms.

#include <benchmark/benchmark.h>
#include <zlib.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "core/src/einvoice/einvoice_reader.h"
#include "core/src/einvoice/xrechnung_cii.h"
#include "core/src/einvoice/xrechnung_ubl.h"

namespace korvane {
namespace {

// Times the writing of invoices as CII and UBL XML, the reading of both, and the search for an
// invoice inside a PDF. One generator supplies the invoices: a shared one of 5,000 lines for the
// large cases and fresh ones of ten lines for the small ones. The ordinary reading cases get their
// XML from the writers before the timed loop, so their figures leave the writing out. The deeply
// nested XML and the PDF are assembled here instead, also ahead of the loop.
Invoice largeInvoice(int lines) {
  Invoice inv;
  inv.number = "SR-2025-0001";
  inv.issueDate = {2025, 3, 5};
  inv.type = InvoiceType::finalConstruction;
  inv.seller =
      Party{.name = "Musterbau GmbH",
            .address = {.street = "Hauptstraße 1",
                        .postcode = "12345",
                        .city = "Musterstadt",
                        .countryCode = "DE"},
            .vatId = "DE123456789",
            .email = "rechnung@musterbau.de",
            .contact = Contact{
                .name = "Anna Muster", .phone = "030 123456", .email = "anna@musterbau.de"}};
  inv.buyer = Party{.name = "Stadt Beispielhausen",
                    .address = {.street = "Rathausplatz 2",
                                .postcode = "54321",
                                .city = "Beispielhausen",
                                .countryCode = "DE"},
                    .email = "eingang@beispielhausen.de"};
  inv.buyerReference = "04011000-12345-03";
  inv.deliveryDate = Date{2025, 2, 28};
  inv.paymentInstructions = {
      .iban = "DE02120300000000202051", .bic = "BYLADEM1001", .dueDate = Date{2025, 4, 4}};
  inv.prepaidAmount = "100000.00"_d;
  inv.precedingInvoiceNumbers = {"AR-2025-0001", "AR-2025-0002"};
  for (int i = 0; i < lines; ++i) {
    inv.lines.push_back(InvoiceLine{
        .id = std::to_string(i + 1),
        .name = "Position " + std::to_string(i + 1) + " Mauerwerk KS 17,5 cm herstellen",
        .description = "Kalksandstein, Mörtelgruppe II, einschließlich Stoßfugen",
        .sellerItemId = "01.02." + std::to_string(1000 + i),
        .quantity = Decimal(i % 97 + 1) * "1.25"_d,
        .unitCode = "MTK",
        .netPrice = Decimal(i % 50 + 10) + "0.345"_d,
        .taxRate = i % 10 == 0 ? 7 : 19});
  }
  return inv;
}

const Invoice& invoice() {
  // Built at the first call and kept until the process ends; the large benchmarks share this one
  // object, so none may change it.
  static const Invoice inv = largeInvoice(5000);
  return inv;
}

void BM_WriteCii5000(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(XRechnungCiiWriter::xrechnung.write(invoice()));
}
BENCHMARK(BM_WriteCii5000)->Unit(benchmark::kMillisecond);

void BM_WriteUbl5000(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(XRechnungUblWriter::instance.write(invoice()));
}
BENCHMARK(BM_WriteUbl5000)->Unit(benchmark::kMillisecond);

void BM_ReadCii5000(benchmark::State& state) {
  std::string xml = XRechnungCiiWriter::xrechnung.write(invoice());
  for (auto _ : state) benchmark::DoNotOptimize(EInvoiceReader().read(xml));
}
BENCHMARK(BM_ReadCii5000)->Unit(benchmark::kMillisecond);

void BM_ReadUbl5000(benchmark::State& state) {
  std::string xml = XRechnungUblWriter::instance.write(invoice());
  for (auto _ : state) benchmark::DoNotOptimize(EInvoiceReader().read(xml));
}
BENCHMARK(BM_ReadUbl5000)->Unit(benchmark::kMillisecond);

// A receipt inbox holds hundreds of ordinary e-invoices: reading one of ten
// lines with its schema check, the schemas compiled once before. Goal: under
// 5 ms a file.
void BM_ReadFacturX10(benchmark::State& state) {
  std::string xml = XRechnungCiiWriter::en16931.write(largeInvoice(10));
  // One read ahead of the loop takes the first-use work, which would otherwise fall into the first
  // iteration and raise a figure given in microseconds.
  benchmark::DoNotOptimize(EInvoiceReader().read(xml));
  for (auto _ : state) benchmark::DoNotOptimize(EInvoiceReader().read(xml));
}
BENCHMARK(BM_ReadFacturX10)->Unit(benchmark::kMicrosecond);

void BM_ReadUbl10(benchmark::State& state) {
  std::string xml = XRechnungUblWriter::instance.write(largeInvoice(10));
  benchmark::DoNotOptimize(EInvoiceReader().read(xml));
  for (auto _ : state) benchmark::DoNotOptimize(EInvoiceReader().read(xml));
}
BENCHMARK(BM_ReadUbl10)->Unit(benchmark::kMicrosecond);

// 10 MB of codes nested in codes, as a crafted file may hold them. Goal: read
// or refused in under a second.
std::string nestedCodes(const std::string& head, const std::string& open, const std::string& close,
                        const std::string& tail) {
  std::string opens, closes;
  // Both strings grow in step, so the nesting stays balanced; head and tail are not counted. The
  // CII codes add 19 + 19 = 38 bytes a round, which gives 263,158 levels. At least one of open and
  // close must be non-empty, or the loop never ends.
  while (opens.size() + closes.size() < 10'000'000) {
    opens += open;
    closes += close;
  }
  // Since the rounds are all alike, the closing tags fit without being reversed; a close with
  // several tags must itself list them innermost first.
  return head + opens + closes + tail;
}

void BM_ReadCiiNestedCodes10MB(benchmark::State& state) {
  std::string xml = nestedCodes(
      "<rsm:CrossIndustryInvoice xmlns:rsm=\"r\" xmlns:ram=\"a\"><rsm:SupplyChainTradeTransaction>"
      "<ram:ApplicableHeaderTradeSettlement>",
      "<ram:CategoryCode>x", "</ram:CategoryCode>",
      "</ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction>"
      "</rsm:CrossIndustryInvoice>");
  for (auto _ : state) benchmark::DoNotOptimize(EInvoiceReader().read(xml));
}
BENCHMARK(BM_ReadCiiNestedCodes10MB)->Unit(benchmark::kMillisecond);

// The same in the CII namespace, which the schema check parses as well.
void BM_ReadCiiNestedCodes10MBInItsNamespace(benchmark::State& state) {
  // Only rsm is bound to the real namespace; ram stays bound to "a", so the nested codes remain
  // outside it.
  std::string xml = nestedCodes(
      "<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:"
      "CrossIndustryInvoice:100\" xmlns:ram=\"a\"><rsm:SupplyChainTradeTransaction>"
      "<ram:ApplicableHeaderTradeSettlement>",
      "<ram:CategoryCode>x", "</ram:CategoryCode>",
      "</ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction>"
      "</rsm:CrossIndustryInvoice>");
  for (auto _ : state) benchmark::DoNotOptimize(EInvoiceReader().read(xml));
}
BENCHMARK(BM_ReadCiiNestedCodes10MBInItsNamespace)->Unit(benchmark::kMillisecond);

void BM_ReadUblNestedCodes10MB(benchmark::State& state) {
  // Each round opens two elements, so the depth grows by two for 37 bytes.
  std::string xml = nestedCodes("<Invoice><TaxTotal>", "<TaxCategory><ID>x", "</ID></TaxCategory>",
                                "</TaxTotal></Invoice>");
  for (auto _ : state) benchmark::DoNotOptimize(EInvoiceReader().read(xml));
}
BENCHMARK(BM_ReadUblNestedCodes10MB)->Unit(benchmark::kMillisecond);

std::string deflated(const std::string& data) {
  // compressBound gives the largest size the deflated data can take, so the buffer is big enough
  // even for data that does not shrink.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  // size goes in as the buffer's capacity and comes back as the length written, to which the
  // string is then cut.
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 9);
  out.resize(size);
  return out;
}

// A PDF of a few kilobytes with 20 streams marked as embedded files, each
// deflated twice and inflating to 60 MiB. Goal: answered in under a second.
void BM_FindInPdfWithDeflateBombs(benchmark::State& state) {
  // 60 << 20 is 62,914,560 zero bytes. Deflate shrinks by about 1000 to 1 at best, leaving some 61
  // KB; that output is repetitive too, so the second pass shrinks it much further.
  const std::string bomb = deflated(deflated(std::string(60 << 20, '\0')));
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle files = QPDFObjectHandle::newArray();
  // One filter for each deflate pass: with a single entry, decoding would stop at the inner
  // deflated data.
  QPDFObjectHandle filters = QPDFObjectHandle::parse("[/FlateDecode /FlateDecode]");
  for (int i = 0; i < 20; ++i) {
    QPDFObjectHandle s = QPDFObjectHandle::newStream(&pdf);
    s.replaceStreamData(bomb, filters, QPDFObjectHandle::newNull());
    s.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/EmbeddedFile"));
    files.appendItem(s);
  }
  // The writer leaves out objects that cannot be reached from the trailer, so the array has to
  // hang on the document's root.
  pdf.getRoot().replaceKey("/Anhang", files);
  QPDFWriter w(pdf);
  w.setOutputMemory();
  w.write();
  auto buf = w.getBufferSharedPointer();
  // Built with an explicit length, because a PDF may hold zero bytes.
  const std::string bytes(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
  for (auto _ : state) benchmark::DoNotOptimize(findEmbeddedEInvoiceXml(bytes));
}
BENCHMARK(BM_FindInPdfWithDeflateBombs)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
