// A grown station: years of a station's work made from one day of it. The day is played
// through the host (a scenario against a fresh station in a scratch folder); the rows that day
// added, and those of its certificates the station held before it, are then cloned into a
// fresh station, day by day back from yesterday, with their dates shifted, their ids, plates,
// chassis numbers and sheet, log and invoice numbers varied, the logs older than a month
// settled and their stock used up, every replacement log settled (each day's settlement settles
// those open), the stored messages numbered from the station's message counter in the order
// they were made (their files and texts with them), the version stamp of the day's start kept
// once, and the stock without serial numbers (stickers) that the
// days received used up but the newest day's, as a station that orders what its days use holds
// a few lots of each; the stock totals move with the clones' stock items. A grown day is the
// played day again: its reports (invoices and their totals, stock moved, faulty stock, settled
// logs) read as the played day's but for numbers and dates. The day's rows themselves are not
// copied: the station's own today stays as a fresh station's, so the day can be played on it.
#pragma once

#include <string>

namespace host {

struct GrowOptions {
  // Days of history before today, and copies of the played day per calendar day.
  int days = 5 * 365;
  int perDay = 9;
  // Clones this many days old or older have their logs settled and their stock used up.
  int settledAfter = 30;
  // The day played (default: the demo).
  std::string scenario;
};

struct GrowResult {
  int certificates = 0;  // certificates in the station at the end
  int rows = 0;          // rows cloned, every database and record type
  double seconds = 0;
};

// Grows a station into folder, which must hold no database yet (it is created when missing).
// Throws std::runtime_error with what went wrong; a folder it refused is left as it was.
GrowResult GrowStation(const std::string& folder, const GrowOptions& options = {});

}  // namespace host
