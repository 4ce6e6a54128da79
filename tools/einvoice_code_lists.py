#!/usr/bin/env python3
"""Writes core/src/einvoice/einvoice_code_lists.cpp from the EN 16931 validation
stylesheets (the receivers' own rules, in ../shared/corpora/validation/en16931):
the code lists of every rule BR-CL-01 to BR-CL-26. Where the CII and the UBL
rules name different lists for the same code (countries, subject codes, the VAT
point date code), each syntax gets its own.

    tools/einvoice_code_lists.py [corpora folder]

The test EInvoiceCodeListsCorpus compares the table with the stylesheets."""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
corpora = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root.parent / "shared" / "corpora"
rules = corpora / "validation" / "en16931"
cii = (rules / "EN16931-CII-validation.xslt").read_text(encoding="utf-8")
ubl = (rules / "EN16931-UBL-validation.xslt").read_text(encoding="utf-8")


def test_of(text, match):
    """The test of the template matching `match`."""
    at = text.index('<xsl:template match="' + match + '"')
    return text.index("<xsl:when test=", at)


def codes(text, match, after=""):
    """The codes of the first list test in the template matching `match`,
    after the text `after` when given."""
    at = test_of(text, match)
    if after:
        at = text.index(after, at)
    m = re.compile(r"contains\(\s*'( [^']+ )'\s*,").search(text, at)
    return sorted(set(m.group(1).split()))


def mime_codes(text, match):
    """The values of the @mimeCode = '…' comparisons in the template's test."""
    at = test_of(text, match)
    test = text[at:text.index(">", at)]
    return sorted(set(re.findall(r"@mimeCode\s*=\s*'([^']+)'", test)))


icd = codes(cii, "ram:ID[@schemeID][not(ancestor::ram:SpecifiedTaxRegistration)]")
lists = {
    "kCiiTypeCodes": codes(cii, "rsm:ExchangedDocument/ram:TypeCode"),
    "kUblInvoiceTypeCodes": codes(ubl, "cbc:InvoiceTypeCode | cbc:CreditNoteTypeCode",
                                  "self::cbc:InvoiceTypeCode"),
    "kUblCreditNoteTypeCodes": codes(ubl, "cbc:InvoiceTypeCode | cbc:CreditNoteTypeCode",
                                     "self::cbc:CreditNoteTypeCode"),
    "kCurrencyCodes": codes(cii, "ram:InvoiceCurrencyCode"),
    "kCiiVatDateCodes": codes(cii, "ram:DueDateTypeCode"),
    "kUblVatDateCodes": codes(ubl, "cac:InvoicePeriod/cbc:DescriptionCode"),
    "kReferenceSchemes": codes(cii, "ram:ReferenceTypeCode"),
    "kCiiSubjectCodes": codes(cii, "ram:SubjectCode"),
    "kUblSubjectCodes": codes(ubl, "/ubl:Invoice/cbc:Note | /cn:CreditNote/cbc:Note"),
    "kIdentifierSchemes": icd,
    "kClassificationSchemes": codes(cii, "ram:ClassCode[@listID]"),
    "kCiiCountryCodes": codes(cii, "ram:CountryID"),
    "kUblCountryCodes": codes(ubl, "cac:Country/cbc:IdentificationCode"),
    "kPaymentMeansCodes": codes(cii, "ram:SpecifiedTradeSettlementPaymentMeans/ram:TypeCode"),
    "kVatCategoryCodes": codes(cii, "ram:ApplicableTradeTax/ram:CategoryCode"),
    "kAllowanceReasonCodes": codes(
        cii, "ram:SpecifiedTradeAllowanceCharge[ram:ChargeIndicator/udt:Indicator = false()]"
        "/ram:ReasonCode"),
    "kChargeReasonCodes": codes(
        cii, "ram:SpecifiedTradeAllowanceCharge[ram:ChargeIndicator/udt:Indicator = true()]"
        "/ram:ReasonCode"),
    "kVatExemptionCodes": codes(cii, "ram:ExemptionReasonCode"),
    "kUnitCodes": codes(cii, "ram:BasisQuantity[@unitCode] | ram:BilledQuantity[@unitCode]"),
    "kMimeCodes": mime_codes(cii, "ram:AttachmentBinaryObject[@mimeCode]"),
    "kElectronicAddressSchemes": codes(cii, "ram:URIUniversalCommunication/ram:URIID[@schemeID]"),
}
# The other rules name the same lists.
same = [
    (icd, codes(cii, "//ram:GlobalID[@schemeID][not(ancestor::ram:SpecifiedTradeProduct) and "
                "not(ancestor::ram:ShipToTradeParty)]")),
    (icd, codes(cii, "ram:SpecifiedTradeProduct/ram:GlobalID[@schemeID]")),
    (icd, codes(cii, "ram:ApplicableHeaderTradeDelivery/ram:ShipToTradeParty/ram:GlobalID"
                "[@schemeID]")),
    (icd, codes(ubl, "cac:PartyIdentification/cbc:ID[@schemeID]")),
    (icd, codes(ubl, "cac:PartyLegalEntity/cbc:CompanyID[@schemeID]")),
    (icd, codes(ubl, "cac:StandardItemIdentification/cbc:ID[@schemeID]")),
    (icd, codes(ubl, "cac:DeliveryLocation/cbc:ID[@schemeID]")),
    (lists["kCurrencyCodes"], codes(ubl, "cbc:DocumentCurrencyCode")),
    (lists["kReferenceSchemes"], codes(
        ubl, "cac:AdditionalDocumentReference[cbc:DocumentTypeCode = '130']/cbc:ID[@schemeID] | "
        "cac:DocumentReference[cbc:DocumentTypeCode = '130']/cbc:ID[@schemeID]")),
    (lists["kClassificationSchemes"],
     codes(ubl, "cac:CommodityClassification/cbc:ItemClassificationCode[@listID]")),
    (lists["kCiiCountryCodes"], codes(cii, "ram:OriginTradeCountry/ram:ID")),
    (lists["kUblCountryCodes"], codes(ubl, "cac:OriginCountry/cbc:IdentificationCode")),
    (lists["kPaymentMeansCodes"], codes(ubl, "cac:PaymentMeans/cbc:PaymentMeansCode")),
    (lists["kVatCategoryCodes"], codes(cii, "ram:CategoryTradeTax/ram:CategoryCode")),
    (lists["kVatCategoryCodes"], codes(ubl, "cac:TaxCategory/cbc:ID")),
    (lists["kVatCategoryCodes"], codes(ubl, "cac:ClassifiedTaxCategory/cbc:ID")),
    (lists["kAllowanceReasonCodes"], codes(
        ubl, "cac:AllowanceCharge[cbc:ChargeIndicator = false()]/cbc:AllowanceChargeReasonCode")),
    (lists["kChargeReasonCodes"], codes(
        ubl, "cac:AllowanceCharge[cbc:ChargeIndicator = true()]/cbc:AllowanceChargeReasonCode")),
    (lists["kVatExemptionCodes"], codes(ubl, "cbc:TaxExemptionReasonCode")),
    (lists["kUnitCodes"], codes(
        ubl, "cbc:InvoicedQuantity[@unitCode] | cbc:BaseQuantity[@unitCode] | "
        "cbc:CreditedQuantity[@unitCode]")),
    (lists["kMimeCodes"], mime_codes(ubl, "cbc:EmbeddedDocumentBinaryObject[@mimeCode]")),
    (lists["kElectronicAddressSchemes"], codes(ubl, "cbc:EndpointID[@schemeID]")),
]
for ours, theirs in same:
    assert ours == theirs, (ours[:5], theirs[:5])
# The reader compares exemption codes in upper case, as the rules do.
assert all(c == c.upper() for c in lists["kVatExemptionCodes"])

out = [
    "// Generated by tools/einvoice_code_lists.py from the EN 16931 validation",
    "// stylesheets (ConnectingEurope/eInvoicing-EN16931, validation-1.3.16): the",
    "// code lists of rules BR-CL-01 to BR-CL-26. Do not edit; run the script again",
    "// when the receivers' rules change.",
    "",
    '#include "core/src/einvoice/einvoice_code_lists.h"',
    "",
    "namespace korvane::einvoice_codes {",
    "namespace {",
    "",
    "// clang-format off",
]
for name, values in lists.items():
    out.append(f"constexpr std::string_view {name}Table[] = {{")
    line = " "
    for v in values:
        item = f' "{v}",'
        if len(line) + len(item) > 100:
            out.append(line)
            line = " "
        line += item
    out.append(line)
    out.append("};")
    out.append("")
out.append("// clang-format on")
out.append("")
out.append("}  // namespace")
out.append("")
for name in lists:
    out.append(f"const std::span<const std::string_view> {name}{{{name}Table}};")
out.append("")
out.append("}  // namespace korvane::einvoice_codes")
(root / "core" / "src" / "einvoice" / "einvoice_code_lists.cpp").write_text("\n".join(out) + "\n")
for name, values in lists.items():
    print(name, len(values))
