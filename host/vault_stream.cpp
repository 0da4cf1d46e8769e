#include "host/vault_stream.h"

#include <openssl/evp.h>
#include <unistd.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "connector/platform/io.h"

namespace tessavin::host {

namespace {

// Chunk buffers: one being read, one waiting, one being sent.
constexpr std::size_t kChunkBuffers = 3;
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

// Standard padded base64 of `size` bytes into exactly base64Size(size)
// characters at `at`, and nothing after them: the library's encoder ends
// with a NUL, which would land on what was laid out after the base64.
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
// base64 needing no escapes), without going through it.
class ChunkMessage {
 public:
  ChunkMessage() : bytes_(new char[kLargestMessage]) {}

  void set(long long index, const unsigned char* data, std::size_t size) {
    char number[kMaxIndexDigits];
    char* numberEnd = std::to_chars(number, number + sizeof number, index).ptr;
    const auto body = kHead.size() + base64Size(size) + kMiddle.size() +
                      static_cast<std::size_t>(numberEnd - number) + kTail.size();
    char* at = bytes_.get();
    const auto length = static_cast<std::uint32_t>(body);
    std::memcpy(at, &length, sizeof length);
    at = std::copy(kHead.begin(), kHead.end(), at + sizeof length);
    encodeBase64(at, data, size);
    at = std::copy(kMiddle.begin(), kMiddle.end(), at + base64Size(size));
    at = std::copy(number, numberEnd, at);
    at = std::copy(kTail.begin(), kTail.end(), at);
    size_ = static_cast<std::size_t>(at - bytes_.get());
  }

  std::string_view bytes() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
};

// At most `capacity` items handed from one thread to another. After close(),
// push() refuses and pop() hands out what is left, then nothing.
template <typename T>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}

  // Waits for room; false once the queue is closed.
  bool push(T item) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return closed_ || items_.size() < capacity_; });
    if (closed_) return false;
    items_.push_back(std::move(item));
    ready_.notify_one();
    return true;
  }

  // Waits for an item; nothing once the queue is closed and empty.
  std::optional<T> pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !items_.empty(); });
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    room_.notify_one();
    return item;
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
    room_.notify_all();
  }

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<T> items_;
  bool closed_ = false;
};

struct DigestDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// The second read goes in segments of this many bytes, each compared on its
// own with the same bytes of the first read; the two threads take the next
// segment that is left until none is, so neither waits for the other.
constexpr unsigned long long kSegment = 8 * vaultChunkSize;

// What one thread's share of the second read found.
struct Reread {
  enum class Outcome { same, other, failed };
  Outcome outcome = Outcome::same;
  int error = 0;
};

// The stream: this thread reads each chunk and hashes it with SHA-256 for
// the digest sent, then hands it to the sending thread, which hashes it with
// xxh3 (a segment at a time) for the second read's comparison, encodes it
// into its message and writes that. Once the first read is over, both
// threads read the file again; the hashes of the two reads are compared
// once both are done.
class Streamer {
 public:
  Streamer(int fd, unsigned long long size, ByteSink& out)
      : fd_(fd),
        size_(size),
        segments_((size + kSegment - 1) / kSegment),
        out_(out),
        digest_(EVP_MD_CTX_new()) {}

  StreamResult run(const std::function<void()>& betweenReads);

 private:
  struct Task {
    bool readAgain = false;  // the sending thread's share of the second read
    std::size_t buffer = 0;
    std::size_t filled = 0;
    long long index = 0;
  };

  void send();
  Reread readAgain();

  const int fd_;
  const unsigned long long size_;
  const unsigned long long segments_;
  ByteSink& out_;
  std::unique_ptr<EVP_MD_CTX, DigestDeleter> digest_;
  std::vector<unsigned char> buffers_[kChunkBuffers];
  BoundedQueue<std::size_t> free_{kChunkBuffers};
  BoundedQueue<Task> toSend_{kChunkBuffers};

  // Each segment's hash: of the first read (made by the sending thread) and
  // of the second (each by the thread that took the segment), compared after
  // the sending thread is joined.
  std::vector<XXH128_hash_t> firstRead_;
  std::vector<XXH128_hash_t> secondRead_;
  std::atomic<unsigned long long> nextSegment_{0};
  // The sending thread's own, read by this one after joining it.
  bool writeFailed_ = false;
  Reread sendersShare_;
};

Reread Streamer::readAgain() {
  std::vector<unsigned char> block(kSecondReadBlock);
  for (unsigned long long k = nextSegment_++; k < segments_; k = nextSegment_++) {
    const unsigned long long end = std::min(size_, (k + 1) * kSegment);
    XXH3_state_t state;
    XXH3_128bits_reset(&state);
    for (unsigned long long at = k * kSegment; at < end;) {
      const auto want =
          static_cast<std::size_t>(std::min<unsigned long long>(end - at, block.size()));
      const long n = platform::readFullAt(fd_, block.data(), want, static_cast<off_t>(at));
      if (n < 0) return {Reread::Outcome::failed, errno};
      if (n == 0) return {Reread::Outcome::other, 0};  // cut short since the first read
      XXH3_128bits_update(&state, block.data(), static_cast<std::size_t>(n));
      at += static_cast<unsigned long long>(n);
    }
    secondRead_[k] = XXH3_128bits_digest(&state);
  }
  return {};
}

void Streamer::send() {
  ChunkMessage message;
  XXH3_state_t segment;
  XXH3_128bits_reset(&segment);
  while (std::optional<Task> task = toSend_.pop()) {
    if (task->readAgain) {
      // The last segment ends with the file, short of a whole segment or not.
      if (firstRead_.size() < segments_) firstRead_.push_back(XXH3_128bits_digest(&segment));
      sendersShare_ = readAgain();
      continue;
    }
    const unsigned char* bytes = buffers_[task->buffer].data();
    XXH3_128bits_update(&segment, bytes, task->filled);
    if ((static_cast<unsigned long long>(task->index) + 1) * vaultChunkSize % kSegment == 0) {
      firstRead_.push_back(XXH3_128bits_digest(&segment));
      XXH3_128bits_reset(&segment);
    }
    message.set(task->index, bytes, task->filled);
    if (!out_.write(message.bytes())) {
      writeFailed_ = true;
      free_.close();
      toSend_.close();
      return;
    }
    free_.push(task->buffer);
  }
}

StreamResult Streamer::run(const std::function<void()>& betweenReads) {
  if (!digest_ || EVP_DigestInit_ex(digest_.get(), EVP_sha256(), nullptr) != 1)
    return {StreamResult::End::noDigest};
  for (std::size_t b = 0; b < kChunkBuffers; ++b) {
    buffers_[b].resize(vaultChunkSize);
    free_.push(b);
  }
  std::thread sender;
  try {
    sender = std::thread([this] { send(); });
  } catch (const std::system_error&) {
    return {StreamResult::End::readFailed, EAGAIN};
  }

  enum class Ended { reading, atEnd, grew, failed };
  Ended ended = Ended::reading;
  int readError = 0;
  unsigned long long read = 0;
  for (long long index = 0; ended == Ended::reading; ++index) {
    const std::optional<std::size_t> buffer = free_.pop();
    if (!buffer) break;  // the sending thread stopped on a failed write
    unsigned char* into = buffers_[*buffer].data();
    const long n = platform::readFullAt(fd_, into, vaultChunkSize, static_cast<off_t>(read));
    if (n < 0) {
      readError = errno;
      ended = Ended::failed;
      break;
    }
    const auto filled = static_cast<std::size_t>(n);
    if (filled == 0) {
      ended = Ended::atEnd;
      break;
    }
    if (read + filled > size_) {
      ended = Ended::grew;
      break;
    }
    read += filled;
    EVP_DigestUpdate(digest_.get(), into, filled);
    // A short read means the end: no read past it, as no reader would.
    if (filled < vaultChunkSize) ended = Ended::atEnd;
    if (!toSend_.push({false, *buffer, filled, index})) break;
  }

  const bool whole = ended == Ended::atEnd && read == size_;
  Reread mine;
  if (whole) {
    if (betweenReads) betweenReads();
    secondRead_.resize(static_cast<std::size_t>(segments_));
    toSend_.push({true});
    mine = readAgain();
  }
  toSend_.close();
  sender.join();

  if (writeFailed_) return {StreamResult::End::writeFailed};
  if (ended == Ended::failed) return {StreamResult::End::readFailed, readError};
  if (!whole) return {StreamResult::End::changed};
  for (const Reread& share : {mine, sendersShare_}) {
    if (share.outcome == Reread::Outcome::failed)
      return {StreamResult::End::readFailed, share.error};
  }
  if (mine.outcome != Reread::Outcome::same || sendersShare_.outcome != Reread::Outcome::same)
    return {StreamResult::End::changed};
  for (std::size_t k = 0; k < secondRead_.size(); ++k) {
    if (!XXH128_isEqual(firstRead_[k], secondRead_[k])) return {StreamResult::End::changed};
  }

  StreamResult result{StreamResult::End::sent};
  unsigned int digestSize = 0;
  EVP_DigestFinal_ex(digest_.get(), result.sha256.data(), &digestSize);
  return result;
}

}  // namespace

std::size_t largestChunkMessage() { return kLargestMessage; }

StreamResult streamVault(int fd, unsigned long long size, ByteSink& out,
                         const std::function<void()>& betweenReads) {
  return Streamer(fd, size, out).run(betweenReads);
}

}  // namespace tessavin::host
