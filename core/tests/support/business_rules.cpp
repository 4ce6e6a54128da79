#include "core/tests/support/business_rules.h"

#include <fstream>
#include <sstream>

#include <unistd.h>

#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"

namespace korvane::testing {
namespace {

constexpr const char* kSaxonJar = "/usr/share/java/Saxon-HE.jar";

// Applies every stylesheet of `rules` to every file of `files` (both lists of
// one entry a line) with fn:transform, so one Java start serves the batch, and
// prints each failed assertion as file, id, flag and text separated by tabs.
constexpr const char* kDriver = R"xsl(<xsl:stylesheet version="3.0"
    xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:svrl="http://purl.oclc.org/dsdl/svrl">
  <xsl:param name="files"/>
  <xsl:param name="rules"/>
  <xsl:output method="text" encoding="UTF-8"/>
  <xsl:template name="xsl:initial-template">
    <xsl:variable name="sheets" select="unparsed-text-lines($rules)[normalize-space()]"/>
    <xsl:for-each select="unparsed-text-lines($files)[normalize-space()]">
      <xsl:variable name="file" select="."/>
      <xsl:variable name="doc" select="doc($file)"/>
      <xsl:for-each select="$sheets">
        <xsl:variable name="report"
            select="transform(map{'stylesheet-location': ., 'source-node': $doc})?output"/>
        <xsl:for-each select="$report//svrl:failed-assert">
          <xsl:value-of select="concat($file, '&#9;', @id, '&#9;', (@flag, @role)[1], '&#9;',
                                       normalize-space(svrl:text), '&#10;')"/>
        </xsl:for-each>
      </xsl:for-each>
    </xsl:for-each>
  </xsl:template>
</xsl:stylesheet>
)xsl";

std::vector<std::filesystem::path> stylesheets(const std::filesystem::path& corpora,
                                               RuleSet rules) {
  const std::filesystem::path en = corpora / "validation/en16931";
  const std::filesystem::path xr = corpora / "validation/xrechnung";
  switch (rules) {
    case RuleSet::xrechnungCii:
      return {en / "EN16931-CII-validation.xslt", xr / "XRechnung-CII-validation.xsl"};
    case RuleSet::xrechnungUbl:
      return {en / "EN16931-UBL-validation.xslt", xr / "XRechnung-UBL-validation.xsl"};
    case RuleSet::facturX:
      return {en / "EN16931-CII-validation.xslt"};
  }
  return {};
}

const char* setName(RuleSet rules) {
  switch (rules) {
    case RuleSet::xrechnungCii:
      return "xrechnung-cii";
    case RuleSet::xrechnungUbl:
      return "xrechnung-ubl";
    case RuleSet::facturX:
      return "facturx";
  }
  return "rules";
}

std::string fileUri(const std::filesystem::path& p) {
  return "file://" + std::filesystem::absolute(p).lexically_normal().string();
}

}  // namespace

std::string fatalRuleFindings(const std::vector<std::filesystem::path>& files, RuleSet rules) {
  if (files.empty()) return "";
  const std::filesystem::path corpora = corporaDir();
  if (corpora.empty()) return "Beispieldateien fehlen: " KORVANE_CORPORA_DIR "\n";
  if (!std::filesystem::exists(kSaxonJar))
    return std::string("Saxon-HE fehlt: ") + kSaxonJar + " (tools/install-deps.sh)\n";

  const std::filesystem::path dir = testOutDir("business-rules");
  // Per process: ctest runs tests side by side.
  const std::string stem = std::string(setName(rules)) + "-" + std::to_string(getpid());
  const std::filesystem::path driver = dir / (stem + "-driver.xsl");
  const std::filesystem::path fileList = dir / (stem + "-files.txt");
  const std::filesystem::path ruleList = dir / (stem + "-rules.txt");
  const std::filesystem::path log = dir / (stem + "-saxon.log");
  std::ofstream(driver) << kDriver;
  {
    std::ofstream out(fileList);
    for (const auto& f : files) out << fileUri(f) << '\n';
  }
  {
    std::ofstream out(ruleList);
    for (const auto& s : stylesheets(corpora, rules)) out << fileUri(s) << '\n';
  }
  const std::string command = "java -cp " + shellQuote(kSaxonJar) +
                              " net.sf.saxon.Transform -it -xsl:" + shellQuote(driver.string()) +
                              " files=" + shellQuote(fileUri(fileList)) +
                              " rules=" + shellQuote(fileUri(ruleList)) + " 2>" +
                              shellQuote(log.string());
  ToolResult r = runTool(command);
  if (r.exitCode != 0) {
    std::ifstream in(log);
    std::string why((std::istreambuf_iterator<char>(in)), {});
    return "Saxon-Lauf fehlgeschlagen (" + std::to_string(r.exitCode) + "): " + why + "\n";
  }

  std::string out;
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    if (fields.size() < 4) {
      out += "Unerwartete Ausgabe: " + line + "\n";
      continue;
    }
    if (fields[2] != "fatal") continue;
    std::string file = fields[0].substr(fields[0].find_last_of('/') + 1);
    out += file + ": " + fields[1] + ": " + fields[3] + "\n";
  }
  return out;
}

}  // namespace korvane::testing
