#include "host/native_messaging.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "connector/platform/io.h"

namespace tessavin::host {

namespace {

// Fills `buffer` completely unless the input ends first; returns the count.
std::size_t readFully(ByteSource& source, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    std::size_t n = source.read(buffer + done, size - done);
    if (n == 0) break;
    done += n;
  }
  return done;
}

}  // namespace

void ByteSource::discardUntilEnd(std::chrono::milliseconds) {
  char buffer[4096];
  while (read(buffer, sizeof buffer) > 0) {
  }
}

void FdSource::discardUntilEnd(std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + limit;
  char buffer[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return;
    pollfd p{fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    if (read(buffer, sizeof buffer) == 0) return;
  }
}

std::size_t FdSource::read(char* buffer, std::size_t size) {
  long n = platform::readSome(fd_, buffer, size);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool FdSink::write(std::string_view bytes) {
  const int failed = platform::writeAll(fd_, bytes);
  if (failed != 0) errno = failed;
  return failed == 0;
}

Frame readFrame(ByteSource& source) {
  char header[sizeof(std::uint32_t)];
  std::size_t got = readFully(source, header, sizeof header);
  if (got == 0) return {Frame::Status::end, {}, 0};
  if (got < sizeof header) return {Frame::Status::truncated, {}, 0};

  std::uint32_t size = 0;
  std::memcpy(&size, header, sizeof size);
  if (size > maxMessageSize) return {Frame::Status::tooLarge, {}, size};

  std::string body(size, '\0');
  if (readFully(source, body.data(), size) < size) return {Frame::Status::truncated, {}, size};
  return {Frame::Status::message, std::move(body), size};
}

std::string encodeFrame(std::string_view body) {
  auto size = static_cast<std::uint32_t>(body.size());
  std::string bytes(sizeof size, '\0');
  std::memcpy(bytes.data(), &size, sizeof size);
  bytes.append(body);
  return bytes;
}

bool writeMessage(ByteSink& sink, const nlohmann::json& message) {
  std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (body.size() > maxMessageSize) return false;
  return sink.write(encodeFrame(body));
}

}  // namespace tessavin::host
