#pragma once

// The business rules a receiver runs on an e-invoice (EN 16931 and the German
// XRechnung rules, as XSLT from the shared sample folder), run by Saxon-HE over
// a batch of written files in one Java process. Tests that use it read the
// sample folder, so their suite names carry "Corpus".

#include <filesystem>
#include <string>
#include <vector>

namespace korvane::testing {

enum class RuleSet {
  xrechnungCii,  // EN 16931 CII and XRechnung CII rules
  xrechnungUbl,  // EN 16931 UBL and XRechnung UBL rules
  facturX,       // EN 16931 CII rules: the XML inside our PDFs
};

// Every finding flagged "fatal", one a line as "file: rule id: rule text";
// empty when every file passes. A missing Saxon or Java, or a run that fails,
// is reported in the result as well, so the calling test fails.
std::string fatalRuleFindings(const std::vector<std::filesystem::path>& files, RuleSet rules);

}  // namespace korvane::testing
