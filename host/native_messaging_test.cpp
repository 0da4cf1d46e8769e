#include "host/native_messaging.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "host/test_support.h"

namespace tessavin::host {
namespace {

using testing::StringSink;
using testing::StringSource;

std::string header(std::uint32_t size) {
  std::string bytes(sizeof size, '\0');
  std::memcpy(bytes.data(), &size, sizeof size);
  return bytes;
}

TEST(Framing, LengthIsNativeOrderAndFramesReadBackInSequence) {
  std::string wire = encodeFrame("{\"a\":1}") + encodeFrame("") + encodeFrame("[2]");
  EXPECT_EQ(wire.substr(0, 4), header(7));

  // One byte per read: frames must be put together across short reads.
  StringSource source(wire, 1);
  std::vector<std::string> bodies;
  for (;;) {
    Frame f = readFrame(source);
    if (f.status != Frame::Status::message) {
      EXPECT_EQ(f.status, Frame::Status::end);
      break;
    }
    bodies.push_back(f.body);
  }
  EXPECT_EQ(bodies, (std::vector<std::string>{"{\"a\":1}", "", "[2]"}));
}

TEST(Framing, CutOffAndOversizedInput) {
  struct Case {
    const char* name;
    std::string wire;
    Frame::Status status;
    std::size_t consumed;  // bytes of input the reader may have taken
  };
  const std::string limitBody(maxMessageSize, ' ');
  const Case cases[] = {
      {"half a length", std::string("\x05\x00", 2), Frame::Status::truncated, 2},
      {"short body", header(10) + "abc", Frame::Status::truncated, 7},
      {"one byte over the limit", header(maxMessageSize + 1) + "body never read",
       Frame::Status::tooLarge, 4},
      {"largest length", header(UINT32_MAX) + "x", Frame::Status::tooLarge, 4},
      {"exactly the limit", header(maxMessageSize) + limitBody + "next", Frame::Status::message,
       4 + maxMessageSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StringSource source(c.wire);
    Frame f = readFrame(source);
    EXPECT_EQ(f.status, c.status);
    EXPECT_EQ(source.position(), c.consumed);
  }
}

TEST(Framing, WriteMessageSendsOneWholeFrameOrNothing) {
  StringSink sink;
  ASSERT_TRUE(writeMessage(sink, {{"type", "hello"}, {"path", "a/b"}}));
  EXPECT_EQ(sink.data(), encodeFrame(R"({"path":"a/b","type":"hello"})"));

  // Invalid UTF-8 in a text is replaced, not a reason to fail.
  StringSink replaced;
  ASSERT_TRUE(writeMessage(replaced, {{"message", std::string("bad \xff byte")}}));
  EXPECT_EQ(testing::parseFrames(replaced.data()).at(0)["message"], "bad \xEF\xBF\xBD byte");

  StringSink tooBig;
  EXPECT_FALSE(writeMessage(tooBig, {{"data", std::string(maxMessageSize, 'x')}}));
  EXPECT_TRUE(tooBig.data().empty());

  StringSink broken(0);
  EXPECT_FALSE(writeMessage(broken, {{"type", "hello"}}));
}

}  // namespace
}  // namespace tessavin::host
