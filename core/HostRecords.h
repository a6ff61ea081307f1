// The packed records the host and the module exchange through EcCallWin, EcGetData,
// EcSetData and the host's save callback. Byte-packed, little-endian, texts in cp1250 and
// NUL-terminated inside their width. A pointer to further records always travels with their
// total length in bytes. Pointer fields are pointer-sized on this platform, so on a 64-bit
// build the records holding pointers are longer than on a 32-bit one (see kHost* below).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/DataText.h"

#pragma pack(push, 1)

// Employee: a request (kind byte) or a result entry (identifier, kind).
struct HostEmployee {
  char id[31];   // employee identifier (DOL_AZONOSITO), at most 30 characters
  uint8_t kind;  // 0 certifiers, 1 clerks
};

struct HostClient;
struct HostVehicle;
struct HostAddress;
struct HostContact;

// The client and the vehicle of a job or of a data hand-over; only the first of each is used.
struct HostClientVehicleHeader {
  HostClient* clients;
  int32_t clientsLength;
  HostVehicle* vehicles;
  int32_t vehiclesLength;
};

struct HostClient {
  int32_t hostId;  // S_UGY_ID of UgyfelLink
  char name[81];   // UF_NEV
  HostAddress* addresses;  // only the first is used; may be null
  int32_t addressesLength;
  HostContact* contacts;  // all are used; may be null
  int32_t contactsLength;
};

// Columns of Gepjarmu.
struct HostVehicle {
  char plate[8];         // GJ_RENDSZAM
  char chassis[31];      // GJ_ALVAZSZAM
  char engineNo[31];     // GJ_MOTORSZAM
  char make[16];         // GJ_GYARTMANY
  char type[31];         // GJ_TIPUS
  char model[31];        // GJ_MODELL
  char engineCode[31];   // GJ_MOTORKOD
  int32_t year;          // GJ_GYARTASIEV
  int32_t firstRegistration;  // GJ_FORGALOMBA as yyyymmdd; 0 = no date
};

// Columns of Cimek.
struct HostAddress {
  char postcode[31];  // CIM_IRSZAM
  char town[31];      // CIM_TELEPULES
  char street[81];    // CIM_KOZTER
  char houseNo[31];   // CIM_HAZSZAM
};

// A row of Elerhetoseg.
struct HostContact {
  char datum[81];  // ELE_ADAT
  uint8_t kind;    // 1: ELT_ID ...03, any other: ...01
};

struct HostMeasurementValues;
struct HostJobSubRecord;

// The job of a job window. "in" fields are the host's; the module writes the "out" fields
// when the job is saved, before it hands the record to the save callback.
struct HostJobRecord {
  HostClientVehicleHeader* header;  // in
  int32_t headerLength;             // in
  HostMeasurementValues* values;    // in, may be null; the module writes into it
  int32_t valuesLength;             // in
  HostJobSubRecord* subRecords;     // in, may be null; only their length is checked
  int32_t subRecordsLength;         // in
  int32_t worksheetId;              // in: S_MLAP_ID of MunkalapLink
  int32_t worksheetNo;              // in: the certificate's worksheet number
  int32_t validityEnd;              // out: TAN_ERVENYES as yyyymmdd, 0 when not set
  uint8_t sheetKind;                // out: 1, 2 by IGT_ID, else 0
  uint8_t stickerKind;              // out: 1, 2 by PLASZ_ID, else 0
  int16_t qualified;                // out: 0 when MIN_ID is ...03, else 1
  int32_t odometer;                 // in: km
  uint8_t unused44;
  uint8_t operation;                // out: window code of the job that saved
};

// The vehicle's technical data as the host knows them. Two sets share the record: set A
// applies to sheet type ...01, set B to every other; offsets 0, 4 and 8 serve both.
// Field names carry their byte offset.
struct HostMeasurementValues {
  int32_t value0;
  int32_t low4;
  int32_t high8;
  char aText12[31];
  char aText43[31];
  double aLow74;
  double aHigh82;
  uint8_t unused90[8];
  double aValue98;
  int32_t aLow106;
  int32_t aHigh110;
  uint8_t unused114[8];
  double aValue122;
  int32_t bLow130;
  int32_t bHigh134;
  double bValue138;
  double bValue146;
  uint8_t unused154[20];
  double bValue174;
  char bChar182;
  char bChar183;
  double aLow184;
  double aHigh192;
  double aLow200;
  double aHigh208;
  uint8_t unused216[48];
};

// Opaque to the module.
struct HostJobSubRecord {
  uint8_t bytes[6];
};

// The result of EcGetData type 2.
struct HostVehicleSummary {
  uint8_t sheetKind;  // 1 or 2; 0 when the fuel admits two or more sheet types
  uint8_t catalyst;   // 1 or 0
  uint8_t zero[4];
};

// Handed to the save callback kinds 1 and 2.
struct WorksheetQuery {
  uint8_t answer;         // host, kind 1: 0 nothing, 1 release the link, 2 already invoiced
  int32_t invoiceNumber;  // host, kind 1 with answer 2
  int32_t worksheetId;    // module: S_MLAP_ID
};

#pragma pack(pop)

namespace ec {

// Bytes a pointer field adds over its 32-bit width on this platform.
inline constexpr std::size_t kPointerExtra = sizeof(void*) - 4;

// Sizes on this platform: the 32-bit sizes plus kPointerExtra per pointer field.
inline constexpr std::size_t kHostEmployeeSize = 32;
inline constexpr std::size_t kHostClientVehicleHeaderSize = 16 + 2 * kPointerExtra;
inline constexpr std::size_t kHostClientSize = 101 + 2 * kPointerExtra;
inline constexpr std::size_t kHostVehicleSize = 187;
inline constexpr std::size_t kHostAddressSize = 174;
inline constexpr std::size_t kHostContactSize = 82;
inline constexpr std::size_t kHostJobRecordSize = 46 + 3 * kPointerExtra;
inline constexpr std::size_t kHostMeasurementValuesSize = 264;
inline constexpr std::size_t kHostJobSubRecordSize = 6;
inline constexpr std::size_t kHostVehicleSummarySize = 6;
inline constexpr std::size_t kWorksheetQuerySize = 9;

// The text of a field up to its NUL, never past its width; a byte no document carries is a
// blank (base/DataText.h), whatever the host left there.
template <std::size_t N>
std::string HostText(const char (&field)[N]) {
  const void* nul = std::memchr(field, 0, N);
  return datatext::Carried(std::string_view(field, nul ? static_cast<const char*>(nul) - field : N));
}

// Clears the field and copies at most N-1 characters of text into it.
template <std::size_t N>
void SetHostText(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), text.size() < N - 1 ? text.size() : N - 1);
}

}  // namespace ec

static_assert(sizeof(HostEmployee) == ec::kHostEmployeeSize);
static_assert(offsetof(HostEmployee, kind) == 31);

static_assert(sizeof(HostClientVehicleHeader) == ec::kHostClientVehicleHeaderSize);
static_assert(offsetof(HostClientVehicleHeader, clientsLength) == 4 + ec::kPointerExtra);
static_assert(offsetof(HostClientVehicleHeader, vehicles) == 8 + ec::kPointerExtra);
static_assert(offsetof(HostClientVehicleHeader, vehiclesLength) == 12 + 2 * ec::kPointerExtra);

static_assert(sizeof(HostClient) == ec::kHostClientSize);
static_assert(offsetof(HostClient, name) == 4);
static_assert(offsetof(HostClient, addresses) == 85);
static_assert(offsetof(HostClient, addressesLength) == 89 + ec::kPointerExtra);
static_assert(offsetof(HostClient, contacts) == 93 + ec::kPointerExtra);
static_assert(offsetof(HostClient, contactsLength) == 97 + 2 * ec::kPointerExtra);

static_assert(sizeof(HostVehicle) == ec::kHostVehicleSize);
static_assert(offsetof(HostVehicle, chassis) == 8);
static_assert(offsetof(HostVehicle, engineNo) == 39);
static_assert(offsetof(HostVehicle, make) == 70);
static_assert(offsetof(HostVehicle, type) == 86);
static_assert(offsetof(HostVehicle, model) == 117);
static_assert(offsetof(HostVehicle, engineCode) == 148);
static_assert(offsetof(HostVehicle, year) == 179);
static_assert(offsetof(HostVehicle, firstRegistration) == 183);

static_assert(sizeof(HostAddress) == ec::kHostAddressSize);
static_assert(offsetof(HostAddress, town) == 31);
static_assert(offsetof(HostAddress, street) == 62);
static_assert(offsetof(HostAddress, houseNo) == 143);

static_assert(sizeof(HostContact) == ec::kHostContactSize);
static_assert(offsetof(HostContact, kind) == 81);

static_assert(sizeof(HostJobRecord) == ec::kHostJobRecordSize);
static_assert(offsetof(HostJobRecord, headerLength) == 4 + ec::kPointerExtra);
static_assert(offsetof(HostJobRecord, values) == 8 + ec::kPointerExtra);
static_assert(offsetof(HostJobRecord, valuesLength) == 12 + 2 * ec::kPointerExtra);
static_assert(offsetof(HostJobRecord, subRecords) == 16 + 2 * ec::kPointerExtra);
static_assert(offsetof(HostJobRecord, subRecordsLength) == 20 + 3 * ec::kPointerExtra);
static_assert(offsetof(HostJobRecord, worksheetId) == 24 + 3 * ec::kPointerExtra);
static_assert(offsetof(HostJobRecord, worksheetNo) == 28 + 3 * ec::kPointerExtra);
static_assert(offsetof(HostJobRecord, validityEnd) == 32 + 3 * ec::kPointerExtra);
static_assert(offsetof(HostJobRecord, sheetKind) == 36 + 3 * ec::kPointerExtra);
static_assert(offsetof(HostJobRecord, stickerKind) == 37 + 3 * ec::kPointerExtra);
static_assert(offsetof(HostJobRecord, qualified) == 38 + 3 * ec::kPointerExtra);
static_assert(offsetof(HostJobRecord, odometer) == 40 + 3 * ec::kPointerExtra);
static_assert(offsetof(HostJobRecord, unused44) == 44 + 3 * ec::kPointerExtra);
static_assert(offsetof(HostJobRecord, operation) == 45 + 3 * ec::kPointerExtra);

static_assert(sizeof(HostMeasurementValues) == ec::kHostMeasurementValuesSize);
static_assert(offsetof(HostMeasurementValues, low4) == 4);
static_assert(offsetof(HostMeasurementValues, high8) == 8);
static_assert(offsetof(HostMeasurementValues, aText12) == 12);
static_assert(offsetof(HostMeasurementValues, aText43) == 43);
static_assert(offsetof(HostMeasurementValues, aLow74) == 74);
static_assert(offsetof(HostMeasurementValues, aHigh82) == 82);
static_assert(offsetof(HostMeasurementValues, aValue98) == 98);
static_assert(offsetof(HostMeasurementValues, aLow106) == 106);
static_assert(offsetof(HostMeasurementValues, aHigh110) == 110);
static_assert(offsetof(HostMeasurementValues, aValue122) == 122);
static_assert(offsetof(HostMeasurementValues, bLow130) == 130);
static_assert(offsetof(HostMeasurementValues, bHigh134) == 134);
static_assert(offsetof(HostMeasurementValues, bValue138) == 138);
static_assert(offsetof(HostMeasurementValues, bValue146) == 146);
static_assert(offsetof(HostMeasurementValues, bValue174) == 174);
static_assert(offsetof(HostMeasurementValues, bChar182) == 182);
static_assert(offsetof(HostMeasurementValues, bChar183) == 183);
static_assert(offsetof(HostMeasurementValues, aLow184) == 184);
static_assert(offsetof(HostMeasurementValues, aHigh192) == 192);
static_assert(offsetof(HostMeasurementValues, aLow200) == 200);
static_assert(offsetof(HostMeasurementValues, aHigh208) == 208);
static_assert(offsetof(HostMeasurementValues, unused216) == 216);

static_assert(sizeof(HostJobSubRecord) == ec::kHostJobSubRecordSize);
static_assert(sizeof(HostVehicleSummary) == ec::kHostVehicleSummarySize);
static_assert(sizeof(WorksheetQuery) == ec::kWorksheetQuerySize);
static_assert(offsetof(WorksheetQuery, invoiceNumber) == 1);
static_assert(offsetof(WorksheetQuery, worksheetId) == 5);

// The "out" fields of a job record, as a save found them: a save that is not kept puts them
// back, so that the host's record names no certificate the station does not hold.
struct HostJobResults {
  int32_t validityEnd = 0;
  uint8_t sheetKind = 0;
  uint8_t stickerKind = 0;
  int16_t qualified = 0;
  uint8_t operation = 0;

  static HostJobResults Of(const HostJobRecord& job) {
    return {job.validityEnd, job.sheetKind, job.stickerKind, job.qualified, job.operation};
  }
  bool operator==(const HostJobResults&) const = default;
  void PutInto(HostJobRecord& job) const {
    job.validityEnd = validityEnd;
    job.sheetKind = sheetKind;
    job.stickerKind = stickerKind;
    job.qualified = qualified;
    job.operation = operation;
  }
};
