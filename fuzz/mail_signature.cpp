// Taking over a mail program's signature from any files: the input split at
// NUL bytes is the ".htm" file, its ".txt" file and its images. It fails
// only with a FormatError, and the signature it gives is stored and read
// back as the same.

#include "core/src/files/mail_signature.h"
#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "fuzz/fuzz_support.h"

using namespace korvane;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<Bytes> parts(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && parts.size() < 6) {
      parts.emplace_back();
    } else {
      parts.back().push_back(data[i]);
    }
  }
  std::optional<Bytes> txt;
  if (parts.size() > 1) txt = parts[1];
  std::vector<std::pair<std::string, Bytes>> images;
  static const char* const names[] = {"image001.png", "Image001.PNG", "bild.jpg", "logo.gif"};
  for (std::size_t i = 2; i < parts.size(); ++i) images.emplace_back(names[i - 2], parts[i]);
  std::optional<CustomSignature> signature;
  try {
    signature = CustomSignature::fromOutlook(parts[0], images, "Outlook: Fuzz", txt);
  } catch (const FormatError&) {
    return 0;
  }
  if (trimSpace(signature->html).empty()) return 0;
  check(CustomSignature::fromJson(signature->toJson()) == signature, "liest sich nicht zurück");
  return 0;
}
