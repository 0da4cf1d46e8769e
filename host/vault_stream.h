// Sending the vault file as vaultChunk messages, and knowing afterwards
// whether the bytes sent are the file's.
#ifndef TESSAVIN_HOST_VAULT_STREAM_H
#define TESSAVIN_HOST_VAULT_STREAM_H

#include <array>
#include <cstddef>
#include <functional>

#include "host/native_messaging.h"

namespace tessavin::host {

// File bytes per vaultChunk message: base64 and the wrapping keep the message
// well below the 1 MiB a browser takes from a host.
inline constexpr std::size_t vaultChunkSize = 512u << 10;

// The largest vaultChunk message, its length prefix included.
std::size_t largestChunkMessage();

struct StreamResult {
  enum class End {
    sent,         // every byte was sent, and read again the same
    changed,      // more or fewer than the expected bytes, or other bytes the second time
    readFailed,   // a read failed with `error` (EAGAIN: no thread to write with)
    writeFailed,  // the sink failed; nothing more may be written
    noDigest,     // the digest could not be set up; nothing was sent
  };
  End end;
  int error = 0;
  std::array<unsigned char, 32> sha256{};  // of the bytes sent, when `end` is sent
};

// Sends the file open at `fd`, from its start (its offset is neither used nor
// moved), which should hold `size` bytes, as vaultChunk messages (index 0,
// 1, ...) to `out`, and says whether they are the file's. Once the first
// read has reached the end, `betweenReads` is called (when given), and then
// the whole file is read a second time; the two reads must agree, byte for
// byte (compared by a 128-bit xxh3 hash of each 4 MiB). What a writer changes
// between the two reads of a byte shows, whatever the file system's clock; a
// file torn by a writer midway through an in-place rewrite for as long as
// both reads last cannot show, to this or any reader.
//
// One second thread encodes and writes the messages while this one reads and
// hashes, fed chunk by chunk through a queue; both then take parts of the
// second read until none is left.
// `out` is written from that thread only, and every write has returned when
// streamVault() does. Memory stays the same whatever the size: three chunks
// and one message.
StreamResult streamVault(int fd, unsigned long long size, ByteSink& out,
                         const std::function<void()>& betweenReads = {});

}  // namespace tessavin::host

#endif
