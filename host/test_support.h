// Test doubles for the host's byte channels, and helpers to speak to a host.
#ifndef TESSAVIN_HOST_TEST_SUPPORT_H
#define TESSAVIN_HOST_TEST_SUPPORT_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/native_messaging.h"

namespace tessavin::host::testing {

// Input from a string, at most `step` bytes per read, remembering how far it
// was read.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string data, std::size_t step = SIZE_MAX)
      : data_(std::move(data)), step_(step) {}
  std::size_t read(char* buffer, std::size_t size) override {
    std::size_t n = std::min({size, step_, data_.size() - position_});
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    return n;
  }
  std::size_t position() const { return position_; }

 private:
  std::string data_;
  std::size_t step_;
  std::size_t position_ = 0;
};

// Output into a string; after `failAfter` writes every write fails.
class StringSink : public ByteSink {
 public:
  explicit StringSink(std::size_t failAfter = SIZE_MAX) : failAfter_(failAfter) {}
  bool write(std::string_view bytes) override {
    if (writes_ >= failAfter_) return false;
    ++writes_;
    data_.append(bytes);
    return true;
  }
  const std::string& data() const { return data_; }

 private:
  std::string data_;
  std::size_t writes_ = 0;
  std::size_t failAfter_;
};

inline std::string frame(const nlohmann::json& message) { return encodeFrame(message.dump()); }

// Splits a host's output into its messages. Fails the test (and stops) on
// bytes that are not whole frames of JSON.
inline std::vector<nlohmann::json> parseFrames(const std::string& bytes) {
  std::vector<nlohmann::json> messages;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::uint32_t size = 0;
    if (bytes.size() - at < sizeof size) {
      ADD_FAILURE() << "cut-off length at byte " << at;
      break;
    }
    std::memcpy(&size, bytes.data() + at, sizeof size);
    at += sizeof size;
    if (size > maxMessageSize || bytes.size() - at < size) {
      ADD_FAILURE() << "bad frame of " << size << " bytes at byte " << at;
      break;
    }
    messages.push_back(nlohmann::json::parse(bytes.substr(at, size)));
    at += size;
  }
  return messages;
}

// Decodes standard padded base64; returns false on anything else.
inline bool decodeBase64(const std::string& text, std::string* out) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (text.size() % 4 != 0) return false;
  out->clear();
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + static_cast<std::size_t>(k)];
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        v[k] = 0;
        ++pad;
      } else if (pad > 0 || (v[k] = value(c)) < 0) {
        return false;
      }
    }
    std::uint32_t triple = static_cast<std::uint32_t>((v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3]);
    out->push_back(static_cast<char>(triple >> 16));
    if (pad < 2) out->push_back(static_cast<char>((triple >> 8) & 0xff));
    if (pad < 1) out->push_back(static_cast<char>(triple & 0xff));
  }
  return true;
}

// Reassembles the vault from a getVault reply: the chunks' bytes in order.
// Fails the test if the indexes do not run 0, 1, 2... or a chunk is not
// valid base64.
inline std::string joinChunks(const std::vector<nlohmann::json>& messages) {
  std::string bytes;
  long long expected = 0;
  for (const auto& m : messages) {
    if (m.value("type", "") != "vaultChunk") continue;
    EXPECT_EQ(m.at("index").get<long long>(), expected);
    ++expected;
    std::string part;
    EXPECT_TRUE(decodeBase64(m.at("data").get<std::string>(), &part));
    EXPECT_LE(part.size(), 512u << 10);
    bytes += part;
  }
  return bytes;
}

// A vault's worth of bytes that differ from chunk to chunk.
inline std::string patternBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + (i >> 9)) & 0xff);
  return bytes;
}

}  // namespace tessavin::host::testing

#endif
