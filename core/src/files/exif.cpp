#include "core/src/files/exif.h"

#include <libexif/exif-data.h>

#include <limits>

namespace korvane {

int jpegOrientation(std::string_view bytes) {
  if (bytes.size() < 4 || bytes.size() > std::numeric_limits<unsigned int>::max()) return 1;
  ExifData* ed = exif_data_new();
  if (!ed) return 1;
  // Read only: no entries added or "fixed" to the EXIF standard's taste.
  exif_data_unset_option(ed, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(ed, reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<unsigned int>(bytes.size()));
  int value = 1;
  ExifEntry* e = exif_content_get_entry(ed->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (e && e->format == EXIF_FORMAT_SHORT && e->components >= 1 && e->data && e->size >= 2) {
    int v = exif_get_short(e->data, exif_data_get_byte_order(ed));
    if (v >= 1 && v <= 8) value = v;
  }
  exif_data_unref(ed);
  return value;
}

}  // namespace korvane
