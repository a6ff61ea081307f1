// What a DbDescError thrown by a call carried: for tests of the database client and of the
// code above it.
#pragma once

#include <functional>
#include <string>

#include "dbclient/DbDescError.h"

namespace dbtest {

// The code, arguments and position of the DbDescError f throws; code 0 when it throws none.
struct Thrown {
  int code = 0;
  StrVector args;
  std::string file;
  std::string function;

  std::string Arg() const { return args.empty() ? std::string() : std::string(args[0]); }
};

inline Thrown Catch(const std::function<void()>& f) {
  Thrown t;
  try {
    f();
  } catch (const DbDescError& e) {
    t.code = e.GetCode();
    t.args = e.GetArgs();
    t.file = e.GetPos().file;
    t.function = e.GetPos().function;
  }
  return t;
}

}  // namespace dbtest
