// A system library opened when first needed rather than with the module: libcurl and cairo
// each bring a tree of libraries that the module's start does not use. Once opened it stays
// loaded for the life of the process (the libraries under it keep thread-local data and
// global state).
#pragma once

#include <string>

inline namespace ecwin {

class SystemLibrary {
 public:
  // Opens the library by its soname ("libcurl.so.4"); a failure is kept in Error().
  explicit SystemLibrary(const char* soname);

  // Binds entry to the library's symbol name; a missing symbol leaves it null and is kept
  // in Error() (the first failure only).
  template <class Fn>
  void Bind(Fn*& entry, const char* name) {
    entry = reinterpret_cast<Fn*>(Symbol(name));
  }

  bool Loaded() const { return handle_ != nullptr; }
  // Empty while the library and every entry bound so far were found.
  const std::string& Error() const { return error_; }

 private:
  void* Symbol(const char* name);

  std::string soname_;
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace ecwin
