// A started module on the seeded station: its settings file, and a registry whose parts
// record what start-up does with them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/SharedDataModule.h"
#include "core/dm_EcMain.h"
#include "core/frm_EcMain.h"
#include "core/tests/CoreTestDb.h"
#include "dbclient/RdmTable.h"
#include "foundation/IniHandler.h"

namespace coretest {

using ec::ModuleRegistry;
using ec::ModuleUnit;
using ec::UnitKind;

// Its address serves as a window handle that is not null; no real window stands behind it.
inline const char* const kHostWindowByte = "host";
inline HWND HostWindow() { return const_cast<char*>(kHostWindowByte); }

// A seeded station in a fresh folder, its settings file, and a registry whose parts record
// what start-up does with them.
class EcMainTest : public coretest::SeededDb {
 protected:
  // The base comes first, as it opens the server and fills handle, which is used below. The
  // settings file is saved before the test enters its folder, so it is there when a test starts
  // the module.
  void SetUp() override {
    SeededDb::SetUp();
    // The folder is fresh, so the file does not exist yet and its absence has to be allowed.
    std::unique_ptr<IniHandlerEx> ini(IniHandlerEx::Create(dir.Linux("EcKulso.ini"), IniOptions{ihAllowMissing}, nullptr));
    ini->Write("Vod", "EMail", "");
    ini->Save();
    std::filesystem::current_path(dir.Linux());
    connection_ = reinterpret_cast<void*>(static_cast<intptr_t>(handle));

    // The entries for dmShared and frmEcMain are given the module's globals; the probes only leave
    // traces in log_. fraNotBuilt has no functions at all, which covers a unit that cannot be
    // made.
    registry_.units = {
        ec::MadeInto("dmShared", UnitKind::DataModule, dmShared),
        Probe("dmOne", UnitKind::DataModule),
        ec::MadeInto("frmEcMain", UnitKind::Form, frmEcMain),
        Probe("frmTwo", UnitKind::Form),
        Probe("fraOne", UnitKind::Frame),
        {"fraNotBuilt", UnitKind::Frame, {}, {}, {}, {}},
        Probe("fraTwo", UnitKind::Frame),
        Probe("TdmOne::Init", UnitKind::StartupInit),
        Probe("TdmTwo::Init", UnitKind::StartupInit),
    };
    registry_.createVodObjects = [this] { Log("vod+"), ++liveVod_; };
    registry_.deleteVodObjects = [this] {
      // Deleting without a live set logs nothing, so a repeated delete shows as a single "vod-".
      // The comma keeps both steps under the if.
      if (liveVod_) Log("vod-"), --liveVod_;
    };
    registry_.startInstrument = [this](HWND, HWND, int mode) { Log("start " + std::to_string(mode)); };
    registry_.stopInstrument = [this] { Log("stop"); };
    registry_.releaseInstrument = [this] { Log("release"); };
    registry_.loadExchangeSettings = [this] { Log("xml"); };
    registry_.releaseExchange = [this] { Log("xml-"); };
    registry_.sendUnsentArchive = [this] { Log("unsent"); };
    registry_.checkSettings = [this] {
      Log("settings");
      // A test clears settingsPresent_ before starting to play a station whose settings are
      // missing.
      return settingsPresent_;
    };
  }
  void TearDown() override {
    // EcMain was built on registry_, so it goes before the application is released through the
    // same registry. The server closes last, in the base.
    main_.reset();
    EcMain::ReleaseApplication(registry_);
    SeededDb::TearDown();
  }

  // A unit that logs its name when it is made and "~" with its name when it is freed.
  ModuleUnit Probe(const char* name, UnitKind kind) {
    // A start-up step has no component, so it logs its name when run and has nothing to free.
    if (kind == UnitKind::StartupInit) return ec::StartupInit(name, [this, name] { Log(name); });
    // The functions below are separate and may be copied, so they share the pointer through this
    // holder. The last one only forgets the component, without deleting it or logging.
    auto made = std::make_shared<TComponent*>(nullptr);
    return ModuleUnit{name, kind,
                      [this, name, kind, made](TComponent* owner) -> TComponent* {
                        Log(name);
                        owners_.push_back(owner);
                        if (kind == UnitKind::Frame) {
                          // Frames are also kept in frames_ so that a test can reach them; the
                          // entry remains after the frame has been freed, so it must not be used
                          // then.
                          frames_.push_back(new TFrame(owner));
                          return *made = frames_.back();
                        }
                        return *made = new TDataModule(owner);
                      },
                      {},
                      [this, name, made] {
                        // Freeing a unit that was not made, was already freed or was forgotten
                        // neither logs nor deletes.
                        if (!*made) return;
                        Log(std::string("~") + name);
                        delete std::exchange(*made, nullptr);
                      },
                      [made] { *made = nullptr; }};
  }
  void Log(const std::string& what) { log_.push_back(what); }
  // Created and through its first EcInit.
  EcMain& Started() {
    EcMain& m = Start(HostWindow());
    // EXPECT rather than ASSERT, which would need a function returning void; a failed Init is
    // reported and the test runs on.
    EXPECT_TRUE(m.Init(connection_));
    return m;
  }
  // The rows of a table.
  int Rows(const char* database, const char* table) {
    // Needs dmShared to be set. A failed Select also gives 0, so 0 alone does not prove that the
    // table is empty.
    DbDescription d = (*dmShared->GetDbDescMap())[database];
    RdmTable t(d, table);
    return t.Select("", rdmBeforeFirst) ? t.Size() : 0;
  }
  // The column of the row whose key column holds value ("" when there is none).
  std::string Column(const char* database, const char* table, const char* key, const std::string& value,
                     const char* column) {
    DbDescription d = (*dmShared->GetDbDescMap())[database];
    RdmTable t(d, table);
    // The value is put into the key column first, because Find takes what it looks for from the
    // record itself.
    t[key] = value;
    return t.Find(key) ? static_cast<std::string>(t[column]) : std::string();
  }
  EcMain& Start(HWND window) {
    // A second start builds the new EcMain before the old one is destroyed.
    main_ = std::make_unique<EcMain>(registry_);
    main_->InitApplication(window);
    return *main_;
  }

  void* connection_ = nullptr;
  ModuleRegistry registry_;
  std::unique_ptr<EcMain> main_;
  std::vector<std::string> log_;
  std::vector<TComponent*> owners_;
  std::vector<TFrame*> frames_;
  int liveVod_ = 0;
  bool settingsPresent_ = true;
};

// A host customer with one vehicle, an address and contacts, wired as the host hands it over.
struct HostCustomer {
  HostClient client{};
  HostVehicle vehicle{};
  HostAddress address{};
  std::vector<HostContact> contacts;
  HostClientVehicleHeader header{};
  // Read by Wire, so it can be changed until then.
  bool withAddress = true;

  HostCustomer(int32_t id, const std::string& name) {
    client.hostId = id;
    ec::SetHostText(client.name, name);
    ec::SetHostText(vehicle.plate, "ABC-123");
    ec::SetHostText(vehicle.chassis, "WVW0001");
    ec::SetHostText(vehicle.engineNo, "M0001");
    ec::SetHostText(vehicle.make, "Skoda");
    ec::SetHostText(vehicle.type, "Octavia");
    ec::SetHostText(vehicle.model, "1.6");
    ec::SetHostText(vehicle.engineCode, "BSE");
    vehicle.year = 2008;
    vehicle.firstRegistration = 20080415;
    ec::SetHostText(address.postcode, "1111");
    ec::SetHostText(address.town, "Budapest");
    ec::SetHostText(address.street, "Fő utca");
    ec::SetHostText(address.houseNo, "1.");
    AddContact("+36 1 234 5678", 1);
    AddContact("kiss@example.hu", 2);
  }
  void AddContact(const std::string& datum, uint8_t kind) {
    HostContact c{};
    ec::SetHostText(c.datum, datum);
    c.kind = kind;
    // Growing the vector can move its contents, which makes a pointer from an earlier Wire stale;
    // call Wire after the last contact.
    contacts.push_back(c);
  }
  HostClientVehicleHeader* Wire() {
    // The header points into this object, which therefore has to outlive its use and stay where it
    // is. Lengths are in bytes, not counts: two contacts give 2 * sizeof(HostContact). An absent
    // part is null with length 0.
    client.addresses = withAddress ? &address : nullptr;
    client.addressesLength = withAddress ? static_cast<int32_t>(sizeof address) : 0;
    client.contacts = contacts.empty() ? nullptr : contacts.data();
    client.contactsLength = static_cast<int32_t>(contacts.size() * sizeof(HostContact));
    header = {&client, static_cast<int32_t>(sizeof client), &vehicle, static_cast<int32_t>(sizeof vehicle)};
    return &header;
  }
};

inline int CodeOf(const std::function<void()>& call, std::string* text = nullptr) {
  // Gives 0 when nothing is thrown and then leaves text alone; exceptions of other types pass
  // through to the test.
  try {
    call();
  } catch (const QorExceptBase& e) {
    if (text) *text = e.what();
    return e.GetCode();
  }
  return 0;
}

}  // namespace coretest
