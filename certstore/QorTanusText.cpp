// The data map's text form and its blob, the blank trimmers, date-time splitting and the
// one-line form of multi-line values.
#include "certstore/QorTanusBase.h"

#include "base/DataText.h"

#include "foundation/QorExcept.h"
#include "foundation/qo_z_stub.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr int kDamaged = 10011;
constexpr unsigned kPackedHeader = 6;                     // "Q7" and the unpacked length
constexpr unsigned kLargestText = 10u * 1024u * 1024u;    // what the packer accepts
const char* const kDamagedText = "Sérült az állomány, nem bontható ki";

const char* const kFixedSections[] = {"TANUSITVANY_TIPUSA", "OSZLOPOK", "CSOPORT_OSZLOP",
                                      "SZUBJEKTIV",         "ELLENORIZENDO", "ADATOK",
                                      "CELLAK",             "NYOMTATASI_TABLAZAT", "SZOTARAK"};

// The non-empty segments of text between runs of separator bytes.
template <class IsSeparator>
std::vector<std::string> Segments(const std::string& text, IsSeparator separator) {
  std::vector<std::string> segments;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && separator(text[i])) ++i;
    size_t j = i;
    while (j < text.size() && !separator(text[j])) ++j;
    if (j > i) segments.push_back(text.substr(i, j - i));
    i = j;
  }
  return segments;
}

bool LineBreak(char c) { return c == '\r' || c == '\n'; }
bool StoredBreak(char c) { return static_cast<unsigned char>(c) == 0xFF; }

std::string WithoutLeadingBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

// At most length characters from start; none when start lies beyond the text.
std::string Slice(const std::string& text, size_t start, size_t length) {
  return start > text.size() ? std::string() : text.substr(start, length);
}

}  // namespace

bool QorTanusBase::IsFixedSection(std::string section) {
  for (const char* fixed : kFixedSections)
    if (section == fixed) return true;
  return false;
}

char* QorTanusBase::TrimRight(char* text) {
  for (size_t n = std::strlen(text); n > 0 && text[n - 1] == ' '; --n) text[n - 1] = '\0';
  return text;
}

char* QorTanusBase::SkipSpaces(char* text) {
  while (*text == ' ') ++text;
  return text;
}

// ---- writing and storing

std::string QorTanusBase::TreeToText(const MuszTree& tree) {
  std::string text;
  for (const auto& [section, subsections] : tree) {
    if (!text.empty()) text += "\r\n";
    text += ">" + section + "\r\n";
    for (const auto& [subsection, entries] : subsections) {
      text += ".>" + subsection + "\r\n";
      // A value of several lines is stored on one (EncodeLineBreaks): no value breaks its line.
      for (const auto& [key, value] : entries) text += "..>" + key + " = " + datatext::Carried(value) + "\r\n";
    }
  }
  return text;
}

int QorTanusBase::SaveTreeBlob(MuszTree& tree, int32_t* blobId, int32_t* size, std::string* errText) {
  try {
    const std::string text = TreeToText(tree);
    int length = static_cast<int>(text.size() + 1);  // with its zero byte
    const int id = archiveBlob.Write(text.c_str(), length);
    *blobId = id;
    *size = length;
  } catch (const QorExceptBase& e) {
    // The database's refusals and the packer's (10016 past 10 MiB) alike.
    *errText = e.what();
    return e.GetCode();
  }
  return 0;
}

int QorTanusBase::ReadTreeBlob(MuszTree& tree, const unsigned char* bytes, int length, std::string* errText) {
  // A damaged length is refused before anything is allocated for it.
  unsigned claimed = 0;
  for (unsigned i = 0; length >= static_cast<int>(kPackedHeader) && i < 4; ++i)
    claimed |= static_cast<unsigned>(bytes[2 + i]) << (8 * i);
  if (length < static_cast<int>(kPackedHeader) || claimed > kLargestText) {
    *errText = kDamagedText;
    return kDamaged;
  }
  std::string text;
  try {
    qo_z_stub zip;
    unsigned unpacked = 0;
    zip.uncompress(&unpacked, bytes, length);
    const std::unique_ptr<unsigned char[]> result(zip.buffer);
    const char* chars = reinterpret_cast<const char*>(result.get());
    text.assign(chars, strnlen(chars, unpacked));
  } catch (const QorExceptBase& e) {
    *errText = e.what();
    return e.GetCode();
  }
  ReadText(tree, text);
  return 0;
}

int QorTanusBase::LoadTreeBlob(MuszTree& tree, int32_t blobId, int32_t size, std::string* errText) {
  try {
    // The stored bytes as they are: they are unpacked by the reader.
    RdmTable table(ecknaplo, "MUSZERTAN_TAN_MEZO");
    RdmFileBlobFld stored(table, "ECMUSZER", "MTTM_BLOB_ADDR", "MTTM_BLOB_SIZE", 0);
    table["MTTM_BLOB_ADDR"] = static_cast<long>(blobId);
    table["MTTM_BLOB_SIZE"] = static_cast<long>(size);
    stored.Read(static_cast<char>(0));
    if (const int status =
            ReadTreeBlob(tree, reinterpret_cast<const unsigned char*>(stored.Data), stored.Length, errText))
      return status;
  } catch (const QorExceptBase& e) {
    *errText = e.what();
    return e.GetCode();
  }
  if (const int status = LoadInstruments(instruments)) {
    *errText = "A műszerek betöltése sikertelen!";
    return status;
  }
  return 0;
}

// ---- reading

int QorTanusBase::GetLineLevel(const std::string& line) {
  if (line.compare(0, 3, "..>") == 0) return 2;
  if (line.compare(0, 2, ".>") == 0) return 1;
  return 0;
}

std::string QorTanusBase::StripLinePrefix(const std::string& line) {
  std::string name = line;
  for (const char* marker : {"..>", ".>", ">"}) {
    const size_t p = line.find(marker);
    if (p == std::string::npos) continue;
    const size_t l = std::strlen(marker);
    name = p < l ? line.substr(l) : line.substr(l, p - l);
    break;
  }
  return WithoutLeadingBlanks(name);
}

bool QorTanusBase::SplitKeyValue(const std::string& line, std::string* key, std::string* value) {
  const std::string name = StripLinePrefix(line);
  const size_t equals = name.find('=');
  if (equals == std::string::npos) return false;
  *key = WithoutLeadingBlanks(equals == 0 ? name : name.substr(0, equals - 1));
  *value = WithoutLeadingBlanks(name.substr(equals + 1));
  return true;
}

bool QorTanusBase::LoadFromText(MuszTree& tree, std::string& text) {
  ReadText(tree, text);
  return LoadInstruments(instruments) == 0;
}

void QorTanusBase::ReadText(MuszTree& tree, std::string& text) {
  tree.clear();
  text.resize(std::strlen(text.c_str()));
  std::string section, subsection, key, value;
  // The value the last line stored: an earlier build wrote a value's line breaks as they
  // stood, so a line without a marker after it is the rest of that value.
  std::string* open = nullptr;
  for (size_t end = 0; end < text.size();) {
    const size_t start = text.find_first_not_of("\r\n", end);
    if (start == std::string::npos) break;
    const std::string_view breaks = std::string_view(text).substr(end, start - end);
    end = std::min(text.find_first_of("\r\n", start), text.size());
    const std::string line = text.substr(start, end - start);
    const int level = GetLineLevel(line);
    if (level == 0 && line[0] != '>' && open) {
      // Joined as a one-line value is stored today: its break bytes carried as blanks.
      *open = WithoutLeadingBlanks(*open + datatext::Carried(breaks) + line);
      continue;
    }
    open = nullptr;
    switch (level) {
      case 0: section = StripLinePrefix(line); break;
      case 1: subsection = StripLinePrefix(line); break;
      default:
        if (SplitKeyValue(line, &key, &value)) open = &(tree[section][subsection][key] = value);
    }
  }
}

// ---- date-time parts and line breaks

bool QorTanusBase::SplitDateTime(std::string text, std::map<std::string, std::string>* parts, bool dateOnly) {
  parts->clear();
  std::map<std::string, std::string>& out = *parts;
  // A missing "." leaves the part running to the end and the next search starting at 0.
  size_t start = 0;
  size_t p = 0;
  for (const char* part : {"YEAR", "MONTH", "DAY"}) {
    p = text.find('.', start);
    out[part] = Slice(text, start, p == std::string::npos ? std::string::npos : p - start);
    start = p == std::string::npos ? 0 : p + 1;
  }
  if (dateOnly) {
    out["HOUR"] = out["MINUTE"] = out["SECOND"] = "00";
    return true;
  }
  out["HOUR"] = out["MINUTE"] = out["SECOND"] = "";
  // The time follows the day's "." and a blank; only the parts that are there are read.
  if (p == std::string::npos || p + 2 >= text.size()) return false;
  start = p + 2;
  for (const char* part : {"HOUR", "MINUTE"}) {
    p = text.find(':', start);
    out[part] = Slice(text, start, p == std::string::npos ? std::string::npos : p - start);
    if (p == std::string::npos) return false;
    start = p + 1;
  }
  out["SECOND"] = Slice(text, start, 2);
  return !out["SECOND"].empty();
}

void QorTanusBase::EncodeLineBreaks(std::string* text) {
  std::string stored;
  for (const std::string& line : Segments(*text, LineBreak)) stored += line + '\xFF';
  *text = stored;
}

void QorTanusBase::DecodeLineBreaks(std::string* text) {
  std::string lines;
  for (const std::string& segment : Segments(*text, StoredBreak)) lines += segment + "\r\n";
  *text = lines;
}
