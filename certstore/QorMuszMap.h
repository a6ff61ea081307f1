// QorMuszMap: the data map of one certificate: its tree of texts (first base) joined with the
// database side (second base). It has no state of its own. A map is a local object of one
// operation that stores or resends one certificate: never copied, assigned or kept beyond it.
// Construction and destruction touch no database; destruction ends no transaction.
//
// Grid cells are addressed by group (MTCS_ID), the column's stored position and the row's
// number among the group's shown rows, alike by the writer, the hashmark writer, the masks and
// the field position lookup. Forwarders pass the map's own tree and catch nothing.
#pragma once

#include "certstore/MuszTree.h"
#include "certstore/QorTanusBase.h"

#include <map>
#include <string>
#include <vector>

class QorMuszMap : public MuszTree, public QorTanusBase {
 public:
  QorMuszMap() = default;
  QorMuszMap(const QorMuszMap&) = delete;
  QorMuszMap& operator=(const QorMuszMap&) = delete;

  // 0 when open, 10015 when opening failed.
  int Open(int connection);
  int LoadModel(std::string tafId, std::string* errText) { return QorTanusBase::LoadModel(*this, tafId, errText); }
  bool IsFixedSection(std::string section) const { return QorTanusBase::IsFixedSection(section); }
  // The first "," read as "."; then the longest decimal prefix (0 for none).
  static double ToDouble(std::string text);
  // A copy of the instrument register.
  InstrumentMap GetInstruments() const { return instruments; }

  // ---- archiving
  // Stores the finished certificate as a blob with its header row and hands it to the
  // exchange, in one nested transaction "QorMuszMap::MoveToBlob" (params: "CSAK_MERES",
  // "TAN_ID", "GJ_ID", "IGAZOLOLAPSZAM"; write mode also "PLAKETT_SZIN_ID" and writes the
  // certificate's rows and stock issue). 0 when committed, else the status with *errText
  // (rolled back). A failed header row or send still commits: the row stays "not sent"
  // and *errText holds the message.
  int MoveToBlob(std::map<std::string, std::string>& params, int32_t* headerId, std::string* errText,
                 bool write = false);

  // ---- grid editing
  // Spreads value over the fields of the cell by its cell-field type; true when a field was written.
  bool SetData(std::string mtcsId, int col, int row, std::string value);
  // Sets the hashmark of every field of the cell; true when the cell has fields.
  bool SetCellHashmark(std::string mtcsId, int col, int row, bool flag);
  void Clear() { clear(); }
  // Some grid section holds the name in "CELLAMEZOK_ADATAI".
  bool IsCellField(std::string name) { return QorTanusBase::IsCellField(*this, name); }
  // The stored column position of a field in a shown column (-1 and false otherwise).
  bool GetFieldColumn(std::string name, int* column);
  // The shown-row number of a field's row (0 and false otherwise).
  bool GetFieldRow(std::string name, int* row);
  bool GetFieldGroup(std::string name, std::string* group);
  bool GetFieldColumnId(std::string name, std::string* columnId);
  // false when some row of that measurement type is shown.
  bool IsRowHidden(std::string mtipId);
  // The text of the cell given by ids; false (value empty) without a shown cell.
  bool GetData(std::string mtcsId, std::string mtipId, std::string moId, std::string* value);
  bool HasCell(std::string mtcsId, std::string mtipId, std::string moId);
  // The column of the grid is hidden (also when the tree gives no answer).
  bool IsColumnHidden(std::string mtcsId, std::string moId);

  // ---- dictionaries and subjective answers
  bool IsEidField(std::string name) { return QorTanusBase::IsEidField(*this, name); }
  bool GetEidSourceField(std::string eidField, std::string* field) {
    return QorTanusBase::GetEidSourceField(*this, eidField, field);
  }
  bool GetEvaluationText(std::string id, std::string* text) { return QorTanusBase::GetEvaluationText(*this, id, text); }
  bool GetSubjectiveValue(std::string field, std::string* value) const {
    return QorTanusBase::GetSubjectiveValue(*this, field, value);
  }

  // ---- forwarders
  std::string GetDataByCell(std::string mtcsId, int col, int row) {
    return QorTanusBase::GetDataByCell(*this, mtcsId, col, row);
  }
  bool GetDataByName(std::string name, std::string* value) { return QorTanusBase::GetData(*this, name, value); }
  bool SetDataByName(const char* name, std::string value, std::string* errText) {
    return QorTanusBase::SetData(*this, name, value, errText);
  }
  bool GetFieldType(std::string name, int* type) { return QorTanusBase::GetFieldType(*this, name, type); }
  std::string GetCertificateKind() { return QorTanusBase::GetCertificateKind(*this); }
  // The caller's text stays as it is: the reader cuts up its own copy.
  bool LoadFromText(std::string text) { return QorTanusBase::LoadFromText(*this, text); }
  std::string GetVisibleRowId(std::string mtcsId, int row) { return QorTanusBase::GetVisibleRowId(*this, mtcsId, row); }
  bool GetVisibleRowIds(std::string mtcsId, std::vector<std::string>* ids) {
    return QorTanusBase::GetVisibleRowIds(*this, mtcsId, ids);
  }
  int GetVisibleRowCount(std::string mtcsId) { return QorTanusBase::GetVisibleRowCount(*this, mtcsId); }
  int GetColumnCount(std::string mtcsId) { return QorTanusBase::GetColumnCount(*this, mtcsId); }
  std::string GetColumnIdByOrder(std::string mtcsId, int position) {
    return QorTanusBase::GetColumnIdByOrder(*this, mtcsId, position);
  }
  std::string GetColumnIdAt(std::string mtcsId, int position, std::string moId) {
    return QorTanusBase::GetColumnIdAt(*this, mtcsId, position, moId);
  }
  bool FindCellById(std::string mtcsId, std::string rowId, std::string columnId, std::vector<std::string>* fields) {
    return QorTanusBase::FindCellById(*this, mtcsId, rowId, columnId, fields);
  }
  bool FindCell(std::string mtcsId, int col, int row, std::vector<std::string>* fields) {
    return QorTanusBase::FindCell(*this, mtcsId, col, row, fields);
  }
  bool SetHashmark(std::string name, bool flag) { return QorTanusBase::SetHashmark(*this, name, flag); }
  std::string GetCellMask(std::string mtcsId, int col, int row) {
    return QorTanusBase::GetCellMask(*this, mtcsId, col, row);
  }

 private:
  // Write mode: the certificate row and its records before the blob; the stock issue after
  // the header row. 0 or the failing step's status with *errText.
  int WriteModeCertificate(std::map<std::string, std::string>& params, const std::map<std::string, std::string>& working,
                           bool path1, const std::string& journalId, std::string* errText);
  int WriteModeStock(const std::map<std::string, std::string>& params, const std::string& group, bool path1,
                     std::string* errText);
};
