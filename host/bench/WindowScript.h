// What the benchmark plays on its stations (host/bench/EcBench.cpp) and how it copies a station
// for each play; the host's tests play the same script once, untimed, on a small grown station.
#pragma once

#include <string>

namespace bench {

// The whole text of a file; std::runtime_error when it cannot be read (a script never plays
// short).
std::string ReadText(const std::string& file);

// The scenario the benchmark plays: the demo up to its end, with reports the reports over the
// last whole month and over the twelve months ending with it (host/bench/reports.txt), then
// the end. "say #phase NAME" lines name the calls that follow. A fresh station has no history
// for the reports to show: it plays the demo alone.
std::string WindowScript(bool reports = true);

// Copies the station in the folder from into the folder to, which must not exist yet: each
// file with its last-write time, so that the medium's messages stand as old as in the station
// copied. A link or any entry other than a plain file or a folder is refused (a station holds
// none), before anything is copied. The copy is on the disk when it returns (SyncStation), so
// that its write-back is not paid inside what is measured on it.
void CopyStation(const std::string& from, const std::string& to);

// Every file and folder of the station in folder written to the disk (fsync each); a station
// grown, made or copied is synced so before anything is timed on it. std::runtime_error naming
// a file that cannot be.
void SyncStation(const std::string& folder);

}  // namespace bench
