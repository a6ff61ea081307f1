// EcMain::GetData: the result records the host asks for, read fresh from the databases.
#include <algorithm>
#include <cstring>
#include <memory>

#include "core/HostRecords.h"
#include "core/dm_EcMain.h"
#include "dbclient/RdmTable.h"
#include "foundation/QorExcept.h"

namespace {

const char* const kNotQualified = "00000000000000000000003";

// A result block the host gets only when the call succeeds.
struct HostBlock {
  std::unique_ptr<char, void (*)(void*)> data{nullptr, ec::FreeHostBuffer};
  int bytes = 0;

  explicit HostBlock(std::size_t size) : data(ec::AllocHostBuffer(size), ec::FreeHostBuffer), bytes(static_cast<int>(size)) {
    std::memset(data.get(), 0, size);
  }
  // The slots are checked before the block is made (GetData).
  void HandOver(char** out, int* outLen) {
    *outLen = bytes;
    *out = data.release();
  }
};

void HandOverNothing(char** out, int* outLen) {
  *out = nullptr;
  *outLen = 0;
}

// The data types with an answer.
bool Answered(unsigned char type) {
  switch (type) {
    case 0:
    case 2:
    case 6:
    case 7:
    case 8:
    case 9:
    case 13:
    case 14:
    case 15:
      return true;
    default:
      return false;
  }
}

uint8_t KindOfExact(const std::string& id) {
  if (id == "00000000000000000000001") return 1;
  if (id == "00000000000000000000002") return 2;
  return 0;
}

// The certifier's text: up to its NUL, and no further than the length when one is given;
// a length of 0 means a terminated text. A negative length is refused.
std::string InputText(const char* in, int inLen) {
  if (inLen < 0) throw QorExceptBase(3);
  if (!in) return {};
  if (inLen > 0) return std::string(in, strnlen(in, static_cast<std::size_t>(inLen)));
  return in;
}

}  // namespace

void EcMain::GetData(unsigned char type, char** out, int* outLen, const char* in, int inLen) {
  RequireStarted(false, "EcMain::GetData");
  if (Answered(type) && (!out || !outLen)) ThrowBadSize();
  CatchUp();
  switch (type) {
    case 0: {
      const HostEmployee* request = RequireRecord(reinterpret_cast<const HostEmployee*>(in), inLen);
      if (request->kind > 1) throw QorExceptBase("Dolgozó típusa nem neghatározható!");
      std::vector<std::string> ids;
      if (!GetEmployees(request->kind == 0 ? "00000000000000000000001" : "00000000000000000000002", ids)) {
        HandOverNothing(out, outLen);
        return;
      }
      HostBlock block(ids.size() * sizeof(HostEmployee));
      auto* entries = reinterpret_cast<HostEmployee*>(block.data.get());
      for (std::size_t i = 0; i < ids.size(); ++i) {
        ec::SetHostText(entries[i].id, ids[i]);
        entries[i].kind = request->kind;
      }
      block.HandOver(out, outLen);
      return;
    }
    case 2: {
      const HostClient* request = RequireRecord(reinterpret_cast<const HostClient*>(in), inLen);
      // The host holds the zeroed block even when a lookup fails.
      HostBlock block(sizeof(HostVehicleSummary));
      auto* summary = reinterpret_cast<HostVehicleSummary*>(block.data.get());
      block.HandOver(out, outLen);
      GetVehicleSummary(*summary, request->hostId);
      return;
    }
    case 6:
    case 7:
    case 8:
    case 9:
    case 13:
    case 15: {
      const HostJobRecord* request = RequireRecord(reinterpret_cast<const HostJobRecord*>(in), inLen);
      // The host is told the link the station keeps: a killed host's save counts as taken back,
      // and is taken back where that can be written now.
      const int32_t worksheetId = request->worksheetId;
      const Chain chain = JudgedChain(worksheetId);
      if (chain.waiting) SweepLinks(&worksheetId);
      if (!chain.link) {
        HandOverNothing(out, outLen);
        return;
      }
      RdmTable certificate(logDb_, "Tanusitvany");
      certificate["TAN_ID"] = chain.link->certificate;
      if (!certificate.Find("TAN_ID")) throw QorExceptBase("Tanúsítvány adat nem található!");
      HostBlock block(sizeof(HostJobRecord));
      auto* result = reinterpret_cast<HostJobRecord*>(block.data.get());
      result->worksheetId = request->worksheetId;
      result->worksheetNo = request->worksheetNo;
      const bool qualified = !(certificate["MIN_ID"] == kNotQualified);
      result->qualified = qualified ? 1 : 0;
      if (qualified) {
        const long operation = chain.link->operation;
        if (operation == 0 || operation == 5 || operation == 2)
          result->sheetKind = KindOfExact(certificate["IGT_ID"]);
        if (operation == 0 || operation == 5 || operation == 3)
          result->stickerKind = KindOfExact(certificate["PLASZ_ID"]);
      }
      block.HandOver(out, outLen);
      return;
    }
    case 14: {
      // As for a single worksheet: the links as a sweep leaves them.
      SweepLinks(nullptr);
      const std::vector<int32_t> worksheets = WorksheetsOfCertifier(InputText(in, inLen), EndedChains());
      HostBlock block(worksheets.size() * sizeof(int32_t));
      if (!worksheets.empty()) std::memcpy(block.data.get(), worksheets.data(), worksheets.size() * sizeof(int32_t));
      block.HandOver(out, outLen);
      return;
    }
    default:
      throw QorExceptBase("A kért adat típusa ismeretlen!");
  }
}

bool EcMain::GetEmployees(const AnsiString& kind, std::vector<std::string>& ids) {
  RdmTable employees(baseDb_, "Dolgozo");
  employees["DGT_ID"] = kind;
  if (!employees.Select("DGT_ID", rdmBeforeFirst)) return false;
  while (employees.Fetch()) {
    if (employees["DOL_TOROLT"] == char{0}) ids.push_back(employees["DOL_AZONOSITO"]);
  }
  // std::string compares its bytes unsigned, the shorter first when it begins the other.
  std::sort(ids.begin(), ids.end());
  return true;
}

void EcMain::GetVehicleSummary(HostVehicleSummary& summary, int32_t hostClientId) {
  RdmTable clientLink(hostLinkDb_, "UgyfelLink");
  clientLink["S_UGY_ID"] = hostClientId;
  if (!clientLink.Find("S_UGY_ID")) throw QorExceptBase("Ügyfél adat nem található!");
  const std::string clientId = clientLink["K_UGY_ID"];
  RdmTable client(logDb_, "Ugyfel");
  client["UF_ID"] = clientId;
  if (!client.Find("UF_ID")) throw QorExceptBase("Ügyfél adat nem található!");
  RdmTable vehicleLink(logDb_, "Gepj_ugyfel");
  vehicleLink["UF_ID"] = clientId;
  if (!vehicleLink.Find("UF_ID")) throw QorExceptBase("Ügyfél-autó kapcsolat nem található!");
  RdmTable vehicle(logDb_, "Gepjarmu");
  vehicle["GJ_ID"] = static_cast<std::string>(vehicleLink["GJ_ID"]);
  if (!vehicle.Find("GJ_ID")) throw QorExceptBase("Autó adat nem található!");
  RdmTable fuelSheets(logDb_, "Hajt_Iglap");
  fuelSheets["HA_ID"] = static_cast<std::string>(vehicle["HA_ID"]);
  if (!fuelSheets.Select("HA_ID", rdmBeforeFirst)) throw QorExceptBase("Üzemanyag típusa nem meghatározható!");
  if (fuelSheets.Size() == 1) {
    fuelSheets.Fetch();
    summary.sheetKind = fuelSheets["IGT_ID"] == "00000000000000000000001" ? 1 : 2;
  } else {
    summary.sheetKind = 0;
  }
  RdmTable envClass(logDb_, "Osztaly");
  envClass["KVO_ID"] = static_cast<std::string>(vehicle["KVO_ID"]);
  if (!envClass.Find("KVO_ID")) throw QorExceptBase("Katalizátor léte nem meghatározható!");
  summary.catalyst = static_cast<long>(envClass["KVO_KOD"]) > 0 ? 1 : 0;
}
