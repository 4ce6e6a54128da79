#include "core/src/files/mail_signature.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"

namespace korvane {
namespace {

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(CustomSignature, DecodesByByteOrderMarkAndCharset) {
  using S = CustomSignature;
  // UTF-16 with byte order mark, whatever the declaration says; an odd last byte is dropped.
  Bytes utf16 = {0xFF, 0xFE, 'c', 0, 'h', 0, 0xE4, 0, 0xAC, 0x20, 0x00, 0xD8, 'x'};
  EXPECT_EQ(S::decodeText(utf16, "windows-1252"), "chä€\xEF\xBF\xBD");
  EXPECT_EQ(S::decodeText({0xEF, 0xBB, 0xBF, 'a', 0xC3, 0xA4, 0xC3}), "aä\xEF\xBF\xBD");
  EXPECT_EQ(S::decodeText({'a', 0xFF}, "UTF-8"), "a\xEF\xBF\xBD");
  EXPECT_EQ(S::decodeText(bytes("Grüße")), "Grüße") << "valid UTF-8 without charset";
  EXPECT_EQ(S::decodeText({0x80, 0xE4}), "€ä") << "invalid UTF-8 falls back to Windows-1252";
  // The full Windows-1252 table, also for the bytes a short table misses.
  EXPECT_EQ(S::decodeText({0x80, 0xE4, 0x8A, 0x8C, 0x8E, 0x9A, 0x9C, 0x9E, 0x9F, 0x83, 0x89},
                          "windows-1252"),
            "€äŠŒŽšœžŸƒ‰");
  EXPECT_EQ(S::decodeText({0x81, 0x9D}, "Windows-1252"), "\u0081\u009D");
  EXPECT_EQ(S::decodeText({0x80}, "iso-8859-1"), "€")
      << "read as Windows-1252, as mail programs do";
  // Other charsets by their own name.
  EXPECT_EQ(S::decodeText({0xB1, 0xB9}, "iso-8859-2"), "ąš");
  EXPECT_EQ(S::decodeText({0xC1, 0xC2}, "koi8-r"), "аб");
  EXPECT_EQ(S::decodeText({0x80}, "x-unbekannt"), "€");
}

TEST(CustomSignature, FromOutlook) {
  std::string htm =
      "<html xmlns:v=\"urn:schemas-microsoft-com:vml\"><head>"
      "<meta http-equiv=Content-Type content=\"text/html; CHARSET=windows-1252\">"
      "<!--[if gte mso 9]><xml><o:shapedefaults/></xml><![endif]-->"
      "<style><!-- p.MsoNormal {margin:0} --></style></head>"
      "<BODY lang=DE><div class=WordSection1>\r\n"
      "<p class=MsoNormal>Mit freundlichen Gr\xFC\xDF"
      "en<o:p></o:p></p>\r\n\r\n   \r\n"
      "<p class=\"MsoNormal\"><b>M\xFCller &amp; S\xF6hne</b><br>Tel. 0711 123&nbsp;45</p>\n"
      "<![if !vml]><img width=120 v:shapes=\"Grafik_x0020_1\" "
      "src=\"Firma%20neu-Dateien/Image001.PNG\" alt=x><![endif]>"
      "<img src='Firma%20neu-Dateien\\image001.png'>"
      "<img id=2 src=\"Firma-Dateien/image002.jpg\">"
      "<img src=\"https://example.com/fehlt.gif\"><imgx src=\"image001.png\">"
      "</div></body></html>";
  std::vector<std::pair<std::string, Bytes>> images = {
      {"IMAGE001.png", {1}}, {"image001.png", {2}}, {"image002.jpg", {3}}};
  CustomSignature s = CustomSignature::fromOutlook(bytes(htm), images, "Outlook: Firma");
  EXPECT_EQ(s.html,
            "<div>\r\n<p style=\"margin:0\">Mit freundlichen Grüßen</p>\r\n"
            "<p style=\"margin:0\"><b>Müller &amp; Söhne</b><br>Tel. 0711 123&nbsp;45</p>\n"
            "<img width=120 src=\"cid:signatur1@korvane\" alt=x>"
            "<img src=\"cid:signatur1@korvane\">"
            "<img id=2 src=\"cid:signatur2@korvane\">"
            "<img src=\"https://example.com/fehlt.gif\"><imgx src=\"image001.png\"></div>");
  ASSERT_EQ(s.images.size(), 2u);
  EXPECT_EQ(s.images[0], (MailAttachment{"image001.png", "image/png", {2}, "signatur1@korvane"}));
  EXPECT_EQ(s.images[1], (MailAttachment{"image002.jpg", "image/jpeg", {3}, "signatur2@korvane"}));
  EXPECT_EQ(s.text, "-- \nMit freundlichen Grüßen\n\r\nMüller & Söhne\nTel. 0711 123 45");
  EXPECT_EQ(s.source, "Outlook: Firma");

  CustomSignature withTxt = CustomSignature::fromOutlook(bytes("<p>x</p>"), {}, "Outlook: B",
                                                         bytes("  Gr\xFC\xDF"
                                                               "e\r\nTel.\xA0"
                                                               "1  \r\n"));
  EXPECT_EQ(withTxt.text, "-- \nGrüße\nTel. 1");
  EXPECT_EQ(withTxt.html, "<p>x</p>");

  EXPECT_THROW(CustomSignature::fromOutlook(bytes("<img src=\"a%zz.png\">"), {}, "x"), FormatError);
}

TEST(CustomSignature, JsonRoundTrip) {
  CustomSignature full{"<p>Hallo</p>",
                       "-- \nHallo",
                       {{"image001.png", "image/png", {0x89, 'P', 0}, "signatur1@korvane"},
                        {"a.jpg", "image/jpeg", {}, std::nullopt}},
                       "Outlook: Firma"};
  Json j = full.toJson();
  EXPECT_EQ(j.dump(),
            R"({"html":"<p>Hallo</p>","text":"-- \nHallo","source":"Outlook: Firma","images":[)"
            R"({"name":"image001.png","mime":"image/png","cid":"signatur1@korvane","data":"iVAA"},)"
            R"({"name":"a.jpg","mime":"image/jpeg","cid":null,"data":""}]})");
  EXPECT_EQ(CustomSignature::fromJson(j), full);
  CustomSignature minimal{"<b>x</b>", "", {}, ""};
  EXPECT_EQ(CustomSignature::fromJson(minimal.toJson()), minimal);
  EXPECT_EQ(CustomSignature::fromJson(Json{{"html", "<b>x</b>"}, {"images", {1, "x"}}}), minimal)
      << "defaults, elements that are not maps skipped";

  EXPECT_FALSE(CustomSignature::fromJson(Json::array()));
  EXPECT_FALSE(CustomSignature::fromJson(Json{{"html", " \n "}}));
  EXPECT_FALSE(CustomSignature::fromJson(Json{{"text", "x"}}));
  EXPECT_THROW(CustomSignature::fromJson(
                   Json{{"html", "x"}, {"images", {{{"name", 1}, {"mime", "a"}, {"data", ""}}}}}),
               TypeError);
  EXPECT_THROW(CustomSignature::fromJson(Json{
                   {"html", "x"}, {"images", {{{"name", "a"}, {"mime", "a"}, {"data", "%%%"}}}}}),
               FormatError);
}

CompanySettings firm() {
  CompanySettings s;
  s.name = "Müller & Söhne Bau GmbH";
  s.street = "Hauptstr. 1";
  s.postcode = "70173";
  s.city = "Stuttgart";
  s.phone = "0711 123";
  s.email = "info@mueller.de";
  s.website = "www.mueller.de";
  s.legalInfo = "  Amtsgericht Stuttgart HRB 1\n\n   \nGeschäftsführer: <Max> Müller  ";
  return s;
}

TEST(MailSignature, LinesAndPlainText) {
  CompanySettings s = firm();
  EXPECT_EQ(MailSignature::_lines(s, "  Anna Weber "),
            (std::vector<std::string>{"Anna Weber", "Müller & Söhne Bau GmbH",
                                      "Hauptstr. 1 · 70173 Stuttgart",
                                      "Tel. 0711 123 · info@mueller.de · www.mueller.de"}));
  EXPECT_EQ(MailSignature::_legal(s), (std::vector<std::string>{"Amtsgericht Stuttgart HRB 1",
                                                                "Geschäftsführer: <Max> Müller"}));
  EXPECT_EQ(MailSignature::text(s, ""),
            "-- \nMüller & Söhne Bau GmbH\nHauptstr. 1 · 70173 Stuttgart\n"
            "Tel. 0711 123 · info@mueller.de · www.mueller.de\nAmtsgericht Stuttgart HRB 1\n"
            "Geschäftsführer: <Max> Müller");
  CompanySettings phoneOnly;
  phoneOnly.phone = "0711 9";
  phoneOnly.city = "Ulm";
  EXPECT_EQ(MailSignature::_lines(phoneOnly, " "),
            (std::vector<std::string>{"Ulm", "Tel. 0711 9"}));
  EXPECT_EQ(MailSignature::text(CompanySettings{}, ""), "-- ");
}

TEST(MailSignature, LogoByItsFirstBytes) {
  auto logoOf = [](const Bytes& data) {
    CompanySettings s;
    s.logoBase64 = base64Encode(data);
    return MailSignature::logo(s);
  };
  auto png = logoOf({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00});
  ASSERT_TRUE(png);
  EXPECT_EQ(png->name, "firmenlogo.png");
  EXPECT_EQ(png->mime, "image/png");
  EXPECT_EQ(png->cid, "firmenlogo@korvane");
  EXPECT_FALSE(logoOf({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A})) << "8 bytes are too few";
  auto jpg = logoOf({0xFF, 0xD8, 0xFF, 0xE0});
  ASSERT_TRUE(jpg);
  EXPECT_EQ(jpg->name, "firmenlogo.jpg");
  EXPECT_EQ(logoOf({'G', 'I', 'F', '8', '9', 'a', 0})->mime, "image/gif");
  EXPECT_FALSE(logoOf({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}));
  CompanySettings bad;
  bad.logoBase64 = "kein base64!";
  EXPECT_FALSE(MailSignature::logo(bad));
  bad.logoBase64 = "";
  EXPECT_FALSE(MailSignature::logo(bad));
  EXPECT_FALSE(MailSignature::logo(CompanySettings{}));
}

TEST(MailSignature, GeneratedHtml) {
  CompanySettings s = firm();
  s.logoBase64 = base64Encode(Bytes{0xFF, 0xD8, 0xFF, 0xE0});
  EXPECT_EQ(
      MailSignature::html("Hallo", s, "Anna"),
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
      "<body style=\"font-family:Arial,Helvetica,sans-serif;font-size:14px;color:#222222\">"
      "<p style=\"margin:0 0 12px 0\">Hallo</p>"
      "<table cellpadding=\"0\" cellspacing=\"0\" border=\"0\" style=\"margin-top:18px;"
      "border-top:1px solid #d0d0d0;padding-top:12px;font-family:Arial,Helvetica,sans-serif;"
      "font-size:12px;color:#333333;line-height:1.45\"><tr>"
      "<td style=\"padding:12px 16px 0 0;vertical-align:top\"><img src=\"cid:firmenlogo@korvane\" "
      "alt=\"Müller &amp; Söhne Bau GmbH\" height=\"48\" "
      "style=\"display:block;height:48px;width:auto;border:0\"></td>"
      "<td style=\"padding-top:12px;vertical-align:top\"><strong>Anna</strong><br>"
      "Müller &amp; Söhne Bau GmbH<br>Hauptstr. 1 · 70173 Stuttgart<br>"
      "Tel. 0711 123 · info@mueller.de · www.mueller.de<br>"
      "<span style=\"color:#888888;font-size:11px\">Amtsgericht Stuttgart HRB 1<br>"
      "Geschäftsführer: &lt;Max&gt; Müller</span></td></tr></table></body></html>");
  s.logoBase64.reset();
  s.legalInfo.reset();
  std::string noLogo = MailSignature::html("", s, "");
  EXPECT_EQ(noLogo.find("<img"), std::string::npos);
  EXPECT_EQ(noLogo.find("<span"), std::string::npos);
  EXPECT_NE(noLogo.find("<tr><td style=\"padding-top:12px;vertical-align:top\">"
                        "<strong>Müller &amp; Söhne Bau GmbH</strong><br>"),
            std::string::npos);
}

TEST(MailSignature, HtmlWithCustomSignature) {
  CustomSignature s{"<p>Sig</p>", "", {}, ""};
  EXPECT_EQ(MailSignature::htmlWith("Hallo <Max>,\r\nZeile 2\n\n\nEnde \"x\" & y  \n", s),
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
            "<body style=\"font-family:Arial,Helvetica,sans-serif;font-size:14px;color:#222222\">"
            "<p style=\"margin:0 0 12px 0\">Hallo &lt;Max&gt;,<br>Zeile 2</p>"
            "<p style=\"margin:0 0 12px 0\">Ende &quot;x&quot; &amp; y</p>"
            "<div style=\"margin-top:18px\"><p>Sig</p></div></body></html>");
  EXPECT_NE(MailSignature::htmlWith("", s).find("<p style=\"margin:0 0 12px 0\"></p><div"),
            std::string::npos);
  EXPECT_EQ(CustomSignature::_mime("Bild.GIF"), "image/gif");
  EXPECT_EQ(CustomSignature::_mime("a.Png"), "image/png");
  EXPECT_EQ(CustomSignature::_mime("a.bmp"), "image/jpeg");
}

}  // namespace
}  // namespace korvane
