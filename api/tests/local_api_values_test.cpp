/*
 * Checks the functions that turn raw request parts into values: JSON fields, query parameters,
 * bodies, targets and file names. They fall into two groups that must not be mixed up. Readers of
 * bodies and targets throw FormatError with a German text, while readers of query parameters
 * return nothing or a default for what they cannot read. The functions are called directly,
 * without a server or a store.
 */
#include "api/src/local_api_values.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"

namespace korvane::api {
namespace {

// No exception gives an empty text, so comparing with "" tells whether f refused. Other exception
// types pass through and fail the test.
std::string formatErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const FormatError& e) {
    return e.what();
  }
  return "";
}

// Point and comma both serve as the decimal sign, but grouping, exponents and a missing digit on
// either side are refused rather than guessed at. JSON null means no value, whereas an empty text
// is an error.
TEST(LocalApiValues, DecimalsReadPlainFormsOnly) {
  EXPECT_EQ(_dec(Json(12.5))->toString(), "12.5");
  EXPECT_EQ(_dec(Json("12,5"))->toString(), "12.5");
  EXPECT_EQ(_dec(Json(" 7 "))->toString(), "7");
  EXPECT_EQ(_dec(Json("-3.25"))->toString(), "-3.25");
  EXPECT_FALSE(_dec(Json()).has_value());
  for (const char* bad : {"1.234,56", "1e3", "", "12.", ".5", "1 000", "abc"})
    EXPECT_EQ(formatErrorOf([&] { _dec(Json(bad)); }),
              std::string("Zahl nicht lesbar: „") + bad + "“ (erwartet z. B. 1234.56)")
        << bad;
  EXPECT_NE(formatErrorOf([] { _dec(Json(true)); }), "");
}

// A time after "T" or a blank is cut off and does not shift the day. Null is no date, but a text
// in another form is refused.
TEST(LocalApiValues, DatesReadIsoAndRefuseGermanDots) {
  EXPECT_EQ(_ymd(*_date(Json("2024-03-05"))), "2024-03-05");
  EXPECT_EQ(_ymd(*_date(Json("2024-03-05T10:30:00"))), "2024-03-05");
  EXPECT_EQ(_ymd(*_date(Json("2024-03-05 10:30"))), "2024-03-05");
  EXPECT_FALSE(_date(Json()).has_value());
  EXPECT_EQ(formatErrorOf([] { _date(Json("05.03.2024")); }),
            "Datum nicht lesbar: „05.03.2024“ (erwartet JJJJ-MM-TT)");
  EXPECT_EQ(_jd(std::nullopt), std::nullopt);
}

// What the readers cannot read is the route's default, never a refusal.
TEST(LocalApiValues, QueryParametersReadWhatTheyCanAndDefaultOtherwise) {
  // Whole numbers are clamped to 0 through 100000, so "-3" gives 0 and "250000" gives 100000.
  // Numbers too long for an integer go to the limit on their side instead of the default. The
  // default of 50 is left for texts that are no whole number, such as "7.5" or "1e400".
  struct Case {
    const char* given;
    int expected;
  } limits[] = {{nullptr, 50},
                {"7", 7},
                {" 7 ", 7},
                {"+7", 7},
                {"0", 0},
                {"-3", 0},
                {"-1", 0},
                {"250000", 100000},
                {"99999999999999999999", 100000},
                {"-99999999999999999999", 0},
                {"abc", 50},
                {"1e400", 50},
                {"", 50},
                {"7.5", 50},
                {"0x10", 50},
                {"-", 50}};
  for (const auto& c : limits) {
    Query q;
    // A null pointer leaves the parameter out of the query, which is a different case from an
    // empty value.
    if (c.given) q["limit"] = c.given;
    EXPECT_EQ(_limit(q, 50), c.expected) << (c.given ? c.given : "(fehlt)");
  }
  // "2026-02-30" has the right form but names no day; it is dropped and not carried over into
  // March.
  for (const char* bad : {"abc", "2026-02-30", "2026-13-01", "05.03.2024", ""})
    EXPECT_EQ(_dayParam({{"von", bad}}, "von"), std::nullopt) << bad;
  EXPECT_EQ(_dayParam({{"bis", "2026-02-28T10:00:00"}}, "bis"), (Date{2026, 2, 28}));
  EXPECT_EQ(_dayParam({{"bis", " 2026-02-28 "}}, "bis"), (Date{2026, 2, 28}));
  EXPECT_EQ(_yearParam({{"jahr", "2024"}}, "jahr"), 2024);
  // A year of five digits is not cut down to four, and zero and negative years count as
  // unreadable.
  for (const char* bad : {"20x6", "zwanzig", "0", "-2024", "20240", ""})
    EXPECT_EQ(_yearParam({{"jahr", bad}}, "jahr"), std::nullopt) << bad;
}

// The query splits into "köln" and "schmidt" whatever the blanks around them. The first item lacks
// the one and the second lacks the other, so the third alone is found. The result holds the
// caller's own pointers, not copies. A blank or absent query filters nothing.
TEST(LocalApiValues, SearchNeedsEveryWordInAnyCase) {
  std::string items[] = {"K-1001 Bauherr Schmidt Berlin", "K-1002 Meier Köln",
                         "K-1003 Schmidt Köln"};
  std::vector<std::string*> all = {&items[0], &items[1], &items[2]};
  auto text = [](const std::string& s) { return s; };
  const std::string query = "  köln   SCHMIDT ";
  auto found = _search<std::string>(all, &query, text);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], &items[2]);
  const std::string blank = "   ";
  EXPECT_EQ(_search<std::string>(all, &blank, text).size(), 3u);
  EXPECT_EQ(_search<std::string>(all, nullptr, text).size(), 3u);
}

TEST(LocalApiValues, SafeFileNames) {
  // The leading ".." becomes one underscore, and so does each separator or colon. The ".." further
  // inside the next name may stay, because without separators it no longer leads anywhere.
  EXPECT_EQ(safeFileName("..\\a:b.pdf"), "__a_b.pdf");
  EXPECT_EQ(safeFileName("../../etc/passwd"), "__.._etc_passwd");
  EXPECT_EQ(safeFileName("   "), "Beleg.pdf");
  EXPECT_EQ(safeFileName("a\nb\x01.pdf"), "a_b_.pdf");
  // 130 characters are cut to 120 from the front, which keeps the extension.
  const std::string longName = std::string(126, 'x') + ".pdf";
  EXPECT_EQ(safeFileName(longName), longName.substr(10));
  // Characters, not bytes: a cut never splits an umlaut.
  const std::string umlauts = std::string("ä") + std::string(125, 'x') + "ü.pdf";
  EXPECT_EQ(safeFileName(umlauts), std::string(115, 'x') + "ü.pdf");
}

// A type may be given as the German word in any case, with its umlaut or as "ae", or by the name
// used in the code. Lowering must therefore handle "Ä", not just ASCII letters.
TEST(LocalApiValues, TypeWords) {
  EXPECT_EQ(_type("Rechnung"), DocType::invoice);
  EXPECT_EQ(_type("AUFTRAGSBESTÄTIGUNG"), DocType::orderConfirmation);
  EXPECT_EQ(_type("auftragsbestaetigung"), DocType::orderConfirmation);
  EXPECT_EQ(_type("creditNote"), DocType::creditNote);
  EXPECT_EQ(_type("mahnung"), std::nullopt);
  EXPECT_EQ(_type("stornorechnung"), std::nullopt);
}

// An empty body is no error here but no value; _map turns that into a refusal where an object is
// needed. Brackets within strings do not count towards the depth. 64 levels pass and 65 do not,
// and the unclosed run of 100000 is refused for its depth before its missing end matters.
TEST(LocalApiValues, BodiesAreStrictUtf8AndBoundedInDepth) {
  EXPECT_FALSE(_parseBody("").has_value());
  EXPECT_EQ(_parseBody("{\"a\": [1, \"]]]\"]}")->at("a").size(), 2u);
  EXPECT_EQ(formatErrorOf([] { _parseBody("{\"a\": \"\xff\"}"); }),
            "Anfrage ist kein gültiges UTF-8.");
  EXPECT_TRUE(formatErrorOf([] { _parseBody("{\"a\": "); }).starts_with("JSON nicht lesbar"));
  EXPECT_NO_THROW(_parseBody(std::string(64, '[') + std::string(64, ']')));
  EXPECT_EQ(formatErrorOf([] { _parseBody(std::string(65, '[') + std::string(65, ']')); }),
            "JSON zu tief verschachtelt");
  EXPECT_EQ(formatErrorOf([] { _parseBody(std::string(100000, '[')); }),
            "JSON zu tief verschachtelt");
  EXPECT_EQ(formatErrorOf([] { _map(std::nullopt); }), "JSON-Objekt erwartet");
  EXPECT_EQ(formatErrorOf([] { _map(Json::array()); }), "JSON-Objekt erwartet");
}

// A plus sign stands for a blank in the query, and a name without "=" gets an empty value. A
// trailing slash leaves an empty last segment, which keeps "/status/" apart from "/status", while
// "/" has no segments.
TEST(LocalApiValues, TargetsAreDecoded) {
  Target t = _target("/api/v1/kontakte/K%2D1%20a?suche=Bau+Herr&limit=5&x");
  EXPECT_EQ(t.segments, (std::vector<std::string>{"api", "v1", "kontakte", "K-1 a"}));
  EXPECT_EQ(t.query.at("suche"), "Bau Herr");
  EXPECT_EQ(t.query.at("limit"), "5");
  EXPECT_EQ(t.query.at("x"), "");
  EXPECT_EQ(_target("/api/v1/status/").segments.back(), "");
  EXPECT_TRUE(_target("/").segments.empty());
  // A broken escape is named where it stands.
  EXPECT_EQ(formatErrorOf([] { _target("/api/%zz"); }), "Ungültige Prozent-Kodierung im Pfad");
  // %ff and %E4 are proper escapes, but the bytes they give are no UTF-8, so they get another text
  // than %zz.
  EXPECT_EQ(formatErrorOf([] { _target("/api/%ff"); }), "Pfad ist kein gültiges UTF-8");
  EXPECT_EQ(formatErrorOf([] { _target("/api/v1/kontakte?limit=%zz"); }),
            "Ungültige Prozent-Kodierung in der Abfrage");
  EXPECT_EQ(formatErrorOf([] { _target("/api/v1/kontakte?suche=%E4"); }),
            "Abfrage ist kein gültiges UTF-8");
}

// A text that is merely the beginning of the other one must not count as equal.
TEST(LocalApiValues, SameComparesWholeTexts) {
  EXPECT_TRUE(_same("Bearer abc", "Bearer abc"));
  EXPECT_FALSE(_same("Bearer abd", "Bearer abc"));
  EXPECT_FALSE(_same("Bearer ab", "Bearer abc"));
  EXPECT_FALSE(_same("", "Bearer "));
}

// Without dates the period is the whole year of the given day. A start alone sets the year of the
// end too: from 2023-04-01 it runs to 2023-12-31, although the given day lies in 2025.
TEST(LocalApiValues, PeriodDefaultsToTheYear) {
  auto [from, to] = _period({}, Date{2025, 6, 1});
  EXPECT_EQ(from, (Date{2025, 1, 1}));
  EXPECT_EQ(to, (Date{2025, 12, 31}));
  // What cannot be read counts as not given.
  auto [f2, t2] = _period({{"von", "2023-04-01"}, {"bis", "kaputt"}}, Date{2025, 6, 1});
  EXPECT_EQ(f2, (Date{2023, 4, 1}));
  EXPECT_EQ(t2, (Date{2023, 12, 31}));
  auto [f3, t3] = _period({{"von", "abc"}, {"bis", "2025-02-30"}}, Date{2025, 6, 1});
  EXPECT_EQ(f3, (Date{2025, 1, 1}));
  EXPECT_EQ(t3, (Date{2025, 12, 31}));
}

}  // namespace
}  // namespace korvane::api
