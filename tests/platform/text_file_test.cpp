// DOS text-mode line reading: fgets-style pieces, dropped carriage returns, Ctrl-Z.
#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_files.h"

namespace {

// Marks where the successful reads stopped; anything after it comes from reading past the end.
constexpr const char* END = "<end>";

// Every piece the layer delivers, each read with the same room, then END.
// Two reads past the end show that the end stays.
std::vector<std::string> read_pieces(const std::string& bytes, std::size_t room) {
  ScratchDir dir;
  dir.write("IN.TXT", bytes);
  TextFile* file = text_open(dir.file("IN.TXT").c_str());
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return {};
  std::vector<std::string> pieces;
  // Eight spare bytes past room, filled with '#', take an overlong write, which the length check
  // below then flags.
  std::vector<char> line(room + 8, '#');
  while (text_read_line(file, line.data(), room)) {
    const std::string piece(line.data());
    pieces.push_back(piece);
    if (piece.size() + 1 > room || pieces.size() > 100000) break;  // a fault; the check reports it
  }
  pieces.push_back(END);
  // One more read past the end must still return false.
  if (text_read_line(file, line.data(), room)) pieces.push_back("read after end");
  text_close(file);
  return pieces;
}

struct PieceCase {
  const char* name;
  std::string bytes;
  std::size_t room;
  std::vector<std::string> pieces;
};

TEST(TextFile, ReadsPiecesTheWayDosTextModeDoes) {
  // Ctrl-Z ends input only at the start of a piece. "ab\x1Acd\nef\n" gives "ab", "cd\n", "ef\n",
  // but "ab\x1A\x1Acd\n" stops after "ab".
  const std::string ctrl_z = "\x1A";
  const PieceCase cases[] = {
      {"lines keep their line feed", "ab\ncd\n", 128, {"ab\n", "cd\n", END}},
      {"empty lines", "\n\nx\n", 128, {"\n", "\n", "x\n", END}},
      {"at most room - 1 characters", "abcdefg\n", 4, {"abc", "def", "g\n", END}},
      {"line feed fits exactly", "abc\nd\n", 5, {"abc\n", "d\n", END}},
      {"line feed left for the next read", "abcd\n", 5, {"abcd", "\n", END}},
      {"room 2 reads one character", "ab\n", 2, {"a", "b", "\n", END}},
      {"CR LF reads as LF", "ab\r\ncd\r\n", 128, {"ab\n", "cd\n", END}},
      {"CR dropped anywhere", "\ra\rb\r\r\nc\r", 128, {"ab\n", "c", END}},
      {"CR takes no room", "a\r\r\rbc\r\n", 4, {"abc", "\n", END}},
      {"CR only", "\r\r\r", 128, {END}},
      {"last line without LF", "ab\ncd", 128, {"ab\n", "cd", END}},
      {"empty file", "", 128, {END}},
      {"Ctrl-Z first is the end", ctrl_z + "ab\n", 128, {END}},
      {"Ctrl-Z at a line start ends for good", "ab\n" + ctrl_z + "cd\n" + ctrl_z + "ef\n", 128, {"ab\n", END}},
      {"CR before Ctrl-Z is no character", "ab\n\r" + ctrl_z + "cd\n", 128, {"ab\n", END}},
      {"Ctrl-Z after characters ends the piece", "ab" + ctrl_z + "cd\nef\n", 128, {"ab", "cd\n", "ef\n", END}},
      {"Ctrl-Z after a piece is then at the start", "ab" + ctrl_z + ctrl_z + "cd\n", 128, {"ab", END}},
      {"Ctrl-Z when the room is full", "abc" + ctrl_z + "d\n", 4, {"abc", END}},
      {"high bytes pass", "\xff\xfe\x80\n", 128, {"\xff\xfe\x80\n", END}},
  };
  for (const PieceCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_pieces(c.bytes, c.room), c.pieces);
  }
}

TEST(TextFile, LongLineArrivesInPieces) {
  // At room 128 each piece holds up to 127 characters: 127 + 127 + 46 = 300, and the line feed
  // rides in the last piece.
  const std::string line = std::string(300, 'x') + "\n";
  EXPECT_EQ(read_pieces(line, 128),
            (std::vector<std::string>{std::string(127, 'x'), std::string(127, 'x'), std::string(46, 'x') + "\n", END}));
}

// The layer reads the stream in large blocks: a CR LF or a Ctrl-Z that lies
// across a block boundary must read as it does anywhere else.
TEST(TextFile, BlockBoundariesDoNotShow) {
  std::string bytes;
  while (bytes.size() < 2 * TEXT_FILE_BUFFER + 100) bytes += "0123456\r\n";  // 9 bytes, odd to 2^16
  // Each line is 9 bytes, so dividing by 9 gives the exact count of lines built.
  const std::size_t lines = bytes.size() / 9;
  // The Ctrl-Z after "tail" only ends that piece. The Ctrl-Z at the start of the next line ends
  // input, so "gone\n" is never read.
  bytes +=
      "tail\x1A"
      "after\n\x1A"
      "gone\n";
  const std::vector<std::string> pieces = read_pieces(bytes, 128);
  // All the built lines, then "tail", "after\n" and END.
  ASSERT_EQ(pieces.size(), lines + 3);
  for (std::size_t i = 0; i < lines; ++i) {
    if (pieces[i] != "0123456\n") FAIL() << "piece " << i << ": " << pieces[i];
  }
  EXPECT_EQ(pieces[lines], "tail");
  EXPECT_EQ(pieces[lines + 1], "after\n");
  EXPECT_EQ(pieces[lines + 2], END);
}

TEST(TextFile, CtrlZExactlyAtBlockBoundaryEndsInput) {
  // This line and its line feed fill exactly TEXT_FILE_BUFFER bytes, so the Ctrl-Z is the first
  // byte of the next block.
  const std::string first(TEXT_FILE_BUFFER - 1, 'a');
  std::string bytes = first + "\n" + "\x1A" + "more\n";
  // Room past the buffer size lets the whole first line arrive as one piece.
  const std::vector<std::string> pieces = read_pieces(bytes, TEXT_FILE_BUFFER + 8);
  EXPECT_EQ(pieces, (std::vector<std::string>{first + "\n", END}));
}

TEST(TextFile, MissingFileDoesNotOpen) {
  ScratchDir dir;
  // A missing file gives a null handle, not an empty file.
  EXPECT_EQ(text_open(dir.file("NONE.ASC").c_str()), nullptr);
}

}  // namespace
