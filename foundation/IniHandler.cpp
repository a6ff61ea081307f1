/*
 * Loads, looks up and saves the settings of one ini file. Load goes through ReadFileText, which
 * decodes the file, and Parse, which rebuilds the map; Save goes back through ToText and
 * WriteFileText. With ihSync set, reads and changes trigger these steps themselves; otherwise the
 * caller must call Save to keep a change. Names pass through Fold both when stored and when looked
 * up, which is what makes them meet. A failed Load sets loadFailed, and WriteFileText then refuses
 * until a Load succeeds.
 */
#include "foundation/IniHandler.h"

#include <algorithm>
#include <vector>

#include "foundation/Files.h"
#include "foundation/QorUtils.h"
#include "platform/win/WinError.h"

// The order is fixed by GetText, which takes code - 550 as the index: 551 picks the section text
// at index 1.
const char* const IniErrorTexts[3] = {
    "A %s állomány nem található!",
    "A %s szekció nem található!",
    "A %s kulcs nem található!",
};

QorIniExcept::QorIniExcept(int code, const StrVector& args) : QorExceptBaseArg(code, args) {}

bool QorIniExcept::IsError() const { return (code >= 550 && code <= 552) || QorExceptBaseArg::IsError(); }

const char* QorIniExcept::GetText() const {
  return code >= 550 && code <= 552 ? IniErrorTexts[code - 550] : GenericErrorTexts[1];
}

IniHandlerEx* IniHandlerEx::Create(const std::string& fileName, IniOptions options, BaseTextCoder* coder) {
  return new IniHandlerEx(fileName, options, coder);
}

IniOptions IniHandlerEx::DefaultOptions() { return IniOptions{ihSync, ihThrowMissing, ihIgnoreCase}; }

// Deleting through the interface pointer works because IniHandler has a virtual destructor.
void IniHandlerEx::Delete(IniHandler* store) { delete store; }

// The initialisers run in the order the members are declared, so ignoreCase can read the options
// member, already filled; opts has been moved from by then.
IniHandlerEx::IniHandlerEx(std::string name, IniOptions opts, BaseTextCoder* givenCoder)
    : coder(givenCoder),
      options(std::move(opts)),
      ownsCoder(givenCoder == nullptr),
      ignoreCase(options.count(ihIgnoreCase) != 0),
      fileName(std::move(name)) {
  if (ownsCoder) coder = new xTextCoder(DefaultKeyPhrase);
  try {
    Load();
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the coder made here
    // has to be freed here.
    if (ownsCoder) delete coder;
    throw;
  }
}

IniHandlerEx::~IniHandlerEx() {
  if (ownsCoder) delete coder;
}

bool IniHandlerEx::Has(_ihOption option) const { return options.count(option) != 0; }

void IniHandlerEx::Fold(std::string& name) const {
  if (ignoreCase && !name.empty()) name = qorutils::ToUpper(name);
}

std::string IniHandlerEx::Read(std::string section, std::string key, const std::string& def) {
  // Outside a batch each synchronised Read loads the file again. Inside one, the first Read loads
  // and the later ones use the same data.
  if (Has(ihSync) && !(inBatch && batchLoaded)) {
    Load();
    // Set after Load has returned, so a load that throws leaves it false and the next Read of the
    // batch tries again.
    batchLoaded = inBatch;
  }
  Fold(section);
  Fold(key);
  const auto s = data.find(section);
  if (s == data.end()) {
    // A default that is not empty wins over ihThrowMissing: the exception comes only when the
    // caller gave nothing to fall back on. It carries the folded name.
    if (def.empty() && Has(ihThrowMissing)) throw QorIniExcept(551, StrVector(section));
    return def;
  }
  const auto k = s->second.find(key);
  if (k == s->second.end()) {
    if (def.empty() && Has(ihThrowMissing)) throw QorIniExcept(552, StrVector(key));
    return def;
  }
  return k->second;
}

void IniHandlerEx::Write(std::string section, std::string key, const std::string& value) {
  Fold(section);
  Fold(key);
  // Checked before the map is touched, so a refused value changes nothing. Written out, its second
  // half would be read back as a line of its own.
  if (value.find_first_of("\r\n") != std::string::npos)
    throw QorExceptBaseArg(13, QOR_POS("IniHandlerEx::Write"), StrVector(section) << key);
  // A missing section or key is created here, and an existing value is replaced.
  data[section][key] = value;
  if (Has(ihSync)) Save();
}

void IniHandlerEx::ToText(std::string* out) {
  if (!out) return;
  out->clear();
  // The map is ordered, so the section with the empty name comes first. Its keys are written
  // without a heading and Parse finds them again before the first '['; later in the text they
  // would fall into another section.
  for (auto s = data.begin(); s != data.end(); ++s) {
    if (s != data.begin()) *out += '\n';
    if (!s->first.empty()) *out += "[" + s->first + "]\n";
    for (const auto& [key, value] : s->second) *out += key + "=" + value + "\n";
  }
}

void IniHandlerEx::DeleteSection(std::string section) {
  Fold(section);
  data.erase(section);
  if (Has(ihSync)) Save();
}

void IniHandlerEx::DeleteKey(std::string section, std::string key) {
  Fold(section);
  Fold(key);
  const auto s = data.find(section);
  // When nothing was removed the file is not written again. A section that loses its last key
  // stays in memory with no keys.
  if (s == data.end() || s->second.erase(key) == 0) return;
  if (Has(ihSync)) Save();
}

bool IniHandlerEx::SectionExists(std::string section) {
  Fold(section);
  return data.count(section) != 0;
}

bool IniHandlerEx::KeyExists(std::string section, std::string key) {
  Fold(section);
  Fold(key);
  const auto s = data.find(section);
  return s != data.end() && s->second.count(key) != 0;
}

void IniHandlerEx::Load() {
  std::string text;
  try {
    // The whole text is read and decoded before Parse clears the map, so a failed read leaves the
    // earlier settings in place.
    text = ReadFileText();
  } catch (...) {
    loadFailed = true;
    throw;
  }
  Parse(text);
  loadFailed = false;
}

void IniHandlerEx::Save() {
  std::string text;
  ToText(&text);
  WriteFileText(text);
}

void IniHandlerEx::Clear() { data.clear(); }

std::string IniHandlerEx::GetFileName() { return fileName; }

IniSectionMap* IniHandlerEx::GetData() { return &data; }

std::string IniHandlerEx::Stem() const {
  const size_t dot = fileName.rfind('.');
  // The colon counts as a separator too, for names such as "C:app.ini".
  const size_t sep = fileName.find_last_of("\\:");
  const bool extension = dot != std::string::npos && (sep == std::string::npos || dot > sep);
  return extension ? fileName.substr(0, dot) : fileName;
}

std::string IniHandlerEx::TempName() const { return WinUniqueName(Stem(), kTempSuffix); }

void IniHandlerEx::RemoveAbandonedTemps() const {
  const std::string stem = Stem();
  const std::string base = Files::ExtractFileName(stem);
  std::string folder = Files::ExtractFilePath(stem, false);
  if (folder.empty()) folder = ".";
  FileInfoList entries;
  // The mask just narrows the listing; WinRemoveLeftover gets each candidate with the base name
  // and suffix to decide on.
  Files::List(folder, base + ".~*" + kTempSuffix, &entries, false);
  for (const QorFileInfo& entry : entries) WinRemoveLeftover(entry.fullPath, base, kTempSuffix);
}

std::string IniHandlerEx::ReadFileText() {
  Files file;
  if (!file.Open(fileName.c_str(), "rs", false)) {
    // A link, a pipe or a folder at the name is told as such, never read through or waited on.
    if (Files::IsForeignEntry(fileName)) throw QorFileExcept(712, StrVector(fileName));
    // A file that is there but cannot be opened is no missing file.
    if (Files::FileExists(fileName, false)) throw QorFileExcept(701, StrVector(fileName));
    if (!Has(ihAllowMissing)) throw QorIniExcept(550, StrVector(fileName));
    if (Has(ihCreateFolders) || Files::DirectoryExists(Files::ExtractFilePath(fileName, false), false))
      return std::string();
    throw QorIniExcept(550, StrVector(fileName));
  }
  const unsigned size = file.GetSize();
  const unsigned n = size + 1;
  // A size of 0xFFFFFFFF would wrap n to 0 and leave no room in the buffer.
  if (n == 0) throw QorIniExcept(2, StrVector());
  std::vector<char> buf(n, '\0');
  // One byte more than the size is asked for, so a file that has grown since GetSize gives a
  // different count and is refused, as a short read is.
  if (static_cast<unsigned>(file.Read(buf.data(), static_cast<int>(n), 0)) != size)
    throw QorFileExcept(701, StrVector(fileName));
  // The coded text ends at the first zero byte, the one WriteFileText appends; in a file without
  // it, the spare byte of the buffer ends the text.
  return coder->Decode(std::string(buf.data()));
}

void IniHandlerEx::Parse(const std::string& text) {
  data.clear();
  std::string section;
  size_t pos = 0;
  // Lines are not cut at 1999 characters: a longer line and the lines after it are kept.
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // The line is cut at its first carriage return, which covers files with Windows line ends.
    const size_t cr = line.find('\r');
    if (cr != std::string::npos) line.erase(cr);
    const size_t first = line.find_first_not_of(" \t");
    line.erase(0, first == std::string::npos ? line.size() : first);
    // One space at most is taken from the end, so a value keeps the others it ends with.
    if (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    // Only a line that starts with '[' heads a section, so "x=[1]" stays a key with its value.
    if (line[0] == '[') {
      const size_t close = line.find(']', 1);
      if (close != std::string::npos) {
        // For "[Main]" the bracket closes at 5, so 4 characters from 1 give "Main"; what follows
        // the bracket is ignored. A line without a closing bracket goes on to be tried as a key.
        section = line.substr(1, close - 1);
        Fold(section);
        continue;
      }
    }
    const size_t eq = line.find('=');
    // A line without '=' or without a name before it is dropped, so the next save leaves it out of
    // the file, as it does comments.
    if (eq == std::string::npos || eq == 0) continue;
    std::string key = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    const size_t blank = key.find_last_of(" \t");
    if (blank != std::string::npos) key.erase(blank);
    // When the value is all spaces the search gives npos, and the minimum turns that into the
    // whole length, leaving it empty.
    if (!value.empty() && value[0] == ' ') value.erase(0, std::min(value.find_first_not_of(' '), value.size()));
    Fold(key);
    // Of a key given twice the later value stands. A section enters the map only here, so a
    // heading without keys is gone after a load.
    data[section][key] = value;
  }
}

void IniHandlerEx::WriteFileText(const std::string& text) {
  // A store whose load failed is not saved: it would replace the file with what was not read.
  if (loadFailed) throw QorFileExcept(702, StrVector(fileName));
  // A failure names the settings file, not the temporary, and gives the system's reason.
  const auto failed = [this](DWORD error) { return QorFileExcept(702, StrVector(fileName) << SystemErrorText(error)); };
  std::string coded = coder->Encode(text);
  // This zero byte marks the end of the text for ReadFileText.
  coded.push_back('\0');
  // Under a name of its own, created new: two saves at once never write into one file, and the
  // rename puts a whole file in place. Held as written until it has the name or is gone.
  Files file;
  std::string temp;
  if (!file.CreateHeld(Stem(), kTempSuffix, Has(ihCreateFolders), &temp)) throw failed(GetLastError());
  const bool written = file.Append(coded.data(), static_cast<int>(coded.size())) >= 0 && file.Flush();
  // Taken before drop runs, because deleting and closing the file can change the last error.
  const DWORD writeError = GetLastError();
  // The temporary is deleted while still held open, and closed after that.
  const auto drop = [&] {
    Files::DeleteFile(temp, true, false);
    file.Close();
  };
  if (!written) {
    drop();
    throw failed(writeError);
  }
  bool moved = false;
  try {
    moved = Files::MoveFile(temp, fileName, 3, false);
  } catch (...) {
    drop();
    throw;
  }
  if (!moved) {
    const DWORD moveError = GetLastError();
    drop();
    throw failed(moveError);
  }
  file.Close();
  // Reached only when the new file is in place, so a failed save does not clear up after others.
  RemoveAbandonedTemps();
}
