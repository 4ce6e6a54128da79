#include "core/src/base/i18n.h"

#include <unordered_map>

#include <fmt/format.h>

#include "core/src/base/de_format.h"

namespace korvane {
namespace {

struct Entry {
  std::string_view de;
  std::string_view en;
};

constexpr Entry kEnglish[] = {
    {"Angebot", "Quotation"},
    {"Auftragsbestätigung", "Order confirmation"},
    {"Lieferschein", "Delivery note"},
    {"Rechnung", "Invoice"},
    {"Abschlagsrechnung", "Progress invoice"},
    {"Teilschlussrechnung", "Partial final invoice"},
    {"Schlussrechnung", "Final invoice"},
    {"Gutschrift", "Credit note"},
    {"Stornorechnung", "Cancellation invoice"},
    {"Rechnungskorrektur", "Corrected invoice"},
    {"Mahnung", "Reminder"},
    {"ENTWURF", "DRAFT"},
    {"Rechnungsnummer", "Invoice no."},
    {"Rechnungsdatum", "Invoice date"},
    {"Angebotsnummer", "Quotation no."},
    {"Angebotsdatum", "Quotation date"},
    {"Auftragsnummer", "Order no."},
    {"Datum", "Date"},
    {"Lieferscheinnummer", "Delivery note no."},
    {"Lieferdatum", "Delivery date"},
    {"Gültig bis", "Valid until"},
    {"Leistungsdatum", "Date of supply"},
    {"Leistungszeitraum", "Service period"},
    {"Ihre Referenz", "Your reference"},
    {"Ihre USt-IdNr.", "Your VAT ID"},
    {"Ansprechpartner", "Contact"},
    {"Ihr Ansprechpartner", "Your contact"},
    {"Lieferanschrift", "Delivery address"},
    {"Ihre Kundennummer", "Customer no."},
    {"Pos.", "Item"},
    {"Bezeichnung", "Description"},
    {"Beschreibung", "Description"},
    {"Menge", "Qty"},
    {"Einheit", "Unit"},
    {"Einzelpreis", "Unit price"},
    {"USt", "VAT"},
    {"Gesamt", "Total"},
    {"Gesamtpreis", "Total"},
    {"pauschal", "lump sum"},
    {"(Optionale Position, nicht in der Summe enthalten)",
     "(Optional item, not included in the total)"},
    {"Summe netto", "Net total"},
    {"Summe Positionen netto", "Subtotal (net)"},
    {"Summe Positionen", "Subtotal"},
    {"Kundenrabatt", "Discount"},
    {"Gesamtbetrag netto", "Total net"},
    {"Gesamtbetrag brutto", "Total gross"},
    {"Gesamtbetrag", "Total"},
    {"Zahlbetrag", "Amount due"},
    {"abzgl. bereits abgerechnet", "less amounts already invoiced"},
    {"abzgl. Zahlung vom", "less payment of"},
    {"Noch offen", "Outstanding"},
    {"Stand", "as of"},
    {"Kopie mit Zahlungsstand vom", "Copy with payment status as of"},
    {"Die Rechnung ist vollständig bezahlt. Vielen Dank.",
     "This invoice has been paid in full. Thank you."},
    {"abzgl. Abschlagsrechnungen", "less progress invoices"},
    {"zzgl. USt", "plus VAT"},
    {"Umsatzsteuer", "VAT"},
    {"auf", "on"},
    {"Zahlungsbedingungen", "Payment terms"},
    {"Fällig am", "Due on"},
    {"Auftragserteilung", "Order"},
    {"Bestätigung des Auftraggebers", "Acceptance by the client"},
    {"GiroCode: mit der Banking-App scannen", "GiroCode: scan with your banking app"},
    {"Ort, Datum", "Place, date"},
    {"Unterschrift und Firmenstempel des Auftraggebers",
     "Signature and company stamp of the client"},
    {"Name in Druckbuchstaben", "Name in block letters"},
    {"Tel.", "Phone"},
    {"E-Mail", "Email"},
    {"Web", "Web"},
    {"Bank", "Bank"},
    {"Steuer-Nr.", "Tax no."},
    {"USt.-ID", "VAT ID"},
    {"St.-Nr.", "Tax no."},
    {"USt-IdNr.", "VAT ID"},
    {"Geschäftsführung", "Managing director"},
    {"HR-Nr.", "Reg. no."},
    {"Seite", "Page"},
    {"von", "of"},
    {"Std", "hrs"},
    {"Stk", "pcs"},
    {"Tag", "day"},
    {"psch", "LS"},
    {"Min", "min"},
    {"Gutschriftsnummer", "Credit note no."},
    {"Gutschriftsdatum", "Credit note date"},
    {"Stornonummer", "Cancellation no."},
    {"Stornodatum", "Cancellation date"},
    {"Zur Rechnung", "Relating to invoice"},
    {"abzgl. Abschlagsrechnung", "less progress invoice"},
    {"vom", "of"},
    {"netto", "net"},
    {"Guthaben", "Credit"},
};

static_assert(std::size(kEnglish) == 92);

const std::unordered_map<std::string_view, std::string_view>& englishTable() {
  static const std::unordered_map<std::string_view, std::string_view> table = [] {
    std::unordered_map<std::string_view, std::string_view> t;
    for (const Entry& e : kEnglish) t.emplace(e.de, e.en);
    return t;
  }();
  return table;
}

}  // namespace

std::string tr(std::string_view text, std::string_view language) {
  if (language == "en") {
    const auto& table = englishTable();
    if (auto it = table.find(text); it != table.end()) return std::string(it->second);
  }
  return std::string(text);
}

std::string DocPhrases::payableBy(std::string_view date) const {
  return en() ? fmt::format("Payable without deduction by {}.", date)
              : fmt::format("Zahlbar ohne Abzug bis {}.", date);
}

std::string DocPhrases::skonto(long long days, std::string_view percent) const {
  return en() ? fmt::format("{} % cash discount if paid within {} {}.", percent, days,
                            days == 1 ? "day" : "days")
              : fmt::format("Bei Zahlung innerhalb von {} {} % Skonto.",
                            counted(days, "Tag", "Tagen"), percent);
}

std::string DocPhrases::pleaseTransfer(std::string_view amount, std::string_view number) const {
  return en() ? fmt::format("Please transfer {} quoting invoice number {}.", amount, number)
              : fmt::format("Bitte überweisen Sie {} unter Angabe der Rechnungsnummer {}.", amount,
                            number);
}

std::string DocPhrases::pleaseTransferBy(std::string_view amount, std::string_view date) const {
  return en() ? fmt::format("Please transfer {} by {} quoting the invoice number.", amount, date)
              : fmt::format("Bitte überweisen Sie {} bis zum {} unter Angabe der Rechnungsnummer.",
                            amount, date);
}

std::string DocPhrases::offerSignature(std::string_view company, std::string_view number,
                                       std::string_view date, std::string_view gross) const {
  return en() ? fmt::format(
                    "I/We hereby commission {} with the services in quotation {} dated {} for a "
                    "total of {} EUR gross under the terms of this quotation.",
                    company, number, date, gross)
              : fmt::format(
                    "Hiermit erteile(n) ich/wir der {} den Auftrag über die Leistungen aus dem "
                    "Angebot {} vom {} zum Gesamtbetrag von {} EUR brutto zu den Bedingungen "
                    "dieses Angebots.",
                    company, number, date, gross);
}

}  // namespace korvane
