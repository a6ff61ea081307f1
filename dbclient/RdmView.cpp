/*
 * Builds a tree of linked store tables and passes lookups to its root. Create names the view and
 * keeps the registry pointer, AddTable then grows the tree by one table per call, and Find and
 * Select run on the root. Aliases are resolved through the root's FindDetail. A database's
 * description is copied when AddTable first names it, so the registry has to be alive at that
 * moment.
 */
#include "dbclient/RdmView.h"

#include "dbclient/DbDescError.h"
#include "foundation/QorUtils.h"

RdmView::RdmView() : mainTable(nullptr), created(0), registry(nullptr) {}

RdmView::RdmView(DbDescMap* registry, const std::string& name, QoSet<tagRdmTableOption> options) : RdmView() {
  Create(registry, name, options);
}

RdmView::~RdmView() {
  // The tables use the description copies: they go first.
  delete mainTable;
  // Each description points to its dictionary through SetDictionary, so the descriptions go before
  // the dictionaries.
  for (auto& [database, description] : descriptions) delete description;
  descriptions.clear();
  dictionaries.clear();
}

bool RdmView::Create(DbDescMap* newRegistry, const std::string& newName, QoSet<tagRdmTableOption>) {
  if (created) return false;
  name = qorutils::ToUpper(newName);
  mainTable = nullptr;
  registry = newRegistry;
  created = 1;
  return true;
}

DbDescription* RdmView::GetDescription(const std::string& database) const {
  const auto it = descriptions.find(qorutils::ToUpper(database));
  return it == descriptions.end() ? nullptr : it->second;
}

// The name must already be upper-cased, since the map is searched with it as given; AddTable sees
// to that. A repeated call returns the first copy without consulting the registry.
DbDescription* RdmView::Description(const std::string& database) {
  const auto it = descriptions.find(database);
  if (it != descriptions.end()) return it->second;
  if (!registry || !registry->HasDescriptor(database))
    throw DbDescError(2000, QOR_POS("RdmView::AddTable"), StrVector(database));
  const DbDescription* registered = registry->GetDescriptor(database);
  auto dictionary = std::make_unique<DbStruct>(registered->GetDictionary());
  auto copy = std::make_unique<DbDescription>(*registered);
  copy->SetDictionary(dictionary.get());
  dictionaries[database] = std::move(dictionary);
  // The map stores a raw pointer, so the unique_ptr keeps ownership until emplace has succeeded;
  // released earlier, the copy would leak if emplace threw.
  descriptions.emplace(database, copy.get());
  return copy.release();
}

RdmView& RdmView::AddTable(std::string alias, std::string database, std::string table, std::string detailField,
                           std::string masterAlias, std::string masterField, std::string keyName) {
  const QorErrPos where = QOR_POS("RdmView::AddTable");
  if (mainTable && masterAlias.empty()) throw DbDescError(2002, where, StrVector(name));
  // Defaults are filled in before the duplicate check, so a detail added with an empty alias is
  // refused when its table name is already an alias in the view.
  if (alias.empty()) alias = table;
  if (keyName.empty()) keyName = detailField;
  database = qorutils::ToUpper(database);
  if (!mainTable) {
    mainTable = new RdmStoreTab(nullptr, Description(database), table, alias, 1);
    return *this;
  }
  RdmStoreTab* master = mainTable->FindDetail(masterAlias, "");
  if (!master) throw DbDescError(2002, where, StrVector() << name << masterAlias);
  if (mainTable->FindDetail(alias, "")) throw DbDescError(2002, where, StrVector() << name << alias);
  // The master's details own the new table from its construction on.
  auto* detail = new RdmStoreTab(master, Description(database), table, alias, 0);
  detail->AddLink(masterField, detailField, keyName);
  return *this;
}

RdmStoreTab* RdmView::FindTable(const std::string& alias, char mustExist, QorErrPos position) {
  if (position.file.empty()) position = QOR_POS("RdmView::FindTable");
  if (!mainTable) throw DbDescError(2011, position, StrVector(name));
  RdmStoreTab* table = mainTable->FindDetail(alias, "");
  if (!table && mustExist) throw DbDescError(2002, position, StrVector() << name << alias);
  return table;
}

RdmStoreTab& RdmView::operator[](const std::string& alias) {
  // The dereference relies on mustExist being 1: a missing alias throws in FindTable instead of
  // giving null.
  return *FindTable(alias, 1, QOR_POS("RdmView::operator []"));
}

bool RdmView::Find(const std::string& keyName, char flag) {
  if (!mainTable) throw DbDescError(2008, QOR_POS("RdmView::Find"), StrVector(name));
  return mainTable->Find(keyName, flag);
}

bool RdmView::Select(const std::string& keyName, char flag) {
  if (!mainTable) throw DbDescError(2008, QOR_POS("RdmView::Select"), StrVector(name));
  return mainTable->Select(keyName, flag);
}

void RdmView::SetMasterDepMode(const std::string& alias, char mode) {
  FindTable(alias, 1, QOR_POS("RdmView::SetMasterDepMode"))->SetMasterDepMode(mode);
}
