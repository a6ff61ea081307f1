// A host's own string and form classes and Windows API functions, at global scope as a host
// ported from the same era has them, named and shaped as the form library's and the Windows
// layer's own (host/tests/CHostNames.c, scripts/tests/exports_test.sh). The module must never
// call them: each member and function stops the host if anything calls it.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void Called(const char* name) {
  std::fprintf(stderr, "CHost: the host's own %s was called\n", name);
  std::abort();
}

}  // namespace

class AnsiString {
 public:
  AnsiString(const char* text);
  const char* c_str() const;
  int Length() const;

 private:
  std::string text_;
};
AnsiString::AnsiString(const char* text) : text_(text) { Called("AnsiString::AnsiString"); }
const char* AnsiString::c_str() const { Called("AnsiString::c_str"); }
int AnsiString::Length() const { Called("AnsiString::Length"); }

class TComponent;
class TCustomForm {
 public:
  explicit TCustomForm(TComponent* owner);
  virtual ~TCustomForm();
  int ShowModal();
  void Close();
  virtual bool CloseQuery();
};
TCustomForm::TCustomForm(TComponent*) { Called("TCustomForm::TCustomForm"); }
TCustomForm::~TCustomForm() { Called("TCustomForm::~TCustomForm"); }
int TCustomForm::ShowModal() { Called("TCustomForm::ShowModal"); }
void TCustomForm::Close() { Called("TCustomForm::Close"); }
bool TCustomForm::CloseQuery() { Called("TCustomForm::CloseQuery"); }

class TForm : public TCustomForm {
 public:
  using TCustomForm::TCustomForm;
};

class TApplication {
 public:
  TApplication();
  virtual ~TApplication();
  void ProcessMessages();
  void Idle();
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags);
};
TApplication::TApplication() { Called("TApplication::TApplication"); }
TApplication::~TApplication() { Called("TApplication::~TApplication"); }
void TApplication::ProcessMessages() { Called("TApplication::ProcessMessages"); }
void TApplication::Idle() { Called("TApplication::Idle"); }
int TApplication::MessageBox(const std::string&, const std::string&, unsigned) { Called("TApplication::MessageBox"); }

struct OVERLAPPED;
unsigned GetLastError();
unsigned GetLastError() { Called("GetLastError()"); }
void SetLastError(unsigned);
void SetLastError(unsigned) { Called("SetLastError(unsigned)"); }
int CloseHandle(void*);
int CloseHandle(void*) { Called("CloseHandle(void*)"); }
int WriteFile(void*, const void*, unsigned, unsigned*, OVERLAPPED*);
int WriteFile(void*, const void*, unsigned, unsigned*, OVERLAPPED*) { Called("WriteFile(...)"); }
int MessageBoxA(void*, const char*, const char*, unsigned);
int MessageBoxA(void*, const char*, const char*, unsigned) { Called("MessageBoxA(...)"); }
