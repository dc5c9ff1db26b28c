// The sentences of a conversion's records, and the lines qzmtool renders
// from them: counts in their number, only what happened named, and no hint
// to an option that would change nothing.
#include "convert/convert_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each row has one result and the kind of message to pick from it. It also has two expected texts:
// the bare sentence, and the line after command_line_option's hint is joined on.
struct Case {
  const char* name;
  bool auto_scale;
  ConvertResult result;
  ConvertMessageKind kind;
  const char* sentence;  // the record's, free of any option
  const char* line;      // qzmtool's
};

// Only the two drop counts are set; every other field keeps ConvertResult's default. The counts
// choose singular or plural and whether points, lines or both are named.
ConvertResult dropped(std::int64_t points, std::int64_t lines) {
  ConvertResult r;
  r.dropped_points = points;
  r.dropped_lines = lines;
  return r;
}

// The grid warning gets fixed face counts (28 of 1296) so only the two scales vary between rows. A
// largest of 0 is the case where no scale fits at all, which is worded as a coordinate beyond the
// 16-bit range.
ConvertResult grid(std::int32_t scale, std::int32_t largest) {
  ConvertResult r;
  r.warnings = CONVERT_WARNED_GRID;
  r.faces_with_area = 1296;
  r.faces_lost_area = 28;
  r.scale = scale;
  r.largest_scale = largest;
  return r;
}

// The tiles warning with the count of clamped faces; 1 and 82 pick the singular and plural
// wording.
ConvertResult clamped(std::uint64_t faces) {
  ConvertResult r;
  r.warnings = CONVERT_WARNED_TILES;
  r.faces_clamped = faces;
  return r;
}

// The rows fix when the "(--scale auto)" hint appears. It appears on a grid message only when the
// largest scale differs from the one used and is not 0. The auto-scale note always carries it,
// even when no scale fits.
TEST(ConvertWords, EachRecordReadsAsItHappened) {
  const Case cases[] = {
      {"one line", false, dropped(0, 1), MESSAGE_DROPPED, "1 line dropped; only triangles are kept",
       "1 line dropped; only triangles are kept"},
      {"points alone", false, dropped(2, 0), MESSAGE_DROPPED, "2 points dropped; only triangles are kept",
       "2 points dropped; only triangles are kept"},
      {"both", false, dropped(3, 1), MESSAGE_DROPPED, "3 points and 1 line dropped; only triangles are kept",
       "3 points and 1 line dropped; only triangles are kept"},
      {"one point, two lines", false, dropped(1, 2), MESSAGE_DROPPED,
       "1 point and 2 lines dropped; only triangles are kept", "1 point and 2 lines dropped; only triangles are kept"},
      {"a larger scale fits", false, grid(1, 104), MESSAGE_GRID,
       "28 of 1296 faces lost their area on the 16-bit grid at scale 1; the largest scale that fits is 104",
       "28 of 1296 faces lost their area on the 16-bit grid at scale 1; the largest scale that fits is 104 "
       "(--scale auto)"},
      {"a scale over the largest", false, grid(500, 104), MESSAGE_GRID,
       "28 of 1296 faces lost their area on the 16-bit grid at scale 500; the largest scale that fits is 104",
       "28 of 1296 faces lost their area on the 16-bit grid at scale 500; the largest scale that fits is 104 "
       "(--scale auto)"},
      {"auto scale already", true, grid(104, 104), MESSAGE_GRID,
       "28 of 1296 faces lost their area on the 16-bit grid at scale 104, already the largest that fits",
       "28 of 1296 faces lost their area on the 16-bit grid at scale 104, already the largest that fits"},
      {"the largest given by hand", false, grid(104, 104), MESSAGE_GRID,
       "28 of 1296 faces lost their area on the 16-bit grid at scale 104, already the largest that fits",
       "28 of 1296 faces lost their area on the 16-bit grid at scale 104, already the largest that fits"},
      {"no scale fits", false, grid(1, 0), MESSAGE_GRID,
       "28 of 1296 faces lost their area on the 16-bit grid at scale 1; no scale fits: a coordinate is beyond "
       "the 16-bit range even at scale 1",
       "28 of 1296 faces lost their area on the 16-bit grid at scale 1; no scale fits: a coordinate is beyond "
       "the 16-bit range even at scale 1"},
      {"no scale fits, auto asked", true, grid(1, 0), MESSAGE_GRID,
       "28 of 1296 faces lost their area on the 16-bit grid at scale 1; no scale fits: a coordinate is beyond "
       "the 16-bit range even at scale 1",
       "28 of 1296 faces lost their area on the 16-bit grid at scale 1; no scale fits: a coordinate is beyond "
       "the 16-bit range even at scale 1"},
      {"auto scale note", true, grid(104, 104), MESSAGE_AUTO_SCALE,
       "scale 104, the largest at which no coordinate clips",
       "scale 104, the largest at which no coordinate clips (--scale auto)"},
      {"auto scale note, none fits", true, grid(1, 0), MESSAGE_AUTO_SCALE,
       "scale 1; no scale fits: a coordinate is beyond the 16-bit range even at scale 1",
       "scale 1; no scale fits: a coordinate is beyond the 16-bit range even at scale 1 (--scale auto)"},
      {"one face clamped", false, clamped(1), MESSAGE_TILES,
       "1 face spans more than one texture tile; its texture coordinates were clamped to 0..1",
       "1 face spans more than one texture tile; its texture coordinates were clamped to 0..1"},
      {"faces clamped", false, clamped(82), MESSAGE_TILES,
       "82 faces span more than one texture tile; their texture coordinates were clamped to 0..1",
       "82 faces span more than one texture tile; their texture coordinates were clamped to 0..1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only auto_scale is taken from the row; the rest of the request stays at its defaults.
    ConvertRequest request;
    request.options.auto_scale = c.auto_scale;
    const std::vector<ConvertMessage> messages = convert_result_messages(request, c.result);
    // The last message of the wanted kind is kept, and the assertion below requires there to be at
    // least one. Other kinds the result produces are ignored.
    const ConvertMessage* found = nullptr;
    for (const ConvertMessage& m : messages) {
      if (m.kind == c.kind) found = &m;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->sentence, c.sentence);
    // The line is built from the message and whatever option command_line_option picks for it. So
    // rows without a hint check that no option is picked for them.
    EXPECT_EQ(convert_message_text(*found, command_line_option(*found)), c.line);
  }
}

// A fit that emptied objects says how many, in their number.
TEST(ConvertWords, FittedNoteCountsTheEmptiedObjects) {
  // Only the count of emptied objects varies. It decides "object" against "objects" and "its"
  // against "their".
  const struct {
    std::uint64_t emptied;
    const char* ending;
  } cases[] = {
      {1, "; 1 object too small for its share kept no face"},
      {3, "; 3 objects too small for their share kept no face"},
  };
  for (const auto& c : cases) {
    ConvertResult r;
    r.fitted = true;
    r.emptied_objects = c.emptied;
    // A default request and a result with only fitted and emptied_objects set must give exactly
    // one note.
    ConvertWords words;
    convert_result_words(ConvertRequest{}, r, &words);
    ASSERT_EQ(words.notes.size(), 1u);
    const std::string& note = words.notes[0];
    const std::string ending = c.ending;
    // The size check comes first because if the note were shorter, the subtraction below would
    // wrap around and substr would throw instead of the test failing.
    ASSERT_GE(note.size(), ending.size());
    // Only the ending is compared, so the start of the note may word the fit itself freely.
    EXPECT_EQ(note.substr(note.size() - ending.size()), ending);
  }
}

}  // namespace
