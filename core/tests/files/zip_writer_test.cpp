#include "core/src/files/zip_writer.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "core/src/base/json.h"
#include "core/tests/support/model_files.h"
#include "core/tests/support/test_paths.h"

namespace korvane {
namespace {

using Bytes = ZipWriter::Bytes;
using korvane::testing::readWithOracle;

std::uint32_t u16(const Bytes& b, std::size_t at) { return korvane::testing::le16(b, at); }
std::uint32_t u32(const Bytes& b, std::size_t at) { return korvane::testing::le32(b, at); }

const LocalDateTime kTime(Date{2025, 12, 31}, 14, 35, 59);

TEST(ZipWriter, EmptyArchiveIsTheEndRecordAlone) {
  Bytes z = ZipWriter().build();
  ASSERT_EQ(z.size(), 22u);
  EXPECT_EQ(u32(z, 0), 0x06054B50u);
  EXPECT_EQ(u16(z, 8), 0u);
  EXPECT_EQ(u16(z, 10), 0u);
  EXPECT_EQ(u32(z, 12), 0u);
  EXPECT_EQ(u32(z, 16), 0u);
}

TEST(ZipWriter, OneEntryLayout) {
  ZipWriter w;
  w.add("a.txt", std::string_view("abc"), kTime);
  Bytes z = w.build();
  ASSERT_EQ(z.size(), 35u + 3 + 51 + 22);
  // Local header.
  EXPECT_EQ(u32(z, 0), 0x04034B50u);
  EXPECT_EQ(u16(z, 4), 20u);
  EXPECT_EQ(u16(z, 6), 0x0800u);
  EXPECT_EQ(u16(z, 8), 0u);
  EXPECT_EQ(u16(z, 10), 0x747Du);
  EXPECT_EQ(u16(z, 12), 0x5B9Fu);
  EXPECT_EQ(u32(z, 14), ZipWriter::_crc32(Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(u32(z, 18), 3u);
  EXPECT_EQ(u32(z, 22), 3u);
  EXPECT_EQ(u16(z, 26), 5u);
  EXPECT_EQ(u16(z, 28), 0u);
  EXPECT_EQ(std::string(z.begin() + 30, z.begin() + 38), "a.txtabc");
  // Central directory at 38.
  EXPECT_EQ(u32(z, 38), 0x02014B50u);
  EXPECT_EQ(u16(z, 38 + 4), 20u);
  EXPECT_EQ(u16(z, 38 + 8), 0x0800u);
  EXPECT_EQ(u16(z, 38 + 12), 0x747Du);
  EXPECT_EQ(u32(z, 38 + 24), 3u);
  EXPECT_EQ(u16(z, 38 + 28), 5u);
  EXPECT_EQ(u32(z, 38 + 42), 0u);
  EXPECT_EQ(std::string(z.begin() + 38 + 46, z.begin() + 38 + 51), "a.txt");
  // End record.
  std::size_t end = 38 + 51;
  EXPECT_EQ(u32(z, end), 0x06054B50u);
  EXPECT_EQ(u16(z, end + 8), 1u);
  EXPECT_EQ(u16(z, end + 10), 1u);
  EXPECT_EQ(u32(z, end + 12), 51u);
  EXPECT_EQ(u32(z, end + 16), 38u);
  EXPECT_EQ(w.build(), z) << "build keeps the entries";
}

TEST(ZipWriter, CrcAndDosFields) {
  EXPECT_EQ(ZipWriter::_crc32(Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0xCBF43926u);
  EXPECT_EQ(ZipWriter::_crc32(Bytes{}), 0u);
  EXPECT_EQ(ZipWriter::dosTime(kTime), 0x747Du);
  EXPECT_EQ(ZipWriter::dosDate(kTime), 0x5B9Fu);
  // Outside the DOS range the fields are clamped instead of wrapping.
  LocalDateTime early(Date{1970, 1, 1}, 12, 0, 0);
  EXPECT_EQ(ZipWriter::dosDate(early), (0 << 9) | (1 << 5) | 1);
  EXPECT_EQ(ZipWriter::dosTime(early), 0u);
  LocalDateTime late(Date{2200, 6, 1});
  EXPECT_EQ(ZipWriter::dosDate(late), (127 << 9) | (12 << 5) | 31);
}

TEST(ZipWriter, UmlautNamesCountBytesAndDuplicatesStay) {
  ZipWriter w;
  w.add("Eingangsbelege/Müller Straße.txt", std::string_view(""), kTime);
  w.add("x", std::string_view("1"), kTime);
  w.add("x", std::string_view("2"), kTime);
  Bytes z = w.build();
  EXPECT_EQ(u16(z, 26), std::string("Eingangsbelege/Müller Straße.txt").size());
  EXPECT_EQ(u16(z, 26), 34u);
  EXPECT_EQ(u32(z, 14), 0u) << "empty data has CRC 0";
  EXPECT_EQ(u32(z, 18), 0u);
  std::size_t end = z.size() - 22;
  EXPECT_EQ(u16(z, end + 10), 3u);
}

TEST(ZipWriter, RefusesWhatTheClassicFormatCannotHold) {
  ZipWriter w;
  EXPECT_THROW(w.add(std::string(ZipWriter::kMaxNameBytes + 1, 'n'), std::string_view("")),
               StateError);
  EXPECT_NO_THROW(w.add(std::string(ZipWriter::kMaxNameBytes, 'n'), std::string_view(""), kTime));
  for (std::size_t i = w.size(); i < ZipWriter::kMaxEntries; ++i)
    w.add("f", std::string_view(""), kTime);
  try {
    w.add("f", std::string_view(""), kTime);
    FAIL() << "no error for one entry too many";
  } catch (const StateError& e) {
    EXPECT_NE(std::string(e.what()).find("zu viele Einträge"), std::string::npos);
  }
  EXPECT_EQ(w.size(), ZipWriter::kMaxEntries);
  Bytes z = w.build();
  EXPECT_EQ(u16(z, z.size() - 22 + 10), ZipWriter::kMaxEntries);
}

TEST(ZipWriter, PythonZipfileAndUnzipAcceptTheArchive) {
  ZipWriter w;
  w.add("Journal.csv", std::string_view("Datum;Betrag\r\n31.12.2025;12,50\r\n"), kTime);
  w.add("Eingangsbelege/Rechnung Müller & Söhne.pdf", std::string_view("%PDF-1.4 äöü"), kTime);
  w.add("LIESMICH.txt", std::string_view(""));
  Bytes binary;
  for (int i = 0; i < 70000; ++i) binary.push_back(static_cast<std::uint8_t>(i * 7));
  w.add("daten.bin", binary, LocalDateTime(Date{1980, 1, 1}));
  auto path = korvane::testing::writeOut(korvane::testing::testOutDir("model") / "zip_writer.zip",
                                         w.build());

  auto py = readWithOracle("zip", path);
  ASSERT_EQ(py.exitCode, 0) << py.output;
  Json r = Json::parse(py.output);
  EXPECT_TRUE(r["bad"].is_null());
  ASSERT_EQ(r["entries"].size(), 4u);
  EXPECT_EQ(r["entries"][1]["name"], "Eingangsbelege/Rechnung Müller & Söhne.pdf");
  EXPECT_EQ(r["entries"][1]["data"], "%PDF-1.4 äöü");
  EXPECT_EQ(r["entries"][3]["size"], 70000);
  for (const Json& e : r["entries"]) EXPECT_TRUE(e["utf8"].get<bool>());

  auto unzip = korvane::testing::runTool("unzip -t " + korvane::testing::shellQuote(path));
  EXPECT_EQ(unzip.exitCode, 0) << unzip.output;
  EXPECT_NE(unzip.output.find("No errors detected"), std::string::npos) << unzip.output;
}

}  // namespace
}  // namespace korvane
