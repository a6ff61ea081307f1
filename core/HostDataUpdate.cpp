// EcMain::SetData and the host data update: the host's customer and vehicle written into the
// module's client, vehicle, address and contact rows inside one transaction.
#include <cstdio>

#include "base/ThreadEnd.h"
#include "core/HostRecords.h"
#include "core/SharedDataModule.h"
#include "core/dm_EcMain.h"
#include "dbclient/DbDescError.h"
#include "dbclient/DbDescMap.h"
#include "dbclient/RdmTable.h"
#include "foundation/DateUtils.h"
#include "foundation/QorExcept.h"

namespace {

// The stored vehicle lacks an environmental datum the job windows need.
bool EnvironmentalDataIncomplete(RdmTable& vehicle) {
  // One empty column among these is enough to call the data incomplete.
  for (const char* column : {"GJ_ID", "MKK_ID", "GJF_ID", "HA_ID", "SZH_ID", "KVO_ID", "BES_ID", "GJ_RENDSZAM",
                             "GJ_ALVAZSZAM", "GJ_MOTORSZAM"}) {
    if (static_cast<std::string>(vehicle[column]).empty()) return true;
  }
  // These two are numbers, so a missing value shows as 0 rather than as an empty text.
  return static_cast<long>(vehicle["GJ_GYARTASIEV"]) == 0 || static_cast<long>(vehicle["GJ_FORGALOMBA"]) == 0;
}

// yyyymmdd, or 0 for no date.
bool ValidRegistrationDate(int32_t value) {
  // Outside this range the year does not fit the 16-bit split below.
  if (value < 0 || value > 99991231) return false;
  // 20240315 gives year 2024, month 202403 % 100 = 3 and day 15.
  const auto year = static_cast<short>(value / 10000);
  const auto month = static_cast<short>((value / 100) % 100);
  const auto day = static_cast<short>(value % 100);
  return qorDate::ValidateDate(year, month, day, false);
}

// Puts value into a field of the record buffer; whether the field holds another value now.
template <class Value>
bool Put(RdmFld& field, const Value& value) {
  // The field is compared with itself before and after the assignment, not with value, so a
  // conversion the field makes while storing does not pass for a change.
  const std::string before = static_cast<std::string>(field);
  field = value;
  return static_cast<std::string>(field) != before;
}

// The kind text a host contact is stored with.
std::string ContactKind(const HostContact& contact) {
  char kind[32];
  // Zero-padded to 23 characters: kind 1 gives 22 zeros and a 3, any other kind 22 zeros and a 1.
  // The buffer of 32 leaves room for the NUL.
  std::snprintf(kind, sizeof kind, "%023i", contact.kind == 1 ? 3 : 1);
  return kind;
}

// Whether the owner's contact rows hold the host's contacts, in their order.
bool SameContacts(DbDescription& database, DbDescription& baseDb, const char* linkTable, const char* keyColumn,
                  const AnsiString& ownerId, const HostContact* given, std::size_t count) {
  // Pairs the n-th stored link row with the n-th given contact and stops at the first difference.
  // An owner without links matches only a count of 0.
  RdmTable links(database, linkTable);
  RdmTable contacts(baseDb, "Elerhetoseg");
  contacts.SetIndex("ele_id");
  links[keyColumn] = ownerId;
  std::size_t at = 0;
  if (links.Select(keyColumn, rdmBeforeFirst)) {
    while (links.Fetch()) {
      // More rows are stored than the host gave; the check also keeps given[at] inside its array.
      if (at == count) return false;
      contacts["ele_id"] = static_cast<std::string>(links["ele_id"]);
      // A link whose contact row is missing counts as a difference, so the caller writes the
      // contacts anew.
      if (!contacts.Find("ele_id")) return false;
      const HostContact& contact = given[at++];
      // Put serves here only to compare: it changes the record buffer, but no Update follows, so
      // the stored row stays as it was.
      if (Put(contacts["ELT_ID"], ContactKind(contact)) | Put(contacts["ELE_ADAT"], ec::HostText(contact.datum)))
        return false;
    }
  }
  // Fewer stored rows than given contacts is a difference too.
  return at == count;
}

// A row that was found a moment ago is gone.
[[noreturn]] void ThrowLostRow(int line) {
  throw DbDescError(10002, QorErrPos("dm_EcMain", "EcMain::UpdateData", line), StrVector());
}

}  // namespace

void EcMain::SetData(unsigned char type, void* data, int length) {
  RequireStarted(false, "EcMain::SetData");
  if (type != 0) throw QorExceptBase("A kért adat típusa ismeretlen!");
  CatchUp();
  const auto* header = RequireRecord(static_cast<const HostClientVehicleHeader*>(data), length);
  CheckSize(header->clients, header->clientsLength, sizeof(HostClient));
  CheckSize(header->vehicles, header->vehiclesLength, sizeof(HostVehicle));
  // null and false: the caller gets no vehicle identifier back, and an unknown client is created
  // instead of refused.
  UpdateData(header, nullptr, false);
}

// Finds the module's own rows through the link on the host's client number, then updates a known
// client's rows or creates those of an unknown one. jobMode refuses an unknown client and a
// vehicle with incomplete environmental data. Failures leave as exceptions, and vehicleIdOut is
// written only after the transaction's work has succeeded.
void EcMain::UpdateData(const HostClientVehicleHeader* header, AnsiString* vehicleIdOut, bool jobMode) {
  // The first client and vehicle are read: both must be there.
  const HostClient& host = *RequireRecord(header->clients, header->clientsLength);
  const HostVehicle& hostVehicle = *RequireRecord(header->vehicles, header->vehiclesLength);

  RdmTable clientLink(hostLinkDb_, "UgyfelLink");
  RdmTable client(logDb_, "Ugyfel");
  RdmTable vehicle(logDb_, "Gepjarmu");
  RdmTable vehicleLink(logDb_, "Gepj_ugyfel");
  AnsiString clientId, vehicleId, addressId;
  clientLink["S_UGY_ID"] = host.hostId;

  InOneTransaction("Ec client update", [&] {
    const bool known = clientLink.Find("S_UGY_ID");
    if (known) {
      // The chain runs from the client link to the client, then over the vehicle link to the
      // vehicle. A break at any step is an error, since the updates below need both rows found.
      clientId = static_cast<std::string>(clientLink["K_UGY_ID"]);
      client["UF_ID"] = clientId;
      if (!client.Find("UF_ID")) throw QorExceptBase("Ügyfél adat nem található!");
      addressId = static_cast<std::string>(client["CIM_ID"]);
      vehicleLink["UF_ID"] = clientId;
      if (!vehicleLink.Find("UF_ID")) throw QorExceptBase("Ügyfél-autó kapcsolat nem található!");
      vehicleId = static_cast<std::string>(vehicleLink["GJ_ID"]);
      vehicle["GJ_ID"] = vehicleId;
      if (!vehicle.Find("GJ_ID")) throw QorExceptBase("Autó adat nem található!");
      if (jobMode && EnvironmentalDataIncomplete(vehicle))
        throw QorExceptBase("A jármű környezetvédelmi adatai hiányosak!");
    } else {
      if (jobMode) throw QorExceptBase("Ügyfél adat nem található!");
      // The identifiers are drawn now because the address, contact and link rows written below
      // refer to them before the client and vehicle rows are appended.
      clientId = dmShared->GetNextId(logDb_.GetDbNo(), "Ugyfel");
      vehicleId = dmShared->GetNextId(logDb_.GetDbNo(), "Gepjarmu");
      // Clearing the buffers keeps columns that are not set below from carrying leftovers into the
      // new rows.
      client.ClearRecBuffer();
      vehicle.ClearRecBuffer();
    }
    // Only what differs from the stored rows is written: an unchanged customer commits nothing.
    bool clientChanged = Put(client["UF_ID"], clientId);
    // |= runs each Put even after a change was found; a short-circuiting || would leave the later
    // fields unset.
    clientChanged |= Put(client["UF_NEV"], ec::HostText(host.name));

    if (host.addresses) {
      const HostAddress& address = *RequireRecord(host.addresses, host.addressesLength);
      // A client stored without an address gets a new identifier here; UpdateAddress finds no row
      // under it and appends one.
      if (addressId.empty()) addressId = dmShared->GetNextId(baseDb_.GetDbNo(), "Cimek");
      UpdateAddress(addressId, address);
    } else {
      // The host keeps no address for the client: neither does the module.
      if (!addressId.empty()) {
        RdmTable addresses(baseDb_, "Cimek");
        addresses["cim_id"] = addressId;
        if (addresses.Find("cim_id")) addresses.Delete(1);
      }
      // The emptied identifier goes into CIM_ID below, so the client row does not keep pointing at
      // the deleted address.
      addressId.clear();
    }
    clientChanged |= Put(client["CIM_ID"], addressId);

    std::size_t contactCount = 0;
    if (host.contacts) {
      CheckSize(host.contacts, host.contactsLength, sizeof(HostContact));
      // The length is in bytes: 164 bytes of 82-byte records are 2 contacts. With a null pointer
      // the count stays 0, and contacts stored earlier are removed below.
      contactCount = static_cast<uint32_t>(host.contactsLength) / sizeof(HostContact);
    }
    // Contacts are not matched one by one: any difference in number, order or content replaces the
    // whole set. A new client has nothing to compare and goes straight to writing.
    if (!known || !SameContacts(logDb_, baseDb_, "Ugyf_eler", "UF_ID", clientId, host.contacts, contactCount)) {
      DeleteContacts(logDb_, "Ugyf_eler", "UF_ID", clientId);
      for (std::size_t i = 0; i < contactCount; ++i)
        UpdateContact(logDb_, "Ugyf_eler", "UF_ID", clientId, host.contacts[i]);
    }

    // Address and contacts may already be written here; the exception makes InOneTransaction end
    // its own transaction with 0 instead of 1.
    if (!ValidRegistrationDate(hostVehicle.firstRegistration))
      throw QorExceptBase("A forgalomba helyezés ideje nincs megadva, vagy hibás!");
    bool vehicleChanged = Put(vehicle["GJ_ID"], vehicleId);
    vehicleChanged |= Put(vehicle["GJ_RENDSZAM"], ec::HostText(hostVehicle.plate));
    vehicleChanged |= Put(vehicle["GJ_ALVAZSZAM"], ec::HostText(hostVehicle.chassis));
    vehicleChanged |= Put(vehicle["GJ_MOTORSZAM"], ec::HostText(hostVehicle.engineNo));
    vehicleChanged |= Put(vehicle["GJ_GYARTMANY"], ec::HostText(hostVehicle.make));
    vehicleChanged |= Put(vehicle["GJ_TIPUS"], ec::HostText(hostVehicle.type));
    vehicleChanged |= Put(vehicle["GJ_MODELL"], ec::HostText(hostVehicle.model));
    vehicleChanged |= Put(vehicle["GJ_MOTORKOD"], ec::HostText(hostVehicle.engineCode));
    vehicleChanged |= Put(vehicle["GJ_GYARTASIEV"], static_cast<int>(hostVehicle.year));
    vehicleChanged |= Put(vehicle["GJ_FORGALOMBA"], static_cast<int>(hostVehicle.firstRegistration));

    if (known) {
      // The numbers 815 and 817 travel in the error's position and tell a lost client row from a
      // lost vehicle row.
      if (clientChanged && !client.Update(0)) ThrowLostRow(815);
      if (vehicleChanged && !vehicle.Update(0)) ThrowLostRow(817);
    } else {
      client.Append();
      vehicle.Append();
      vehicleLink.ClearRecBuffer();
      vehicleLink["GJUF_ID"] = dmShared->GetNextId(logDb_.GetDbNo(), "Gepj_ugyfel");
      vehicleLink["UF_ID"] = clientId;
      vehicleLink["GJ_ID"] = vehicleId;
      vehicleLink["GJUF_KEZDET"] = dmShared->GetServerSeconds();
      vehicleLink.Append();
      // This row makes the client known: the next call with the same hostId finds it and takes the
      // update branch.
      clientLink.ClearRecBuffer();
      clientLink["S_UGY_ID"] = host.hostId;
      clientLink["K_UGY_ID"] = clientId;
      clientLink.Append();
    }
  });
  if (vehicleIdOut) *vehicleIdOut = vehicleId;
}

// For work that does not care whether the transaction was begun here or outside.
bool EcMain::InOneTransaction(const char* name, const std::function<void()>& work) {
  return InOneTransactionOwned(name, [&](bool) { work(); });
}

// Runs work inside a transaction and returns whether this call owns it. Only the owner ends it,
// with 1 after success and 0 after an exception. When BeginTrans answers false, ending is left to
// the outer level, which learns of a failure through the exception passed on.
bool EcMain::InOneTransactionOwned(const char* name, const std::function<void(bool owned)>& work, bool giveWay) {
  DbDescMap& databases = *dmShared->GetDbDescMap();
  const bool owned = databases.BeginTrans(name, 0, giveWay);
  try {
    work(owned);
    // Still inside the try, so an exception from this call also leads to EndTrans(0).
    if (owned) databases.EndTrans(1);
    return owned;
  } catch (...) {
    if (owned) {
      try {
        databases.EndTrans(0);
      } catch (...) {
        // Lets the unwinding that ends a thread pass on; other exceptions from EndTrans are
        // swallowed here.
        ec::PassThreadEnd();
        // The first failure is the one to report.
      }
    }
    throw;
  }
}

// Writes the address under the given identifier: a missing row is appended, an existing one
// updated only if one of its four columns differs.
void EcMain::UpdateAddress(const AnsiString& addressId, const HostAddress& address) {
  RdmTable addresses(baseDb_, "Cimek");
  addresses.SetIndex("cim_id");
  bool found = false;
  if (!addressId.empty()) {
    addresses["cim_id"] = addressId;
    found = addresses.Find("cim_id");
    if (!found) {
      // Clearing the buffer also wipes the key set for the search, so it is put back before the
      // append.
      addresses.ClearRecBuffer();
      addresses["cim_id"] = addressId;
    }
  }
  bool changed = Put(addresses["CIM_IRSZAM"], ec::HostText(address.postcode));
  changed |= Put(addresses["CIM_TELEPULES"], ec::HostText(address.town));
  changed |= Put(addresses["CIM_KOZTER"], ec::HostText(address.street));
  changed |= Put(addresses["CIM_HAZSZAM"], ec::HostText(address.houseNo));
  if (!found)
    addresses.Append();
  else if (changed)
    addresses.Update(1);
}

// Removes the owner's contacts together with their links. An owner without links is left as it is.
void EcMain::DeleteContacts(DbDescription& database, const char* linkTable, const char* keyColumn,
                            const AnsiString& ownerId) {
  RdmTable links(database, linkTable);
  RdmTable contacts(baseDb_, "Elerhetoseg");
  // Each link row is deleted by its own key, not by the owner's, which several rows share.
  links.AddTableOption(rtoPrimaryKeyWrite);
  links[keyColumn] = ownerId;
  if (!links.Select(keyColumn, rdmBeforeFirst)) return;
  contacts.SetIndex("ele_id");
  // The selection is a list of its own: deleting rows does not disturb it.
  while (links.Fetch()) {
    contacts["ele_id"] = static_cast<std::string>(links["ele_id"]);
    // A contact row already gone is no error; its link is deleted all the same.
    if (contacts.Find("ele_id")) contacts.Delete(1);
    links.Delete(1);
  }
}

// Despite its name it always adds a new contact and never looks for an existing one, so old rows
// must be removed first, as UpdateData does with DeleteContacts.
void EcMain::UpdateContact(DbDescription& database, const char* linkTable, const char* keyColumn,
                           const AnsiString& ownerId, const HostContact& contact) {
  RdmTable links(database, linkTable);
  RdmTable contacts(baseDb_, "Elerhetoseg");
  const AnsiString contactId = dmShared->GetNextId(database.GetDbNo(), "Elerhetoseg");
  contacts.ClearRecBuffer();
  contacts["ele_id"] = contactId;
  contacts["ELT_ID"] = ContactKind(contact);
  contacts["ELE_ADAT"] = ec::HostText(contact.datum);
  contacts.Append();
  links.ClearRecBuffer();
  links[keyColumn] = ownerId;
  // The same new identifier in both rows is what ties the contact to its owner; SameContacts and
  // DeleteContacts follow it.
  links["ele_id"] = contactId;
  links.Append();
}
