/* The host's side of the embedded database server for a host written in C (libqordbhost.so,
 * beside libqordbcli.so and the module): opening the server on a data folder, the station's
 * databases made and seeded once, by whichever process of the data folder comes first, the
 * module's settings file, connections.
 * The C++ interface is station/StationFiles.h over platform/qordb/QorDbHost.h; these calls go
 * through it.
 *
 * A host starts the module thus: QdbHostOpenServer on its data folder, QdbHostOpenStation,
 * on a new station QdbHostWriteSettings into the folder the host runs in (the module reads
 * ".\EcKulso.ini" of the current folder), QdbHostConnect, and EcInit with
 * QdbHostConnectionHandle of the connection and a non-null window (host/README.md). At the
 * end: EcDestroy, QdbHostDisconnect, QdbHostCloseServer.
 *
 * Calls that can fail answer 0 or a server status (10000 and above, dbclient/DbDescError.h);
 * when error is not null, errorSize bytes there receive the reason, NUL-terminated and cut to
 * fit (on success an empty text, or what the call found and set right that the host should
 * know of, one line each: a making's marker "station.making" beside files that no unfinished
 * making left, removed with the files kept; what the server's opening set aside or found,
 * qordb::OpenNotice: a log that was not its database's own, a database older than the
 * station's others). A call that fails while the server's own files have a problem
 * (QdbHostServerFileProblem) adds that problem's text to its reason. No call throws. A call
 * holds off the calling thread's cancellation until it returns (a station is never left
 * half-made). */
#ifndef QORDB_QORDBHOSTC_H
#define QORDB_QORDBHOSTC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What leaves libqordbhost.so; defined here only where the host has not defined it itself. */
#ifndef QDB_HOST_EXPORT
#if defined(__GNUC__)
#define QDB_HOST_EXPORT __attribute__((visibility("default")))
#else
#define QDB_HOST_EXPORT
#endif
#endif

/* Opens the server on a data folder (made when missing) and every database in it, settling
 * what a crash left part-way; opening again first closes what was open. While another process
 * makes the station there, it waits for the making to end (up to 30 seconds); what a making
 * that failed or was killed left is removed first (only the files its marker records it made:
 * beside others, the marker alone is removed and told, the files kept). Its answers, each with
 * its reason in error, and no other:
 *   0      open;
 *   10001  another process held the folder longer (the station is whole when it is tried
 *          again), kept the databases busy, or left a commit over several databases part-way
 *          longer: try again later;
 *   10006  the folder or a file in it cannot be written or is refused (rights, room, a file of
 *          the wrong kind, a folder path too long, a file system that cannot hold a station);
 *   10011  the folder or a database file cannot be read;
 *   10016  memory ran out;
 *   10017  a database file was made by another station's making than the folder's others
 *          (each such file named, nothing written): a file copied in from elsewhere;
 *   10064  an unexpected failure inside the server (its text);
 *   10065  a damaged or empty database file;
 *   10070  the folder holds some of the station's six databases but not all (naming each one
 *          missing; nothing is written into the folder then), a definition cannot be read, or a
 *          commit over several databases names a database file the folder does not hold. */
QDB_HOST_EXPORT int QdbHostOpenServer(const char* dataFolder, char* error, size_t errorSize);

/* The station's six databases in the open data folder, made once: one process of the folder
 * makes them while the others wait (up to 30 seconds; 10001 after that). A folder holding none
 * of them: they are created and the seed data of seedFolder loaded, then the host's own seed
 * files of hostSeedFolder (null or "" for none; *.seed, schema/README.md), every seed read and
 * checked before anything is made (10027 for one that cannot be used, or that gives a key
 * another gives); a making that fails removes what it made, the server opened on the folder
 * again. A folder holding all six: they are brought to today's definitions, all or none; the
 * server opens again first when another process made them after QdbHostOpenServer (the
 * connections made before end then). A folder holding some: 10070 naming the missing ones,
 * nothing created or written. 10004 when the server is not open. *created (when not null) is 1
 * when this created the databases or tried to, else 0. */
QDB_HOST_EXPORT int QdbHostOpenStation(const char* seedFolder, const char* hostSeedFolder, int* created, char* error,
                                       size_t errorSize);

/* Writes the module's settings file settingsFile (the host's ".\EcKulso.ini") coded, as the
 * module reads it, from a template in plain text (share/ecdll/station/EcKulso.ini of the
 * installation). 0, or 10006 when the template cannot be read or the file written. */
QDB_HOST_EXPORT int QdbHostWriteSettings(const char* templateFile, const char* settingsFile, char* error,
                                         size_t errorSize);

/* A new connection: a small positive handle, or 0 when the server is not open. */
QDB_HOST_EXPORT int QdbHostConnect(void);

/* Ends a connection (its open transaction rolled back, its locks released): 0, or 10015 for
 * an unknown handle. */
QDB_HOST_EXPORT int QdbHostDisconnect(int connection);

/* Disconnects every connection and closes the files; harmless when nothing is open. */
QDB_HOST_EXPORT void QdbHostCloseServer(void);

/* 1 while the server is open, else 0. */
QDB_HOST_EXPORT int QdbHostIsOpen(void);

/* Whether the server's own files are as the open server found them: 0, or 10006 while one has a
 * problem, with its text in error: the file ("commit.lock", "locks"), what became of it (removed
 * or replaced by another file while the server had it open: reads, saves or record locks are
 * refused until the server is opened again; cut short: it heals itself), and what to do. A
 * process sees such a problem at its next read of a changed database, write, save or record
 * lock; the module's calls tell the same text after their own (EcGetErrText). */
QDB_HOST_EXPORT int QdbHostServerFileProblem(char* error, size_t errorSize);

/* The connection as EcInit takes it (its hostDb argument). */
static inline void* QdbHostConnectionHandle(int connection) { return (void*)(intptr_t)connection; }

#ifdef __cplusplus
}
#endif

#endif
