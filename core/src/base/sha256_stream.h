#pragma once

// SHA-256 over data that arrives in blocks (a download, a file copy), so
// that no file is held in memory to be hashed.

#include <memory>
#include <string>
#include <string_view>

namespace korvane {

class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;

  void add(std::string_view block);
  // The digest in lower-case hexadecimal; the stream is spent afterwards.
  std::string hex();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace korvane
