#include "host/vault_stream.h"

#include <openssl/evp.h>
#include <unistd.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "connector/platform/io.h"
#include "host/crew.h"

namespace tessavin::host {

namespace {

// Threads beside the caller's, one for each job of a round but the first:
// the caller hashes, the longest job, while the others encode the chunk in
// two halves, read the next one and write the one before. All of them share
// the second read.
constexpr std::size_t kHelpers = 4;
// The second read goes in this many parts of the file, one per thread.
constexpr std::size_t kParts = kHelpers + 1;
// The second read's reads: small enough to stay in the processor's cache
// between the read and the hash.
constexpr std::size_t kSecondReadBlock = 64u << 10;

constexpr std::string_view kHead = "{\"data\":\"";
constexpr std::string_view kMiddle = "\",\"index\":";
constexpr std::string_view kTail = ",\"type\":\"vaultChunk\"}";
constexpr std::size_t kMaxIndexDigits = 20;

constexpr std::size_t base64Size(std::size_t bytes) { return 4 * ((bytes + 2) / 3); }

constexpr std::size_t kLargestMessage = sizeof(std::uint32_t) + kHead.size() +
                                        base64Size(vaultChunkSize) + kMiddle.size() +
                                        kMaxIndexDigits + kTail.size();

// Base64 of `size` bytes into exactly base64Size(size) characters at `at`,
// and nothing after them: the library's encoder ends with a NUL, which would
// land on what another thread writes or what was laid out already.
void encodeBase64(char* at, const unsigned char* data, std::size_t size) {
  if (size == 0) return;
  const std::size_t lead = (size - 1) / 3 * 3;  // whole groups, all but the last group
  auto* to = reinterpret_cast<unsigned char*>(at);
  if (lead > 0) EVP_EncodeBlock(to, data, static_cast<int>(lead));
  unsigned char last[5];
  EVP_EncodeBlock(last, data + lead, static_cast<int>(size - lead));
  std::memcpy(to + lead / 3 * 4, last, 4);
}

// One vaultChunk message, framed, in a buffer kept from chunk to chunk. The
// text is what the JSON writer makes of the message (keys in sorted order,
// base64 needing no escapes), without going through it. Everything but the
// base64 is laid out first; the base64 then goes in, in parts that threads
// may write at once.
class ChunkMessage {
 public:
  // Room for the largest message at once, left untouched until written.
  ChunkMessage() : bytes_(new char[kLargestMessage]) {}

  void layOut(long long index, std::size_t size) {
    char number[kMaxIndexDigits];
    char* numberEnd = std::to_chars(number, number + sizeof number, index).ptr;
    const auto body = kHead.size() + base64Size(size) + kMiddle.size() +
                      static_cast<std::size_t>(numberEnd - number) + kTail.size();
    char* at = bytes_.get();
    const auto length = static_cast<std::uint32_t>(body);
    std::memcpy(at, &length, sizeof length);
    at = std::copy(kHead.begin(), kHead.end(), at + sizeof length);
    at = std::copy(kMiddle.begin(), kMiddle.end(), at + base64Size(size));
    at = std::copy(number, numberEnd, at);
    at = std::copy(kTail.begin(), kTail.end(), at);
    size_ = static_cast<std::size_t>(at - bytes_.get());
  }

  // The base64 of data[from, to), `from` a multiple of 3.
  void encode(const unsigned char* data, std::size_t from, std::size_t to) {
    encodeBase64(bytes_.get() + sizeof(std::uint32_t) + kHead.size() + from / 3 * 4, data + from,
                 to - from);
  }

  std::string_view bytes() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
};

struct DigestDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// The stream as rounds. In round r, at once: chunk r is read into one slot;
// chunk r - 1, read in the round before, is hashed and encoded from the
// other slot into its message; the message of chunk r - 2 is written. Each
// job touches only its own slot's bytes, so the rounds need no other lock.
// After the last chunk the file is read again, in parts at once, and each
// part's hash compared with the hash of the same bytes from the first read.
class Streamer {
 public:
  Streamer(int fd, unsigned long long size, ByteSink& out)
      : fd_(fd),
        size_(size),
        chunks_((size + vaultChunkSize - 1) / vaultChunkSize),
        chunksPerPart_(std::max<unsigned long long>(1, (chunks_ + kParts - 1) / kParts)),
        out_(out),
        digest_(EVP_MD_CTX_new()),
        againBlocks_(new unsigned char[kParts * kSecondReadBlock]),
        crew_(kHelpers) {
    for (auto& slot : slots_) slot.resize(vaultChunkSize);
    for (auto& state : firstRead_) XXH3_128bits_reset(&state);
  }

  StreamResult run();

 private:
  enum class Job { hash, encodeFirstHalf, encodeSecondHalf, write, read };
  enum class Read { chunk, end, grew, failed };

  void doJob(Job job);
  void read();
  void readAgain(std::size_t part);
  std::size_t slot(long long index) const { return static_cast<std::size_t>(index % 2); }
  std::size_t part(long long index) const {
    return static_cast<std::size_t>(static_cast<unsigned long long>(index) / chunksPerPart_);
  }

  const int fd_;
  const unsigned long long size_;
  const unsigned long long chunks_;
  const unsigned long long chunksPerPart_;
  ByteSink& out_;
  std::unique_ptr<EVP_MD_CTX, DigestDeleter> digest_;

  std::vector<unsigned char> slots_[2];
  std::size_t filled_[2] = {0, 0};
  ChunkMessage messages_[2];
  XXH3_state_t firstRead_[kParts];

  // This round's work.
  long long reading_ = 0;
  long long hashing_ = -1;
  long long writing_ = -1;
  // What the jobs found.
  unsigned long long read_ = 0;  // bytes read so far
  Read readResult_ = Read::end;
  int readError_ = 0;
  bool writeFailed_ = false;
  enum class Again { same, other, failed };
  Again again_[kParts] = {};
  int againError_[kParts] = {};
  std::unique_ptr<unsigned char[]> againBlocks_;  // one block for each part

  Crew crew_;
};

void Streamer::doJob(Job job) {
  switch (job) {
    case Job::hash:
      EVP_DigestUpdate(digest_.get(), slots_[slot(hashing_)].data(), filled_[slot(hashing_)]);
      break;
    case Job::encodeFirstHalf:
    case Job::encodeSecondHalf: {
      const std::size_t filled = filled_[slot(hashing_)];
      const std::size_t half = filled / 2 / 3 * 3;
      messages_[slot(hashing_)].encode(slots_[slot(hashing_)].data(),
                                       job == Job::encodeFirstHalf ? 0 : half,
                                       job == Job::encodeFirstHalf ? half : filled);
      break;
    }
    case Job::write:
      writeFailed_ = !out_.write(messages_[slot(writing_)].bytes());
      break;
    case Job::read:
      read();
      break;
  }
}

void Streamer::read() {
  std::vector<unsigned char>& into = slots_[slot(reading_)];
  const long n = platform::readFull(fd_, into.data(), into.size());
  if (n < 0) {
    readError_ = errno;
    readResult_ = Read::failed;
    return;
  }
  const auto filled = static_cast<std::size_t>(n);
  if (filled == 0) {
    readResult_ = Read::end;
  } else if (read_ + filled > size_) {
    readResult_ = Read::grew;
  } else {
    read_ += filled;
    filled_[slot(reading_)] = filled;
    XXH3_128bits_update(&firstRead_[part(reading_)], into.data(), filled);
    readResult_ = Read::chunk;
  }
}

void Streamer::readAgain(std::size_t part) {
  again_[part] = Again::same;
  const unsigned long long first = part * chunksPerPart_;
  const unsigned long long last = std::min(chunks_, first + chunksPerPart_);
  if (first >= last) return;
  const auto begin = static_cast<off_t>(first * vaultChunkSize);
  const auto end = static_cast<off_t>(std::min<unsigned long long>(size_, last * vaultChunkSize));
  unsigned char* block = againBlocks_.get() + part * kSecondReadBlock;
  XXH3_state_t state;
  XXH3_128bits_reset(&state);
  for (off_t at = begin; at < end;) {
    const auto want =
        static_cast<std::size_t>(std::min<off_t>(end - at, static_cast<off_t>(kSecondReadBlock)));
    const ssize_t n = platform::retryOnInterrupt([&] { return ::pread(fd_, block, want, at); });
    if (n < 0) {
      againError_[part] = errno;
      again_[part] = Again::failed;
      return;
    }
    if (n == 0) {  // cut short since the first read
      again_[part] = Again::other;
      return;
    }
    XXH3_128bits_update(&state, block, static_cast<std::size_t>(n));
    at += n;
  }
  again_[part] = XXH128_isEqual(XXH3_128bits_digest(&state), XXH3_128bits_digest(&firstRead_[part]))
                     ? Again::same
                     : Again::other;
}

StreamResult Streamer::run() {
  if (!digest_ || EVP_DigestInit_ex(digest_.get(), EVP_sha256(), nullptr) != 1)
    return {StreamResult::End::noDigest};

  Job jobs[5];
  const std::function<void(std::size_t)> runJob = [&](std::size_t i) { doJob(jobs[i]); };
  bool reading = true;
  bool grew = false;
  bool failed = false;
  long long next = 0;
  std::optional<long long> toHash;
  std::optional<long long> toWrite;
  for (;;) {
    std::size_t count = 0;
    if (toHash) {
      hashing_ = *toHash;
      messages_[slot(hashing_)].layOut(hashing_, filled_[slot(hashing_)]);
      jobs[count++] = Job::hash;
      jobs[count++] = Job::encodeFirstHalf;
      jobs[count++] = Job::encodeSecondHalf;
    }
    if (reading) {
      reading_ = next;
      jobs[count++] = Job::read;
    }
    if (toWrite) {
      writing_ = *toWrite;
      jobs[count++] = Job::write;
    }
    if (count == 0) break;
    crew_.run(count, runJob);
    if (writeFailed_) return {StreamResult::End::writeFailed};
    toWrite = toHash;
    toHash.reset();
    if (!reading) continue;
    switch (readResult_) {
      case Read::chunk:
        toHash = next++;
        // A short read means the end: no read past it, as no reader would.
        reading = filled_[slot(*toHash)] == vaultChunkSize;
        break;
      case Read::end:
        reading = false;
        break;
      case Read::grew:
        reading = false;
        grew = true;
        break;
      case Read::failed:
        reading = false;
        failed = true;
        break;
    }
  }
  if (failed) return {StreamResult::End::readFailed, readError_};
  if (grew || read_ != size_) return {StreamResult::End::changed};

  crew_.run(kParts, [this](std::size_t part) { readAgain(part); });
  for (std::size_t part = 0; part < kParts; ++part) {
    if (again_[part] == Again::failed) return {StreamResult::End::readFailed, againError_[part]};
  }
  for (Again again : again_) {
    if (again == Again::other) return {StreamResult::End::changed};
  }

  StreamResult result{StreamResult::End::sent};
  unsigned int digestSize = 0;
  EVP_DigestFinal_ex(digest_.get(), result.sha256.data(), &digestSize);
  return result;
}

}  // namespace

std::size_t largestChunkMessage() { return kLargestMessage; }

StreamResult streamVault(int fd, unsigned long long size, ByteSink& out) {
  return Streamer(fd, size, out).run();
}

}  // namespace tessavin::host
