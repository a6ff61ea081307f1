// Invoices of issued certificates: the working records, the yearly numbering from the
// site's counter, the amount arithmetic, and the two writers CreateBill and StornoBill.
// Both run inside the caller's transaction as an inner level and show no message; a
// nonzero result is the status of the failing call.
#pragma once

#include <string>
#include <vector>

#include "schema/ecknaplo.h"

using SzamlaFej = ecknaplo::SZAMLA_FEJ;
using SzamlaTetel = ecknaplo::SZAMLA_TETEL;

// One invoice item with the stock items it covers and each one's own unit price.
struct stSzamlaTetel {
  SzamlaTetel rec{};
  std::vector<std::string> kelIds;
  std::vector<double> prices;
};

// One invoice with the certificates and the items it covers.
struct stSzamla {
  SzamlaFej rec{};
  std::vector<std::string> certificates;
  std::vector<stSzamlaTetel> items;
};

namespace bill {

// Invoice states (SZA_ID).
inline constexpr const char* kIssued = "00000000000000000000002";
inline constexpr const char* kCancelling = "00000000000000000000004";
inline constexpr const char* kCancelled = "00000000000000000000005";
// Price kinds (ARL_TIPUS_ID).
inline constexpr const char* kPriceOrdinary = "00000000000000000000001";
inline constexpr const char* kPriceReplacement = "00000000000000000000002";
inline constexpr const char* kPriceOwnSite = "00000000000000000000003";
// Payer types (UBFT_ID).
inline constexpr const char* kPayerDefault = "00000000000000000000001";
inline constexpr const char* kPayerOwnSite = "00000000000000000000002";

// x + 0.5 truncated toward zero to a 32-bit integer.
double Round(double x);
// The item's net, unit price with percentage, net with percentage, VAT and gross from its
// unit price, quantity, percentage and VAT rate.
void ComputeAmounts(SzamlaTetel& item);

// The counter part of the next number and the counter value to store, from the stored value
// (sequence x 100 + yy) and the year's last two digits: a counter of 0 or of another year
// starts at sequence 1.
struct NextNumber {
  std::string counterPart;  // "%05i/%02i"
  int stored;
};
NextNumber TakeNumber(int counter, int yy);
// The prefix "%s %s%s" of the county code and the station's and the site's identifiers.
std::string NumberPrefix(const std::string& county, const std::string& station, const std::string& site);
// prefix + counter part, the prefix cut so that the whole fits the number's field.
std::string ComposeNumber(const std::string& prefix, const std::string& counterPart);
// "%.60s %.20s" of a street and a house number, cut to an 80-character address field.
std::string StreetLine(const std::string& street, const std::string& house);
// "%s %s" of a street and a house number; one too long for the address field is cut as
// StreetLine cuts it, so that the house number stays.
std::string WholeStreetLine(const std::string& street, const std::string& house);

}  // namespace bill

// Invoices the certificate's stock items (of nonzero quantity) to the vehicle's customer,
// or with siteInvoice to the station's own site, in the level "Számla rögzítése". On 0 the
// new SZF_ID goes to *invoiceId when given; on failure *invoiceId is untouched.
int CreateBill(const std::string& certificateId, bool siteInvoice, std::string* invoiceId = nullptr);

// Cancels an issued invoice: it moves to state ...5 and a cancelling invoice (...4) that
// repeats its company code, customer, items and amounts, takes the issuer's texts, address and
// contacts anew and names it in SZF_ID_STORIG is written with the next number, in the level
// "Számla Sztornó". 10002, with no level begun, when the invoice is not issued (...2).
int StornoBill(std::string invoiceId, std::string* stornoId);
