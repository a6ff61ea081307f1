// Calls into libraries whose own locks a forked child cannot make anew: the PDF renderer with its
// fonts (cairo, fontconfig), the HTTP client (libcurl) and the C library's time and locale
// functions. A thread of the parent inside one at the fork may have left its lock held in the
// child, where nobody lets it go: the child's next call into that library would wait for ever.
// Each such call is marked for its length; a child forked meanwhile knows it at once.
#pragma once

#include <string>

inline namespace ecwin {

enum class HeldLibrary { Print, Http, TimeLocale };

// Marks the calling thread inside the library for the scope's life. Takes no lock.
class LibraryCall {
 public:
  explicit LibraryCall(HeldLibrary library);
  ~LibraryCall();
  LibraryCall(const LibraryCall&) = delete;
  LibraryCall& operator=(const LibraryCall&) = delete;

 private:
  HeldLibrary library_;
};

// In a child forked (also from a child of a child) while another thread of its parent was inside
// one of them: the libraries by name ("cairo, fontconfig", ...), joined by "; "; empty otherwise.
std::string LibrariesHeldAtFork();

}  // namespace ecwin
