#pragma once

// Helpers shared by the source files of Books; not part of its interface.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "core/src/base/decimal.h"
#include "core/src/base/parallel.h"
#include "core/src/model/sales_doc.h"
#include "core/src/sales/books.h"

namespace korvane {

// An item line that is not optional: only these reach the invoice.
inline bool isBillable(const DocLine& l) { return l.kind == LineKind::item && !l.optional; }

// German amount with the first ",00" removed: 10 gives "10", 12.5 gives "12,50".
std::string percentDe(const Decimal& v);


// Bytes of every input the totals of a document depend on.
std::string totalsFingerprint(const SalesDoc& doc, bool smallBusiness);

struct Books::Totals {
  Decimal gross;
  Decimal net;
  Decimal payable;
};

// Positions of the credit notes in a document list, built from it in one go.
struct NoteLinks {
  // Positions of the credit notes by source document and by each preceding number.
  std::unordered_map<std::string, std::vector<std::size_t>> bySource;
  std::unordered_map<std::string, std::vector<std::size_t>> byNumber;
  // For document i, notes[noteStart[i] .. noteStart[i + 1]) are the positions
  // of the credit notes that name it by source or by number, in list order;
  // whether they still count (finalised, not cancelled) is tested per query.
  std::vector<std::size_t> noteStart;
  std::vector<std::size_t> notes;
};

struct Books::Index {
  struct Slot {
    bool valid = false;
    bool smallBusiness = false;
    Totals totals;
    std::shared_ptr<const TaxGroups> groups{};  // once asked for; of their own setting
  };
  // The slots of documents() in blocks of kBlock, so that the threads
  // filling them each allocate and touch only their own memory.
  class Slots {
   public:
    static constexpr std::size_t kBlock = 512;

    std::size_t size() const { return size_; }
    Slot& operator[](std::size_t i) { return blocks_[i / kBlock][i % kBlock]; }
    void clear() {
      blocks_.clear();
      size_ = 0;
    }
    void emplace_back() {
      if (size_ % kBlock == 0) blocks_.emplace_back().reserve(kBlock);
      blocks_.back().emplace_back();
      ++size_;
    }
    // Block k holds slots k * kBlock onwards; all but the last are full.
    void assign(std::vector<std::vector<Slot>> blocks, std::size_t size) {
      blocks_ = std::move(blocks);
      size_ = size;
    }

   private:
    std::vector<std::vector<Slot>> blocks_;
    std::size_t size_ = 0;
  };
  std::mutex mutex;
  // Slots and links are computed without the mutex; a reader that finds
  // either being computed waits here instead of computing it again.
  std::condition_variable computed;
  bool filling = false;   // slots
  bool building = false;  // links
  bool built = false;     // links
  NoteLinks links;
  // Totals per position of documents(); sized to the list on first use.
  Slots slots;
  // Position of each identifier's first document, built on the first upsert.
  std::unordered_map<std::string, std::size_t> positions;
  bool positioned = false;
  // Position of each listed document by its address, kept in step with
  // every change of the list, so that readers on any thread look up without
  // the mutex. Documents that lie one after another in one array (the
  // repository reads them so) form a run, whose positions follow by
  // subtraction; only the others, few after the load, are hashed.
  struct Run {
    std::uintptr_t first;  // address of its first document
    std::size_t size;
    std::size_t position;  // of its first document
  };
  std::vector<Run> runs;  // by address; Books::longest_ is tried first
  boost::unordered_flat_map<const SalesDoc*, std::size_t> others;
  // openOfAll of the list at this revision and small-business setting.
  std::shared_ptr<const std::vector<Decimal>> open;
  std::uint64_t openRevision = 0;
  bool openSmallBusiness = false;
};

}  // namespace korvane
