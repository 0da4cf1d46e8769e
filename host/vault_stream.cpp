#include "host/vault_stream.h"

#include <openssl/evp.h>
#include <unistd.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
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
    // The encoder ends its text with a NUL, which the next copy overwrites.
    if (size > 0)
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(at), data, static_cast<int>(size));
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

// The second read of one half of the file.
struct Reread {
  enum class Outcome { same, other, failed };
  Outcome outcome = Outcome::same;
  int error = 0;
  XXH128_hash_t hash{};
};

// Reads [begin, end) of the file again and hashes it, in small blocks.
Reread readAgain(int fd, unsigned long long begin, unsigned long long end) {
  Reread result;
  std::vector<unsigned char> block(kSecondReadBlock);
  XXH3_state_t state;
  XXH3_128bits_reset(&state);
  for (unsigned long long at = begin; at < end;) {
    const auto want =
        static_cast<std::size_t>(std::min<unsigned long long>(end - at, block.size()));
    const long n = platform::readFullAt(fd, block.data(), want, static_cast<off_t>(at));
    if (n < 0) return {Reread::Outcome::failed, errno, {}};
    if (n == 0) return {Reread::Outcome::other, 0, {}};  // cut short since the first read
    XXH3_128bits_update(&state, block.data(), static_cast<std::size_t>(n));
    at += static_cast<unsigned long long>(n);
  }
  result.hash = XXH3_128bits_digest(&state);
  return result;
}

// The stream: this thread reads each chunk and hashes it with SHA-256, then
// hands it to the sending thread, which hashes it with xxh3 for the second
// read's comparison, encodes it into its message and writes that. Once the
// first read is over, each thread reads one half of the file again.
class Streamer {
 public:
  Streamer(int fd, unsigned long long size, ByteSink& out)
      : fd_(fd),
        size_(size),
        chunks_((size + vaultChunkSize - 1) / vaultChunkSize),
        firstHalfChunks_((chunks_ + 1) / 2),
        out_(out),
        digest_(EVP_MD_CTX_new()) {
    for (auto& state : firstRead_) XXH3_128bits_reset(&state);
  }

  StreamResult run(const std::function<void()>& betweenReads);

 private:
  struct Task {
    bool readAgain = false;  // the sending thread's half of the second read
    std::size_t buffer = 0;
    std::size_t filled = 0;
    long long index = 0;
  };

  void send();
  std::size_t half(long long index) const {
    return static_cast<unsigned long long>(index) < firstHalfChunks_ ? 0 : 1;
  }
  Reread readHalfAgain(std::size_t which) const {
    const unsigned long long first = which == 0 ? 0 : firstHalfChunks_;
    const unsigned long long last = which == 0 ? firstHalfChunks_ : chunks_;
    return readAgain(fd_, first * vaultChunkSize,
                     std::min<unsigned long long>(size_, last * vaultChunkSize));
  }

  const int fd_;
  const unsigned long long size_;
  const unsigned long long chunks_;
  const unsigned long long firstHalfChunks_;
  ByteSink& out_;
  std::unique_ptr<EVP_MD_CTX, DigestDeleter> digest_;
  std::vector<unsigned char> buffers_[kChunkBuffers];
  BoundedQueue<std::size_t> free_{kChunkBuffers};
  BoundedQueue<Task> toSend_{kChunkBuffers};

  // The sending thread's own, read by this one after joining it.
  XXH3_state_t firstRead_[2];
  bool writeFailed_ = false;
  Reread secondHalf_;
};

void Streamer::send() {
  ChunkMessage message;
  while (std::optional<Task> task = toSend_.pop()) {
    if (task->readAgain) {
      secondHalf_ = readHalfAgain(1);
      continue;
    }
    const unsigned char* bytes = buffers_[task->buffer].data();
    XXH3_128bits_update(&firstRead_[half(task->index)], bytes, task->filled);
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
  Reread firstHalf;
  if (whole) {
    if (betweenReads) betweenReads();
    toSend_.push({true});
    firstHalf = readHalfAgain(0);
  }
  toSend_.close();
  sender.join();

  if (writeFailed_) return {StreamResult::End::writeFailed};
  if (ended == Ended::failed) return {StreamResult::End::readFailed, readError};
  if (!whole) return {StreamResult::End::changed};
  for (const Reread& again : {firstHalf, secondHalf_}) {
    if (again.outcome == Reread::Outcome::failed)
      return {StreamResult::End::readFailed, again.error};
  }
  if (firstHalf.outcome != Reread::Outcome::same || secondHalf_.outcome != Reread::Outcome::same ||
      !XXH128_isEqual(firstHalf.hash, XXH3_128bits_digest(&firstRead_[0])) ||
      !XXH128_isEqual(secondHalf_.hash, XXH3_128bits_digest(&firstRead_[1])))
    return {StreamResult::End::changed};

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
