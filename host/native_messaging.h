// The browsers' native-messaging framing: every message is a 32-bit length in
// the machine's own byte order followed by that many bytes of UTF-8 JSON.
#ifndef TESSAVIN_HOST_NATIVE_MESSAGING_H
#define TESSAVIN_HOST_NATIVE_MESSAGING_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tessavin::host {

// The largest message a browser sends to a host, and the largest one it takes
// from a host.
inline constexpr std::size_t maxMessageSize = 1u << 20;

// Where requests come from. read() returns the number of bytes placed in
// `buffer` (at most `size`), 0 at end of input; it may return fewer bytes
// than asked for.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t read(char* buffer, std::size_t size) = 0;
  // Reads and throws away whatever comes until the input ends, for at most
  // `limit` (a source that cannot wait reads to its end).
  virtual void discardUntilEnd(std::chrono::milliseconds limit);
};

// Where replies go. write() returns false when the bytes could not all be
// written; nothing more should be written after that.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool write(std::string_view bytes) = 0;
};

// A file descriptor, read or written with the system calls directly (no
// buffering, interrupted calls retried). A read error counts as end of input.
class FdSource : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  std::size_t read(char* buffer, std::size_t size) override;
  void discardUntilEnd(std::chrono::milliseconds limit) override;

 private:
  int fd_;
};

class FdSink : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  bool write(std::string_view bytes) override;

 private:
  int fd_;
};

struct Frame {
  enum class Status {
    message,    // `body` holds the message
    end,        // input ended cleanly before a new message began
    truncated,  // input ended inside a length or a body
    tooLarge,   // the declared length is above maxMessageSize; body not read
  };
  Status status;
  std::string body;
  std::uint32_t declaredSize = 0;
};

// Reads one message. Never reads past its end, and reads nothing of a body
// whose declared length is too large.
Frame readFrame(ByteSource& source);

// The bytes of one message: the length prefix, then `body`.
std::string encodeFrame(std::string_view body);

// Serialises `message` (invalid UTF-8 in texts replaced) and writes it as one
// message with a single write. Returns false if the sink failed or the text
// would be larger than maxMessageSize (then nothing is written).
bool writeMessage(ByteSink& sink, const nlohmann::json& message);

}  // namespace tessavin::host

#endif
