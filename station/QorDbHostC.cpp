#include "station/QorDbHostC.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "platform/qordb/QorDbHost.h"
#include "platform/win/CancelHeldOff.h"
#include "station/StationFiles.h"

namespace {

constexpr int kStatusServerFault = 10064;

// The reason into the caller's buffer, cut to fit; the status passes through.
int Tell(int status, const std::string& why, char* error, size_t errorSize) {
  if (error && errorSize > 0) {
    const size_t length = std::min(why.size(), errorSize - 1);
    std::memcpy(error, why.data(), length);
    error[length] = '\0';
  }
  return status;
}

// Runs work (which answers a status and fills why: the reason of a failure, or on success what
// the host is told of, else nothing); nothing it throws reaches the C caller, and the caller's
// cancellation waits for its end (a station is never left half-made).
template <class Work>
int Guarded(char* error, size_t errorSize, int thrownStatus, Work work) {
  const CancelHeldOff heldOff;
  std::string why;
  int status;
  try {
    status = work(why);
  } catch (const std::exception& e) {
    status = thrownStatus;
    why = e.what();
  } catch (...) {
    status = thrownStatus;
    why = "unknown failure";
  }
  // A failure while the server's own files have a problem tells it too.
  if (status != 0)
    if (const std::string problem = qordb::ServerFileProblem(); !problem.empty())
      why += (why.empty() ? "" : "; ") + problem;
  return Tell(status, why, error, errorSize);
}

std::string Text(const char* text) { return text ? text : ""; }

}  // namespace

extern "C" {

int QdbHostOpenServer(const char* dataFolder, char* error, size_t errorSize) {
  return Guarded(error, errorSize, kStatusServerFault, [&](std::string& why) {
    if (!dataFolder || !*dataFolder) {
      why = "no data folder given";
      return station::kStatusWrite;
    }
    std::string notice;
    const int status = station::OpenServer(dataFolder, &why, &notice);
    if (status == 0) why = notice;
    return status;
  });
}

int QdbHostOpenStation(const char* seedFolder, const char* hostSeedFolder, int* created, char* error,
                       size_t errorSize) {
  bool creating = false;
  const int status = Guarded(error, errorSize, kStatusServerFault, [&](std::string& why) {
    std::string notice;
    const int status = station::OpenStationDatabases(Text(seedFolder), Text(hostSeedFolder), &creating, &why, &notice);
    if (status == 0) why = notice;
    return status;
  });
  if (created) *created = creating ? 1 : 0;
  return status;
}

int QdbHostWriteSettings(const char* templateFile, const char* settingsFile, char* error, size_t errorSize) {
  return Guarded(error, errorSize, station::kStatusWrite, [&](std::string&) {
    station::WriteSettings(Text(templateFile), Text(settingsFile));
    return 0;
  });
}

int QdbHostConnect(void) {
  const CancelHeldOff heldOff;
  try {
    return qordb::Connect();
  } catch (...) {
    return 0;
  }
}

int QdbHostDisconnect(int connection) {
  const CancelHeldOff heldOff;
  try {
    return qordb::Disconnect(connection);
  } catch (...) {
    return kStatusServerFault;
  }
}

void QdbHostCloseServer(void) {
  const CancelHeldOff heldOff;
  try {
    qordb::CloseServer();
  } catch (...) {
  }
}

int QdbHostIsOpen(void) { return qordb::IsOpen() ? 1 : 0; }

int QdbHostServerFileProblem(char* error, size_t errorSize) {
  return Guarded(error, errorSize, kStatusServerFault, [](std::string&) {
    return qordb::ServerFileProblem().empty() ? 0 : station::kStatusWrite;
  });
}

}  // extern "C"
