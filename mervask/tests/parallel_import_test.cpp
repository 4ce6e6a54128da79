// Opening a file on worker threads must give exactly what one thread gives:
// the same records in the same order of application, the same counters and
// the same first error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <typeinfo>

#include "mervask/src/api/database.h"
#include "mervask/src/io/database_factory_io.h"
#include "mervask/src/io/json_text.h"
#include "mervask/tests/mervask_test_support.h"
#include "mervask/tests/test_codec.h"

namespace korvane::mervask {
namespace {

using testing::freshDir;
using testing::readFile;
using testing::writeFile;

constexpr int lineTotal = 6000;

// A codec whose failure on one line is a programming fault, not bad input.
class FaultyCodec : public ContentCodec {
 public:
  explicit FaultyCodec(std::shared_ptr<const ContentCodec> inner) : inner_(std::move(inner)) {}
  std::string encode(const Json& value) const override { return inner_->encode(value); }
  Json decode(std::string_view line) const override {
    if (line == "BOOM") throw std::logic_error("codec fault on BOOM");
    return inner_->decode(line);
  }

 private:
  std::shared_ptr<const ContentCodec> inner_;
};

std::shared_ptr<const MervaskCodec> faultyCodec() {
  auto base = testing::xorCodec(0x5a);
  return std::make_shared<MervaskCodec>(
      MervaskCodec{base->signature, std::make_shared<FaultyCodec>(base->codec), nullptr});
}

// Gives the first `limit` bytes of every file, then fails the read.
class FailingReadFileSystemIo : public FileSystemIo {
 public:
  explicit FailingReadFileSystemIo(std::size_t limit) : limit_(limit) {}
  void readChunks(const std::string& path,
                  const std::function<bool(std::string_view)>& chunk) override {
    std::size_t given = 0;
    FileSystemIo::readChunks(path, [&](std::string_view c) {
      if (given + c.size() > limit_) {
        chunk(c.substr(0, limit_ - given));
        throw FileSystemException(FileSystemErrorKind::general, "injected read failure", path,
                                  EIO);
      }
      given += c.size();
      return chunk(c);
    });
  }

 private:
  std::size_t limit_;
};

enum class Damage { none, lines, fault };

// Several stores, int and text keys written over and deleted, tagged values,
// a meta line in the middle and, when asked, damaged lines far apart.
std::string fileText(const MervaskCodec* codec, Damage damage) {
  auto encode = [&](const Json& row) { return codec ? codec->codec->encode(row) : jsonText(row); };
  std::string text = jsonText(Meta{1, 1, getCodecEncodedSignature(codec)}.toMap()) + "\n";
  for (int i = 0; i < lineTotal; ++i) {
    Json row = Json::object();
    row["key"] = i % 2 ? Json(i % 2400) : Json("k" + std::to_string(i % 2400));
    if (i % 3) row["store"] = "s" + std::to_string(i % 3);
    if (i % 97 == 0) {
      row["deleted"] = true;
    } else {
      row["value"] = {{"n", i}, {"t", "Text ü " + std::to_string(i)}};
      if (i % 5 == 0) row["value"]["when"] = {{"@Timestamp", "2026-03-01T08:00:00.000Z"}};
    }
    text += encode(row) + "\n";
    if (i == 3000) text += jsonText(Meta{2, 1, getCodecEncodedSignature(codec)}.toMap()) + "\n";
    if (damage == Damage::none) continue;
    if (i == 1500) text += codec ? "Xzz\n" : "{\"key\":\n";
    if (i == 4100) text += encode(Json{{"x", 1}}) + "\n";
    if (i == 4500) text += codec ? "{\"key\":\"evil\",\"value\":1}\n" : "{\"key\":5}\n";
    if (damage == Damage::fault && i == 5000) text += "BOOM\n";
  }
  return text;
}

// What an open leaves: every store's records in key order with their place
// in the order of application, and the counters.
Json snapshot(MervaskDatabase& db) {
  std::int64_t first = INT64_MAX;
  for (auto* s : db.getCurrentStores())
    for (const auto& r : *s->currentRecords()) first = std::min(first, r->revision);
  Json stores = Json::object();
  for (auto* s : db.getCurrentStores()) {
    Json records = Json::array();
    for (const auto& r : *s->currentRecords())
      records.push_back({r->key.toJson(), r->value(), r->revision - first});
    stores[s->name()] = records;
  }
  return {{"stores", stores},
          {"version", db.version()},
          {"lineCount", db.exportStat().lineCount},
          {"obsoleteLineCount", db.exportStat().obsoleteLineCount},
          {"skippedLines", db.openReport().skippedLines}};
}

class ParallelImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = freshDir();
    saved = importTuning();
  }
  void TearDown() override { importTuning() = saved; }

  // The snapshot of an open on `threads` threads, or the type and text of its error.
  Json openWith(unsigned threads, const std::string& text, DatabaseMode mode,
                std::shared_ptr<const MervaskCodec> codec,
                FileSystemIo& fs = defaultFileSystemIo()) {
    const std::string path = (dir / "t.db").string();
    std::filesystem::remove(path);
    writeFile(path, text);
    importTuning().threads = threads;
    importTuning().windowLines = 64;
    DatabaseFactoryIo factory(fs);
    try {
      auto db = factory.openDatabase(path, std::nullopt, mode, std::move(codec));
      Json s = snapshot(*db);
      db->close();
      return s;
    } catch (const std::exception& e) {
      return {{"error", typeid(e).name()}, {"what", e.what()}};
    }
  }

  std::filesystem::path dir;
  ImportTuning saved;
};

TEST_F(ParallelImportTest, SameRecordsCountersAndErrorsAsOneThread) {
  struct Case {
    const char* name;
    std::shared_ptr<const MervaskCodec> codec;
    Damage damage;
    DatabaseMode mode;
    const char* error;  // the expected error text, or none
  };
  auto xor1 = testing::xorCodec(0x5a);
  const std::string badJson = [] {
    try {
      parseJsonText("{\"key\":");
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string();
  }();
  const Case cases[] = {
      {"plain, clean", nullptr, Damage::none, DatabaseMode::readOnly, nullptr},
      {"encoded, clean", xor1, Damage::none, DatabaseMode::readOnly, nullptr},
      {"plain, damaged, skipped", nullptr, Damage::lines, DatabaseMode::neverFails, nullptr},
      {"encoded, damaged, skipped", xor1, Damage::lines, DatabaseMode::neverFails, nullptr},
      {"plain, damaged, strict", nullptr, Damage::lines, DatabaseMode::existing, badJson.c_str()},
      {"encoded, damaged, strict", xor1, Damage::lines, DatabaseMode::readOnly,
       "Invalid line: not hex"},
      // A codec fault is thrown in any mode, after the lines before it.
      {"codec fault, skipping", faultyCodec(), Damage::fault, DatabaseMode::neverFails,
       "codec fault on BOOM"},
      {"codec fault, strict", faultyCodec(), Damage::fault, DatabaseMode::existing,
       "Invalid line: not hex"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = fileText(c.codec.get(), c.damage);
    Json one = openWith(1, text, c.mode, c.codec);
    const Json many = openWith(4, text, c.mode, c.codec);
    EXPECT_EQ(one, many);
    // Windows cut by their bytes, down to one line each when every line is
    // longer than a window.
    for (std::size_t bytes : {300u, 1u}) {
      importTuning().windowBytes = bytes;
      EXPECT_EQ(openWith(4, text, c.mode, c.codec), one) << bytes;
    }
    importTuning().windowBytes = saved.windowBytes;
    if (c.error) {
      EXPECT_EQ(one.value("what", ""), c.error) << one.dump().substr(0, 300);
      continue;
    }
    ASSERT_FALSE(one.contains("error")) << one.dump();
    EXPECT_EQ(one["version"], 2);
    EXPECT_GT(one["stores"]["s1"].size(), 100u);
    EXPECT_EQ(one["skippedLines"], c.damage == Damage::none ? 0 : 3);
    if (c.mode == DatabaseMode::readOnly) {
      // Nothing compacted: the counters are those of the reading itself.
      EXPECT_EQ(one["lineCount"], lineTotal + 2);
      EXPECT_GT(one["obsoleteLineCount"], 1000);
    }
  }
}

TEST_F(ParallelImportTest, AFailedReadComesAfterTheErrorsOfTheLinesBeforeIt) {
  const std::string text = fileText(nullptr, Damage::lines);
  // Just past the first damaged line, which is then still in a window unapplied.
  FailingReadFileSystemIo fs(text.find("{\"key\":\n") + 200);
  for (auto mode : {DatabaseMode::existing, DatabaseMode::neverFails}) {
    Json one = openWith(1, text, mode, nullptr, fs);
    EXPECT_EQ(one, openWith(4, text, mode, nullptr, fs));
    EXPECT_EQ(one.value("what", "").find("injected") != std::string::npos,
              mode == DatabaseMode::neverFails)
        << one.dump().substr(0, 300);
  }
}

TEST_F(ParallelImportTest, SmallFilesAndTheHeadAloneRead) {
  // Under one window, and a file of its head only.
  for (int lines : {0, 1, 63, 64, 65}) {
    SCOPED_TRACE(lines);
    std::string text = "{\"version\":3,\"mervask\":1}\n";
    for (int i = 0; i < lines; ++i)
      text += "{\"key\":" + std::to_string(i) + ",\"value\":" + std::to_string(i) + "}\n";
    Json one = openWith(1, text, DatabaseMode::readOnly, nullptr);
    EXPECT_EQ(one, openWith(4, text, DatabaseMode::readOnly, nullptr));
    EXPECT_EQ(one["stores"]["_main"].size(), static_cast<std::size_t>(lines));
    EXPECT_EQ(one["version"], 3);
  }
}

}  // namespace
}  // namespace korvane::mervask
