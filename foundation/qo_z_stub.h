// qo_z_stub packs a whole file held in memory into a compressed blob and
// unpacks it again. Blob layout (little-endian): "Q7", the uncompressed length
// as 32 bits, then a zlib stream (window bits 15, memory level 8, default
// strategy). At most 10 MiB of data are compressed. Failures throw
// QorExceptBaseArg 10016 (10011 for a blob without the magic) whose argument
// is the message; buffer is then null.
#pragma once

class qo_z_stub {
 public:
  // On success buffer holds the blob (new[]; the caller releases it with
  // delete[]) and *outLen its length.
  void compress(unsigned* outLen, const unsigned char* data, unsigned len, int level);
  // data/len: a whole blob. On success buffer holds the data and *outLen its
  // real length (at most the stored length). A stored length over 10 MiB is refused
  // (10016) before any memory is reserved.
  void uncompress(unsigned* outLen, const unsigned char* data, int len);

  unsigned char* buffer = nullptr;
};
