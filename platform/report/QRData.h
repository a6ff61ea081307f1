// The report engine's view of data: a record source that bands walk and data texts
// read, an in-memory source, and the small expression language of group bands and
// expression labels.
#pragma once

#include "platform/vcl/DBClient.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Any failure of the report engine (unknown field, bad expression, no printer ...),
// a VCL exception as the report library's are.
class EQuickRepError : public Exception {
 public:
  using Exception::Exception;
};

// A cursor over records, as a dataset offers it. The engine calls First, then Next
// until Eof; after Next on the last record Eof is true and the cursor stays on that
// record. Prior steps back one record (the engine uses it only away from Eof, to let
// a group footer see the group that just ended). Field names compare case-insensitively.
class TQRDataSource {
 public:
  virtual ~TQRDataSource() = default;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual void Prior() = 0;
  virtual bool Eof() const = 0;
  virtual bool IsEmpty() const = 0;
  // The display text of a field of the current record (CP1250); false for an unknown field.
  virtual bool FieldText(const std::string& field, std::string& text) const = 0;
  // The display text, or EQuickRepError "Field 'X' not found".
  std::string FieldByName(const std::string& field) const;
};

// Records kept in memory: each a map of field name to text.
class TQRMemoryData : public TQRDataSource {
 public:
  explicit TQRMemoryData(std::vector<std::string> fields = {});
  // Appends a record; values in the order of the fields.
  void Append(const std::vector<std::string>& values);
  void Clear();
  int RecordCount() const { return static_cast<int>(rows_.size()); }
  int RecNo() const { return pos_ + 1; }

  void First() override;
  void Next() override;
  void Prior() override;
  bool Eof() const override { return eof_; }
  bool IsEmpty() const override { return rows_.empty(); }
  bool FieldText(const std::string& field, std::string& text) const override;

  // Called after every move of the cursor, as a dataset's AfterScroll.
  std::function<void(TQRMemoryData*)> AfterScroll;

 private:
  void Scrolled();
  std::vector<std::string> fields_;
  std::vector<std::vector<std::string>> rows_;
  int pos_ = 0;
  bool eof_ = true;
};

// A client dataset as a record source; fields read as their display text (AsString), except
// that a date field holding the zero date (day 0, "1899.12.30.") prints as an empty text: a
// form never shows a date that was not given.
class TQRClientDataSource : public TQRDataSource {
 public:
  explicit TQRClientDataSource(TClientDataSet* data) : data_(data) {}
  TClientDataSet* DataSet() const { return data_; }
  void First() override { data_->First(); }
  void Next() override { data_->Next(); }
  void Prior() override { data_->Prior(); }
  bool Eof() const override { return data_->Eof(); }
  bool IsEmpty() const override { return data_->IsEmpty(); }
  bool FieldText(const std::string& field, std::string& text) const override;

 private:
  TClientDataSet* data_;
};

// What a component bound to data holds: a record source of any kind, or a client
// dataset seen through TQRClientDataSource. Neither is owned.
class TQRDataBinding {
 public:
  void SetDataSet(TQRDataSource* data);
  void SetDataSet(TClientDataSet* data);
  TQRDataSource* DataSet() const { return data_; }

 private:
  TQRDataSource* data_ = nullptr;
  std::unique_ptr<TQRClientDataSource> client_;
};

// An expression over the fields of a record source: field names, 'quoted' texts,
// + to join texts, and the functions UPPER, LOWER and TRIM.
// Evaluate throws EQuickRepError for a syntax error or an unknown field.
class TQRExpression {
 public:
  static std::string Evaluate(const std::string& expression, const TQRDataSource* data);
};

