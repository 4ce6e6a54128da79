// Sealed files and key codes from any bytes (the first byte chooses): a
// sealed file opens or fails with a FormatError; a sealed file of our own
// with one byte changed (at the position the input names) fails or opens
// as exactly what was sealed; a pasted key code and a stored secret read
// or fail with a FormatError, and a key read reads back from its code.

#include "core/src/base/errors.h"
#include "core/src/sync/sealed.h"
#include "fuzz/fuzz_support.h"

using namespace korvane;
using fuzz::check;

namespace {

const SealedIdentity& identity() {
  static const SealedIdentity own = SealedIdentity::generate("Büro");
  return own;
}

void openAny(ByteView bytes) {
  try {
    (void)openSealed(bytes, identity());
  } catch (const FormatError&) {
  }
}

void openChanged(std::string_view input) {
  static const Bytes content{'R', 'E', '-', '4', '2'};
  static const Bytes file = seal(content, "beleg.pdf", {identity().publicKey()}, identity());
  if (input.size() < 3) return;
  Bytes changed = file;
  const std::size_t at =
      (static_cast<std::uint8_t>(input[0]) << 8 | static_cast<std::uint8_t>(input[1])) %
      changed.size();
  changed[at] ^= static_cast<std::uint8_t>(input[2]) | 1;
  try {
    const SealedFile opened = openSealed(changed, identity());
    check(opened.bytes == content && opened.name == "beleg.pdf", "verändert geöffnet");
  } catch (const FormatError&) {
  }
}

void readKey(std::string_view text) {
  try {
    const SealedPublicKey key = SealedPublicKey::parse(text);
    check(SealedPublicKey::parse(key.code()).sameKey(key), "Schlüssel zurück");
  } catch (const FormatError&) {
  }
  try {
    const SealedIdentity secret = SealedIdentity::fromSecret(text);
    check(SealedIdentity::fromSecret(secret.toSecret()).publicKey().sameKey(secret.publicKey()),
          "Geheimnis zurück");
  } catch (const FormatError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest = fuzz::textOf(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      openAny(ByteView(data + 1, size - 1));
      break;
    case 1:
      openChanged(rest);
      break;
    default:
      readKey(rest);
  }
  return 0;
}
