// The records the itemised document summary passes from its builder to its report: the
// document kinds, one line per invoice reached through a certificate, the totals per kind
// and the head with the station data, and the order of the lines.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/QorDateTime.h"

// The document kinds, in the order their totals print.
enum TanTip : uint8_t {
  ttTanusitvanyKiadas = 0,
  ttIglapPotlas = 1,
  ttPlakettPotlas = 2,
  ttCsakMeres = 3,
  ttSikertelenVizsgalat = 4,
  ttElsoForgalomba = 5,
};

// The display name of a kind; empty for any other value.
std::string TanTipName(TanTip tip);

struct BizOsszItem {
  TanTip Tip = ttTanusitvanyKiadas;
  std::string BizNum;     // invoice number
  std::string BizNumRef;  // a cancelling invoice: the number of the one it cancels
  std::string IglapAzon;  // the sheet sold on the invoice, else the kind's name
  qorDate::QorDateTime Date;
  double Sum = 0;  // net amount, negated for a cancelling invoice
};

struct BizOsszTypeItem {
  std::string Name;  // the kind's name and " összesen:"
  double Sum = 0;
};

struct BizOsszHead {
  std::string PartnerNev;
  std::string PartnerCim;
  std::string PartnerAzon;
  std::string FromTo;  // the period or "Napló száma: ..."
  double Total = 0;
  std::vector<BizOsszItem> Items;
  std::map<TanTip, BizOsszTypeItem> Types;

  // Adds the line to its kind's total (made when missing) and to the grand total.
  void Add(const BizOsszItem& item);
};

// The line order: by the year of the invoice number (the two digits after its last "/"),
// then by the text before that "/" byte by byte (when one is the start of the other, the
// shorter first), whatever the prefix's length: by prefix, then sequence. A number not ending
// in "/" and two digits goes before the others.
bool BizOsszItemLess(const BizOsszItem& a, const BizOsszItem& b);
