// Test doubles for the host's byte channels, and helpers to speak to a host.
#ifndef TESSAVIN_HOST_TEST_SUPPORT_H
#define TESSAVIN_HOST_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
  std::size_t writes() const { return writes_; }

 private:
  std::string data_;
  std::size_t writes_ = 0;
  std::size_t failAfter_;
};

// Output into a string; runs `meddle` once, right after the first write.
class MeddlingSink : public StringSink {
 public:
  explicit MeddlingSink(std::function<void()> meddle) : meddle_(std::move(meddle)) {}
  bool write(std::string_view bytes) override {
    bool written = StringSink::write(bytes);
    if (meddle_) std::exchange(meddle_, nullptr)();
    return written;
  }

 private:
  std::function<void()> meddle_;
};

inline std::string frame(const nlohmann::json& message) { return encodeFrame(message.dump()); }

// Standard padded base64, by OpenSSL.
inline std::string encodeBase64(std::string_view bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(n));
  return text;
}

// SHA-256 of `bytes` in lower-case hex, by OpenSSL.
inline std::string sha256Hex(std::string_view bytes) {
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), sum, &size, EVP_sha256(), nullptr);
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < size; ++i) {
    text.push_back(digits[sum[i] >> 4]);
    text.push_back(digits[sum[i] & 0xf]);
  }
  return text;
}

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

// Decodes standard padded base64 with OpenSSL; returns false on anything
// else (what does not encode back to the same text is not canonical base64).
inline bool decodeBase64(const std::string& text, std::string* out) {
  if (text.size() % 4 != 0) return false;
  out->assign(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out->data()),
                          reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0) return false;
  std::size_t padding = text.size() - std::min(text.size(), text.find_last_not_of('=') + 1);
  if (padding > 2) return false;
  out->resize(static_cast<std::size_t>(n) - padding);
  return encodeBase64(*out) == text;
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
