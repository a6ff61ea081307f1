#include "platform/xmlexchange/XmlPost.h"

#include <curl/curl.h>
#include <pthread.h>

#include <algorithm>
#include <charconv>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "base/ClassicText.h"
#include "base/DataText.h"
#include "base/MadeOnce.h"
#include "platform/win/LibraryCalls.h"
#include "platform/win/SystemLibrary.h"
#include "platform/win/WinFile.h"
#include "platform/xmlexchange/XmlExchange.h"

namespace xmlx {

namespace {

constexpr int32_t kDefaultTimeout = 30000;
std::atomic<int32_t> timeoutMs{kDefaultTimeout};
// The end of the calling thread's posts (SetPostDeadline); none while it is the epoch.
thread_local std::chrono::steady_clock::time_point postDeadline{};

// The text as element content: markup characters escaped, the bytes no document carries blanks
// (its line breaks kept).
void Escape(const std::string& text, std::string* out) {
  for (char c : datatext::Carried(text, datatext::Lines::kSeveral)) {
    switch (c) {
      case '&': *out += "&amp;"; break;
      case '<': *out += "&lt;"; break;
      case '>': *out += "&gt;"; break;
      case '"': *out += "&quot;"; break;
      default: *out += c;
    }
  }
}

// The body kept so far; past kAnswerBound the transfer is cut (the rest is not read).
struct Collected {
  std::string* body;
  bool cut = false;
};

size_t Collect(char* data, size_t size, size_t count, void* out) {
  auto* collected = static_cast<Collected*>(out);
  const size_t n = size * count;
  const size_t room = kAnswerBound - collected->body->size();
  if (n > room) {
    collected->body->append(data, room);
    collected->cut = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  collected->body->append(data, n);
  return n;
}

// The post's whole time in milliseconds: the timeout, or less when the thread's deadline
// comes first (at least 1).
long PostTimeMs() {
  long ms = timeoutMs.load();
  if (postDeadline != std::chrono::steady_clock::time_point{}) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(postDeadline -
                                                                            std::chrono::steady_clock::now());
    ms = std::clamp<long>(static_cast<long>(left.count()), 1, ms);
  }
  return ms;
}

// libcurl, opened at the first post: the module's start does not load its tree of libraries.
// It stays loaded for the life of the process (SystemLibrary).
struct CurlEntries {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

struct LoadedCurl {
  CurlEntries entries;
  DWORD failure = 0;  // XMLX_DLL_NOT_FOUND or XMLX_ENTRY_NOT_FOUND; 0: loaded
  std::string error;
};

// Loaded at the first post (base/MadeOnce.h); loaded again in a forked child whose parent's
// thread was loading it.
forkfresh::MadeOnce<LoadedCurl> loadedCurl;
[[maybe_unused]] const bool curlAnewInChild = pthread_atfork(nullptr, nullptr, [] { loadedCurl.AnewInChild(); }) == 0;

const LoadedCurl& Curl() {
  return loadedCurl.Get([] {
    const LibraryCall loading(HeldLibrary::Http);
    LoadedCurl l;
    SystemLibrary library("libcurl.so.4");
#define EC_CURL_BIND(entry) library.Bind(l.entries.entry, "curl_" #entry)
    EC_CURL_BIND(global_init);
    EC_CURL_BIND(easy_init);
    EC_CURL_BIND(easy_setopt);
    EC_CURL_BIND(easy_perform);
    EC_CURL_BIND(easy_getinfo);
    EC_CURL_BIND(easy_strerror);
    EC_CURL_BIND(easy_cleanup);
    EC_CURL_BIND(slist_append);
    EC_CURL_BIND(slist_free_all);
#undef EC_CURL_BIND
    l.error = library.Error();
    if (!library.Loaded()) l.failure = XMLX_DLL_NOT_FOUND;
    else if (!l.error.empty()) l.failure = XMLX_ENTRY_NOT_FOUND;
    else l.entries.global_init(CURL_GLOBAL_DEFAULT);
    return l;
  });
}

}  // namespace

std::string Document(const std::string& root, int32_t mode, const std::vector<std::string>& values) {
  std::string out = "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n<" + root;
  if (root == "uzenet") out += " mod=\"" + std::to_string(mode) + "\"";
  out += ">\r\n";
  for (size_t i = 0; i < values.size(); ++i) {
    out += "<m n=\"" + std::to_string(i + 1) + "\">";
    Escape(values[i], &out);
    out += "</m>\r\n";
  }
  out += "</" + root + ">\r\n";
  return out;
}

bool WriteLocalCopy(const std::string& winPath, const std::string& document) {
  if (winPath.empty() || document.size() > 0xFFFFFFFFu) return false;
  return WinWriteWholeFile(winPath.c_str(), document.data(), static_cast<DWORD>(document.size())) != FALSE;
}

std::string Answer::LogText() const {
  if (!transportError.empty()) return "no answer: " + transportError;
  if (code == 0) return "HTTP " + std::to_string(status) + " accepted";
  char code_[16];
  std::snprintf(code_, sizeof code_, "%08lX", static_cast<unsigned long>(code));
  // The answer's first bytes, those outside printable ASCII as \xNN.
  constexpr size_t kShown = 80;
  std::string shown;
  for (size_t i = 0; i < body.size() && i < kShown; ++i) {
    const auto c = static_cast<unsigned char>(body[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    }
  }
  return "HTTP " + std::to_string(status) + " not accepted " + code_ + (cut ? " cut" : "") + ": \"" + shown +
         (body.size() > kShown ? "\"..." : "\"");
}

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kCodePrefix = "XMLX_";
constexpr size_t kCodeDigits = 8;

std::string_view WithoutLeadingBlanks(std::string_view text) {
  while (!text.empty() && classic::IsSpace(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view WithoutByteOrderMark(std::string_view body) {
  return body.substr(0, kByteOrderMark.size()) == kByteOrderMark ? body.substr(kByteOrderMark.size()) : body;
}

std::string_view WithoutBlanks(std::string_view text) {
  text = WithoutLeadingBlanks(text);
  while (!text.empty() && classic::IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The body's text: after a byte-order mark and blanks; in a document, its first element text
// that is not blank (markup, declarations and comments skipped).
std::string_view BodyText(std::string_view body) {
  body = WithoutLeadingBlanks(WithoutByteOrderMark(body));
  if (body.empty() || body.front() != '<') return body;
  size_t at = 0;
  while (at < body.size()) {
    if (body[at] == '<') {
      const bool comment = body.substr(at, 4) == "<!--";
      const size_t end = comment ? body.find("-->", at + 4) : body.find('>', at + 1);
      if (end == std::string_view::npos) return {};
      at = end + (comment ? 3 : 1);
      continue;
    }
    const size_t next = std::min(body.find('<', at), body.size());
    const std::string_view text = WithoutLeadingBlanks(body.substr(at, next - at));
    if (!text.empty()) return text;
    at = next;
  }
  return {};
}

}  // namespace

DWORD BodyCode(std::string_view body) {
  const std::string_view text = BodyText(body);
  if (text.size() < kCodePrefix.size() + kCodeDigits || !classic::SameIgnoringCase(text.substr(0, kCodePrefix.size()), kCodePrefix))
    return 0;
  const std::string_view digits = text.substr(kCodePrefix.size(), kCodeDigits);
  for (const char c : digits)
    if (!classic::IsXDigit(c)) return 0;
  if (text.size() > kCodePrefix.size() + kCodeDigits) {
    const char after = text[kCodePrefix.size() + kCodeDigits];
    if (classic::IsAlnum(after) || after == '_') return 0;
  }
  DWORD code = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), code, 16);
  return code;
}

DWORD AnswerCode(long status, std::string_view body, bool cut, Form form) {
  // An answer not read whole is no answer of the exchange's forms.
  if (cut) return XMLX_SEND_ERROR;
  if (const DWORD code = BodyCode(body)) return IsDocumentCode(code) || IsServerCode(code) ? code : DWORD{XMLX_SEND_ERROR};
  switch (status) {
    case 200: {
      if (form == Form::kRegistration) return 0;
      const std::string_view text = WithoutBlanks(WithoutByteOrderMark(body));
      // Anything else under 200 (a proxy's or a portal's page) says nothing of the document.
      return text.empty() || text == "OK" ? DWORD{0} : DWORD{XMLX_SEND_ERROR};
    }
    case 401:
    case 403:
    case 407:
      return XMLX_LOGIN_FAILED;
    case 404:
    case 405:
      return XMLX_INVALID_URL;
    default:
      // Without a code of the exchange an answer says nothing about the document.
      return XMLX_SEND_ERROR;
  }
}

Answer Post(const Session& session, const std::string& path, const std::string& document, Form form) {
  Answer answer;
  const LibraryCall sending(HeldLibrary::Http);
  const LoadedCurl& loaded = Curl();
  if (loaded.failure) {
    answer.code = loaded.failure;
    answer.transportError = loaded.error;
    return answer;
  }
  const CurlEntries& c = loaded.entries;
  CURL* curl = c.easy_init();
  if (!curl) {
    answer.code = XMLX_GENERAL_ERROR;
    answer.transportError = "curl_easy_init";
    return answer;
  }
  std::string url = session.url;
  if (!url.empty() && url.back() == '/') url.pop_back();
  url += path;
  curl_slist* headers = c.slist_append(nullptr, "Content-Type: text/xml; charset=windows-1250");
  headers = c.slist_append(headers, "Expect:");
  c.easy_setopt(curl, CURLOPT_URL, url.c_str());
  c.easy_setopt(curl, CURLOPT_POST, 1L);
  c.easy_setopt(curl, CURLOPT_POSTFIELDS, document.data());
  c.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(document.size()));
  c.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  Collected collected{&answer.body};
  c.easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  c.easy_setopt(curl, CURLOPT_WRITEDATA, &collected);
  // Connecting, sending and the answer all end within the post's time; a connection that
  // carries nothing for as long is dropped as well.
  const long timeMs = PostTimeMs();
  c.easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeMs);
  c.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeMs);
  c.easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  c.easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, timeMs / 1000));
  c.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  c.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  const std::string login = session.loginName + ":" + session.password;
  if (session.hasLogin) {
    c.easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    c.easy_setopt(curl, CURLOPT_USERPWD, login.c_str());
  }
  // The proxy only when one is named; otherwise no proxy, whatever the environment says.
  const std::string proxy = session.proxyAddr.empty()
                                ? std::string()
                                : session.proxyAddr + (session.proxyPort > 0 ? ":" + std::to_string(session.proxyPort) : "");
  const std::string proxyLogin = session.proxyUser + ":" + session.proxyPassword;
  c.easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
  if (!session.proxyAddr.empty() && !session.proxyUser.empty())
    c.easy_setopt(curl, CURLOPT_PROXYUSERPWD, proxyLogin.c_str());

  CURLcode result = c.easy_perform(curl);
  if (result == CURLE_WRITE_ERROR && collected.cut) result = CURLE_OK;  // read up to the bound
  answer.cut = collected.cut;
  if (result != CURLE_OK) {
    answer.transportError = c.easy_strerror(result);
    // A TLS handshake or certificate that fails is a connection that could not be made.
    const bool noConnection = result == CURLE_COULDNT_CONNECT || result == CURLE_COULDNT_RESOLVE_HOST ||
                              result == CURLE_COULDNT_RESOLVE_PROXY || result == CURLE_SSL_CONNECT_ERROR ||
                              result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_CERTPROBLEM ||
                              result == CURLE_SSL_CIPHER || result == CURLE_SSL_CACERT_BADFILE ||
                              result == CURLE_SSL_ENGINE_NOTFOUND;
    answer.code = noConnection ? XMLX_CONNECT_FAILED : XMLX_SEND_ERROR;
  } else {
    c.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.code = AnswerCode(answer.status, answer.body, answer.cut, form);
  }
  c.slist_free_all(headers);
  c.easy_cleanup(curl);
  return answer;
}

void SetTimeout(int32_t milliseconds) { timeoutMs = milliseconds > 0 ? milliseconds : kDefaultTimeout; }

void SetPostDeadline(int32_t milliseconds) {
  postDeadline = milliseconds > 0 ? std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds)
                                  : std::chrono::steady_clock::time_point{};
}

}  // namespace xmlx
