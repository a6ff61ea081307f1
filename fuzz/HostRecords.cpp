// The host records through the module's entry points: EcGetData, EcSetData and EcCallWin with
// records built from the input, on a demo station, the module loaded as the host loads it.
// As a host's, every pointer points at a buffer of its own and no length claims more bytes
// than the buffer behind it holds; a negative length stays as it came.
//
// Input: byte 0 chooses the function (0 EcGetData, 1 EcSetData, 2 EcCallWin with one of the
// windows that take a record), byte 1 the type, then eight buffers in the order top record,
// header, clients, vehicles, addresses, contacts, measurement values, sub-records. A buffer
// is a flag byte (bit 0: null), a 16-bit little-endian byte count (at most 4096), its bytes
// and a 32-bit little-endian length. Missing input reads as zeros.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/HostRecords.h"
#include "host/EcModule.h"
#include "host/Station.h"
#include "testsupport/TempDir.h"

namespace {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t Bits(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
    return v;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

struct Buffer {
  std::vector<char> bytes;
  bool null = false;
  int32_t length = 0;

  explicit Buffer(Input& in) {
    null = in.Byte() & 1;
    bytes.resize(in.Bits(2) % 4097);
    for (char& b : bytes) b = static_cast<char>(in.Byte());
    length = static_cast<int32_t>(in.Bits(4));
    if (!null && length > static_cast<int32_t>(bytes.size())) length = static_cast<int32_t>(bytes.size());
  }
  template <class T>
  T* Ptr() {
    return null ? nullptr : reinterpret_cast<T*>(bytes.data());
  }
  // The whole records of T the buffer holds.
  template <class T>
  size_t Count() const {
    return null ? 0 : bytes.size() / sizeof(T);
  }
};

enum { kTop, kHeader, kClients, kVehicles, kAddresses, kContacts, kValues, kSubRecords, kBuffers };

// Points the pointer fields of every whole record at the buffers.
void LinkClients(std::vector<Buffer>& b) {
  for (size_t i = 0; i < b[kClients].Count<HostClient>(); ++i) {
    HostClient& c = b[kClients].Ptr<HostClient>()[i];
    c.addresses = b[kAddresses].Ptr<HostAddress>();
    c.addressesLength = b[kAddresses].length;
    c.contacts = b[kContacts].Ptr<HostContact>();
    c.contactsLength = b[kContacts].length;
  }
}

void LinkHeader(Buffer& header, std::vector<Buffer>& b) {
  LinkClients(b);
  for (size_t i = 0; i < header.Count<HostClientVehicleHeader>(); ++i) {
    HostClientVehicleHeader& h = header.Ptr<HostClientVehicleHeader>()[i];
    h.clients = b[kClients].Ptr<HostClient>();
    h.clientsLength = b[kClients].length;
    h.vehicles = b[kVehicles].Ptr<HostVehicle>();
    h.vehiclesLength = b[kVehicles].length;
  }
}

void LinkJob(Buffer& job, std::vector<Buffer>& b) {
  LinkHeader(b[kHeader], b);
  for (size_t i = 0; i < job.Count<HostJobRecord>(); ++i) {
    HostJobRecord& r = job.Ptr<HostJobRecord>()[i];
    r.header = b[kHeader].Ptr<HostClientVehicleHeader>();
    r.headerLength = b[kHeader].length;
    r.values = b[kValues].Ptr<HostMeasurementValues>();
    r.valuesLength = b[kValues].length;
    r.subRecords = b[kSubRecords].Ptr<HostJobSubRecord>();
    r.subRecordsLength = b[kSubRecords].length;
  }
}

bool IsJob(int code) { return code == 6 || code == 7 || code == 8 || code == 9 || code == 13 || code == 15; }

struct Host {
  TempDir dir;
  host::Station station{dir.Linux("station")};
  host::EcModule module{host::DefaultModuleFile()};
  char window = 0;

  Host() {
    if (module.Init(station.ConnectionHandle(), reinterpret_cast<HWND>(&window)) != 0) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Host host;
  Input in(data, size);
  const int function = in.Byte() % 3;
  const int type = in.Byte();
  std::vector<Buffer> b;
  for (int i = 0; i < kBuffers; ++i) b.emplace_back(in);
  Buffer& top = b[kTop];
  host::EcModule& m = host.module;
  int result = 0;

  if (function == 0) {
    if (type == 2) LinkClients(b);
    if (IsJob(type)) LinkJob(top, b);
    // The certifier's text: a length of 0 means a terminated one.
    if (type == 14 && top.length == 0) top.bytes.push_back('\0');
    char* out = nullptr;
    int outLen = 0;
    result = m.GetData(type, &out, &outLen, top.Ptr<char>(), top.length);
    m.FreePtr(out);
  } else if (function == 1) {
    if (type == 0) LinkHeader(top, b);
    result = m.SetData(type, top.Ptr<char>(), top.length);
  } else {
    static const int kCodes[] = {0, 2, 6, 7, 8, 9, 13, 15};
    const int code = kCodes[type % 8];
    if (code == 2) LinkHeader(top, b);
    if (IsJob(code)) LinkJob(top, b);
    result = m.CallWin(code, top.Ptr<char>(), top.length);
  }
  char* text = m.GetErrText(nullptr);
  // EC_FUZZ_TRACE: each call's result and the last error text (cp1250), to check the seeds.
  static const bool trace = std::getenv("EC_FUZZ_TRACE") != nullptr;
  if (trace) std::fprintf(stderr, "function %d type %d (%zu bytes): %d %s\n", function, type, size, result, text);
  m.FreePtr(text);
  return 0;
}
