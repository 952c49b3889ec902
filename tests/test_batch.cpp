// The pure parts of the kdx program's batch: file names from a pattern and
// the sharing out of records to the drawing threads.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/kdx/Batch.h"

using namespace kdx::cli;

// Each row pairs a field text with the file name part it must become. As the rows show, a space or
// slash turns into one '_', and so does each multi-byte UTF-8 sequence or stray continuation byte.
// '-', '.' and '_' are kept, a leading dot becomes '_', empty text gives "_", and the result is
// cut to 100 characters.
TEST(BatchNames, SafeFileNamePart) {
    struct Case {
        std::string Text, Name;
        const char* Note;
    };
    // Row 7 appends "bcd" to these 100 'a's; only the 100 'a's may survive the cut.
    const std::string hundred(100, 'a');
    const Case cases[] = {
        {"ABC-1", "ABC-1", "letters, digits and - kept"},  // 0
        {"a b/c", "a_b_c", "space and slash become _"},
        {"x.y_z", "x.y_z", ". and _ kept"},
        {".hidden", "_hidden", "no leading dot"},
        {"", "_", "never empty"},
        {"M\xC3\xBCller", "M_ller", "a UTF-8 sequence is one character"},  // 5
        {"\xE4\xB8\xAD\xE6\x96\x87", "__", "three-byte sequences"},
        {hundred + "bcd", hundred, "at most 100 characters"},
        {"..", "_.", "only the first dot changes"},
        {"\x80", "_", "a stray continuation byte is one character"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The trace carries the row number and its note, so a failing EXPECT_EQ in the loop says
        // which rule broke.
        SCOPED_TRACE("row " + std::to_string(i) + ": " + cases[i].Note);
        EXPECT_EQ(SafeFileNamePart(cases[i].Text), cases[i].Name);
    }
}

// Every {recno} takes the record number and every {field} the field text made safe. Row 3 shows
// "../up" becoming "_._up", so a field leaves no slash in the path. Near names such as {rec} or
// {fieldx} stay as typed, and HasPlaceholder is false for them.
TEST(BatchNames, ExpandPatternAndPlaceholders) {
    struct Case {
        std::string Pattern;
        int RecNo;
        std::string Field, Path;
        bool Placeholder;
    };
    const Case cases[] = {
        {"out/{recno}.png", 7, "x", "out/7.png", true},  // 0
        {"out/{field}.png", 7, "a b", "out/a_b.png", true},
        {"{recno}-{field}-{recno}.svg", 12, ".x", "12-_x-12.svg", true},
        {"{field}/{recno}.png", 1, "../up", "_._up/1.png", true},
        {"plain.png", 3, "x", "plain.png", false},
        {"{rec}{fieldx}.png", 3, "x", "{rec}{fieldx}.png", false},  // 5
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const Case& c = cases[i];
        EXPECT_EQ(ExpandPattern(c.Pattern, c.RecNo, c.Field), c.Path);
        EXPECT_EQ(HasPlaceholder(c.Pattern), c.Placeholder);
    }
}

// Records go out in order, at most the window's number at once, and come
// back in record order whatever order the threads finish them in.
TEST(BatchShareOut, WindowAndOrder) {
    // A window of three: at most three records may be in hand at once.
    ShareOut share(3);
    for (int r = 1; r <= 3; ++r) {
        ASSERT_TRUE(share.MayHandOut(std::to_string(r)));
        share.HandOut(r, std::to_string(r));
    }
    // Three records are handed out and none is reported, so a fourth must wait.
    EXPECT_FALSE(share.MayHandOut("4")) << "the window is full";
    // The outcome fields run flag, message, warning, width, height, as the loop below reads them
    // back. Records 3 and 2 finish before record 1.
    share.Done(3, RecordOutcome{true, "", "", 30, 10});
    share.Done(2, RecordOutcome{false, "refused", "", 0, 0});
    // Nothing is reportable while record 1 is out. Finished records still count as in hand until
    // they are reported, so the window stays full.
    EXPECT_EQ(share.Reportable(), 0u);
    EXPECT_EQ(share.InHand(), 3u);
    EXPECT_FALSE(share.NextInOrder()) << "record 1 is still being drawn";
    EXPECT_FALSE(share.MayHandOut("4")) << "finished records wait for record 1 to be reported";
    // Once record 1 is done, the whole run 1, 2, 3 becomes reportable together.
    share.Done(1, RecordOutcome{true, "", "doubt", 20, 10});
    EXPECT_EQ(share.Reportable(), 3u);
    std::vector<int> order;
    // NextInOrder gives a value that tests false once the next record in order is not done or none
    // is left. The loop therefore drains exactly 1, 2, 3, each with the path and outcome it was
    // handed.
    while (auto next = share.NextInOrder()) {
        order.push_back(next->RecNo);
        EXPECT_EQ(next->Path, std::to_string(next->RecNo));
        const RecordOutcome& o = next->Outcome;
        EXPECT_EQ(o.Warning, next->RecNo == 1 ? "doubt" : "");
        EXPECT_EQ(o.Message, next->RecNo == 2 ? "refused" : "");
        EXPECT_EQ(o.Width, next->RecNo == 3 ? 30 : next->RecNo == 1 ? 20 : 0);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    // Reporting all three empties ShareOut and reopens the window to record 4.
    EXPECT_TRUE(share.Empty());
    EXPECT_TRUE(share.MayHandOut("4"));
}

// A record waits while an earlier one that writes the same file is being
// drawn, so that the later record's file is the one that stays.
TEST(BatchShareOut, SameFileWaitsForTheEarlierRecord) {
    // A wide window, so the only thing that can stop a hand-out here is the same-file rule.
    ShareOut share(8);
    share.HandOut(1, "a.png");
    share.HandOut(2, "b.png");
    // Record 1 holds a.png, so a second a.png is refused while other names pass.
    EXPECT_FALSE(share.MayHandOut("a.png"));
    EXPECT_TRUE(share.Writing("a.png"));
    EXPECT_TRUE(share.MayHandOut("c.png"));
    // Finishing another record leaves a.png blocked.
    share.Done(2, {});
    EXPECT_FALSE(share.MayHandOut("a.png")) << "record 1 is not done";
    share.Done(1, {});
    // The file frees as soon as its record is Done, without waiting for NextInOrder.
    EXPECT_TRUE(share.MayHandOut("a.png")) << "done, even before it is reported";
    EXPECT_FALSE(share.Writing("a.png"));
    // Handing a.png to record 3 blocks that name again.
    share.HandOut(3, "a.png");
    EXPECT_FALSE(share.MayHandOut("a.png"));
}
