#pragma once

// The schema files of einvoice/schemas/, compiled in as text by the build
// (core/CMakeLists.txt generates their source).

#include <span>
#include <string_view>

namespace korvane {

struct SchemaFile {
  std::string_view path;  // below einvoice/schemas/, with "/": "cii-d16b/….xsd"
  std::string_view text;
};

std::span<const SchemaFile> compiledSchemaFiles();

}  // namespace korvane
