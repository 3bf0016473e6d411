// tool_lsp_framing_test.cpp - the language server's base protocol: header
// blocks and bodies out of bytes however they arrive, and the faults of
// broken headers, after which the next message is read.
#include <gtest/gtest.h>

#include "tool/lsp/framing.h"

namespace {

using tool::lsp::Frame;
using tool::lsp::FrameReader;

// "M:body" for a message, "F" for a fault, of every frame that the bytes
// give when fed `block` bytes at a time.
std::vector<std::string> frames_of(const std::string& bytes, std::size_t block) {
  FrameReader reader;
  std::vector<std::string> out;
  for (std::size_t at = 0; at < bytes.size(); at += block) {
    reader.feed(std::string_view(bytes).substr(at, block));
    while (std::optional<Frame> f = reader.next()) out.push_back(f->kind == Frame::kMessage ? "M:" + f->body : "F");
  }
  return out;
}

TEST(LspFraming, MessagesHoweverTheBytesArrive) {
  const std::string bytes =
      "Content-Length: 2\r\n\r\n{}"
      "content-length:3\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n[1]"  // any case, more fields
      "\r\n"                                                                                    // a stray line end
      "Content-Length: 4\n\n\"ab\"";                                                            // LF alone
  const std::vector<std::string> expected = {"M:{}", "M:[1]", "M:\"ab\""};
  for (std::size_t block = 1; block <= bytes.size(); ++block) {
    EXPECT_EQ(frames_of(bytes, block), expected) << "blocks of " << block;
  }
}

TEST(LspFraming, BrokenHeadersAreFaultsAndReadingGoesOn) {
  const std::string bytes =
      "Content-Type: x\r\n\r\n"                // no length
      "Content-Length: 1x\r\n\r\n"             // not a number
      "no colon here\r\n\r\n"                  // not a header field
      "Content-Length: 99999999999\r\n\r\n" +  // too large: its bytes are skipped
      std::string(10, 'z') +
      "Content-Length: 2\r\n\r\n{}";
  // The skipped body swallows what follows it until its length is reached:
  // here the rest of the input.
  EXPECT_EQ(frames_of(bytes, bytes.size()), (std::vector<std::string>{"F", "F", "F", "F"}));
  EXPECT_EQ(frames_of(bytes.substr(0, bytes.find("Content-Length: 9")) + "Content-Length: 2\r\n\r\n{}", 7),
            (std::vector<std::string>{"F", "F", "F", "M:{}"}));
}

// What is left of a message framed wrong runs into the next header block;
// the Content-Length field after it still frames the next message.
TEST(LspFraming, TheMessageAfterAWronglyFramedOneIsRead) {
  const std::string next = "Content-Length: 3\r\n\r\n[1]";
  struct Case {
    std::string bytes;
    std::vector<std::string> frames;
  };
  const Case cases[] = {
      {"Content-Length: 99999999999999999999\r\n\r\n{}" + next, {"F", "M:[1]"}},  // no number: '{}' is left
      {"Content-Length: 1\r\n\r\n{}" + next, {"M:{", "M:[1]"}},                   // shorter than its body
      {"Content-Length: 1\r\n\r\n{\"a\":\n2}" + next, {"M:{", "M:[1]"}},          // a colon and a line end left
      {"Content-Length: 1\r\n\r\n{no colon\nx}" + next, {"M:{", "M:[1]"}},
      {"Content-Length: 3\r\nno colon\r\n\r\n" + next, {"F", "M:[1]"}},  // after the field: a fault
  };
  for (const Case& c : cases) {
    for (std::size_t block = 1; block <= c.bytes.size(); ++block) {
      EXPECT_EQ(frames_of(c.bytes, block), c.frames) << c.bytes << " in blocks of " << block;
    }
  }
}

TEST(LspFraming, AHeaderBlockWithoutEndIsDroppedAtItsLimit) {
  FrameReader reader;
  reader.feed(std::string(tool::lsp::kMaxHeaderLen, 'h'));
  EXPECT_FALSE(reader.next());  // not too long yet: more may come
  reader.feed("hh");
  const std::optional<Frame> f = reader.next();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->kind, Frame::kFault);
  reader.feed("Content-Length: 2\r\n\r\n{}");
  const std::optional<Frame> m = reader.next();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->body, "{}");
}

}  // namespace
