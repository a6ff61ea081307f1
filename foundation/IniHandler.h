// The ini settings store: sections of keys with text values, kept in memory as
// a two-level ordered map and stored in an ini text file that passes through a
// text coder (by default an xTextCoder with DefaultKeyPhrase) on its way to and
// from the disk. IniHandler is the interface, IniHandlerEx the store over one
// file.
//
// A file is replaced only once its new text is complete on disk: the text is
// written to a temporary file of the save's own beside it (never one another
// save writes at the same time), flushed, and renamed over the old file in one
// step: a reader finds the old file or the new one whole, and of saves at once
// the last one's file stands. A store whose last load failed refuses to save, so a file
// it could not read is never overwritten.
#pragma once

#include <map>
#include <string>

#include "foundation/QoContainers.h"
#include "foundation/QorExcept.h"
#include "foundation/TextCoder.h"

enum _ihOption {
  ihAllowMissing = 0,   // a missing file gives an empty store (its folder must exist unless ihCreateFolders)
  ihCreateFolders = 1,  // saving makes missing folders
  ihSync = 2,           // Read loads first; Write, DeleteSection and DeleteKey save at once
  ihThrowMissing = 3,   // reading a missing name with an empty default throws 551/552
  ihIgnoreCase = 4,     // names are upper-cased (a..z only)
};
using IniOptions = QoSet<_ihOption>;
using IniKeyMap = std::map<std::string, std::string>;
using IniSectionMap = std::map<std::string, IniKeyMap>;

// Texts of codes 550..552.
extern const char* const IniErrorTexts[3];

class QorIniExcept : public QorExceptBaseArg {
 public:
  QorIniExcept(int code, const StrVector& args);
  bool IsError() const override;
  // 550..552 their text; any other code "Ismeretlen hiba!".
  const char* GetText() const override;
};

class IniHandler {
 public:
  virtual ~IniHandler() = default;
  virtual std::string Read(std::string section, std::string key, const std::string& def) = 0;
  virtual void Write(std::string section, std::string key, const std::string& value) = 0;
  virtual void ToText(std::string* out) = 0;
  virtual void DeleteSection(std::string section) = 0;
  virtual void DeleteKey(std::string section, std::string key) = 0;
  virtual bool SectionExists(std::string section) = 0;
  virtual bool KeyExists(std::string section, std::string key) = 0;
  virtual void Load() = 0;
  virtual void Save() = 0;
  virtual void Clear() = 0;
  virtual std::string GetFileName() = 0;
  virtual IniSectionMap* GetData() = 0;
};

class IniHandlerEx : public IniHandler {
 public:
  // A new store on the heap; throws what Load throws.
  static IniHandlerEx* Create(const std::string& fileName, IniOptions options, BaseTextCoder* coder);
  // {ihSync, ihThrowMissing, ihIgnoreCase}
  static IniOptions DefaultOptions();
  static void Delete(IniHandler* store);

  // A null coder: the store makes and owns an xTextCoder with DefaultKeyPhrase;
  // a given coder must outlive the store. Loads the file.
  IniHandlerEx(std::string fileName, IniOptions options, BaseTextCoder* coder);
  ~IniHandlerEx() override;
  IniHandlerEx(const IniHandlerEx&) = delete;
  IniHandlerEx& operator=(const IniHandlerEx&) = delete;

  std::string Read(std::string section, std::string key, const std::string& def) override;
  // A value holding a line break cannot be stored as one line: code 13.
  void Write(std::string section, std::string key, const std::string& value) override;
  void ToText(std::string* out) override;
  void DeleteSection(std::string section) override;
  void DeleteKey(std::string section, std::string key) override;
  bool SectionExists(std::string section) override;
  bool KeyExists(std::string section, std::string key) override;
  // 550 missing file; QorFileExcept 712 when the entry at the name is no plain
  // file (a link, a pipe, a folder: never read through, never waited on), 701
  // when the file exists but cannot be read whole (a lock held elsewhere
  // included); the data is kept then.
  void Load() override;
  // QorFileExcept 702 naming the settings file when the new file cannot be
  // written completely or moved into place (the system's reason its second
  // argument), or when the last load failed; the old file stays as it was.
  void Save() override;
  void Clear() override;
  std::string GetFileName() override;
  IniSectionMap* GetData() override;

  // A temporary file for a save to write first, a new name at each call: the
  // name's extension (not a dot of a folder) replaced by a unique part and
  // ".tmp" (WinUniqueName). A save creates it new and renames it into place.
  std::string TempName() const;
  // Deletes the temporaries of this file that ended saves left (a writer killed before its
  // rename): plain files of exactly that name whose writer is known to have ended
  // (WinUniqueNameWriter); a live writer's, one whose writer cannot be told and any other entry
  // stay. A save calls it once its file is in place.
  void RemoveAbandonedTemps() const;

  // While a Batch lives, a synchronised store loads for the first Read only (and
  // again after a load that failed): its reads see one state of the file.
  class Batch {
   public:
    explicit Batch(IniHandlerEx& store) : store_(store) {
      store_.inBatch = true;
      store_.batchLoaded = false;
    }
    ~Batch() { store_.inBatch = false; }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    IniHandlerEx& store_;
  };

 private:
  static constexpr const char* kTempSuffix = ".tmp";
  std::string Stem() const;  // the file name without its extension
  std::string ReadFileText();
  void Parse(const std::string& text);
  void WriteFileText(const std::string& text);
  void Fold(std::string& name) const;
  bool Has(_ihOption option) const;

  BaseTextCoder* coder;
  IniOptions options;
  bool ownsCoder;
  bool ignoreCase;
  std::string fileName;
  IniSectionMap data;
  bool loadFailed = false;
  bool inBatch = false;
  bool batchLoaded = false;  // a Read of the open batch has loaded the file
};
