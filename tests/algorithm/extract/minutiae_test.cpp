/*
 * Draws small line images and runs the minutia steps on them: thinning, the direction walks, the
 * search for candidates, the joining of gaps and the final selection. The fixture gives each of
 * its tests a white image and a map without background, while the rule and encoding tests build
 * their lists by hand. A candidate is dropped by setting its direction to kNoDirection240, not by
 * taking it out of the list, so the tests look for that mark. Directions run from +x towards +y,
 * which points down, with 240 or 256 steps to the turn.
 */
#include <gtest/gtest.h>

#include <vector>

#include "extract/bifurcation.h"
#include "extract/final_selection.h"
#include "extract/line_points.h"
#include "extract/line_walk.h"
#include "extract/stages.h"
#include "record/feature_record.h"
#include "tables/constant_tables.h"
#include "test_images.h"

namespace ridgematch {
namespace {

using namespace testimages;

class Minutiae : public ::testing::Test {
protected:
    void SetUp() override {
        UseConstantTables();
        image = Uniform(kWhite);
    }
    // There is no range check: callers must keep x and y inside the image.
    void Black(int x, int y) { (*image)[y * kImageWidth + x] = kBlack; }
    void Row(int y, int x0, int x1) {
        for (int x = x0; x <= x1; ++x) Black(x, y);
    }
    // Diagonal run of n pixels from (x, y) (exclusive) in steps (sx, sy).
    void Diagonal(int x, int y, int sx, int sy, int n) {
        // Starts at k = 1 because the callers have already drawn the junction pixel with Row.
        for (int k = 1; k <= n; ++k) Black(x + k * sx, y + k * sy);
    }
    bool IsBlack(int x, int y) const { return (*image)[y * kImageWidth + x] == kBlack; }
    // The casts are needed because the braces refuse a narrowing from int. The last two fields
    // start at 0.
    static tagFCPoint Candidate(int x, int y, int kind, int direction) {
        return tagFCPoint{static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y),
                          static_cast<std::uint8_t>(kind),
                          static_cast<std::uint8_t>(direction),
                          0,
                          0};
    }

    // Tests that need a second scene replace this with a new white image.
    std::unique_ptr<Pixels> image;
    const Map foreground = UniformMap(0);
};

TEST_F(Minutiae, ThickBarThinsToOneLineWithTwoEndings) {
    for (int y = 100; y <= 102; ++y) Row(y, 50, 149);
    ASSERT_EQ(ThinProcA(View(*image), kThinningPasses), 0);
    // The window reaches beyond the bar, so stray pixels would show. The left end has lost two
    // pixels, 50 and 51, and the right end none.
    for (int y = 95; y <= 107; ++y)
        for (int x = 40; x <= 160; ++x) ASSERT_EQ(IsBlack(x, y), y == 101 && x >= 52 && x <= 149) << x << "," << y;

    const Pixels thinned = *image;
    // These calls take the row before the column. The result points from the ending into its line:
    // 0 at the left end, 120 or half of 240 at the right, and 128 for the variant with 256 steps.
    EXPECT_EQ(GetDirectionOfEndPoint(image->data(), 101, 52, 4, 10), 0);
    EXPECT_EQ(GetDirectionOfEndPoint(image->data(), 101, 149, 4, 10), 120);
    EXPECT_EQ(GetDirectionOfEndPointC(image->data(), 101, 149, 4, 10), 128);
    EXPECT_EQ(*image, thinned);  // walks put back what they whitened

    // The thinned line also serves as the binary image, and the endings found must carry the
    // directions measured above.
    Pixels binary = thinned;
    tagFCPointArr candidates{};
    LocateMinutiaeA(View(*image), View(binary), ConstGridMap(foreground.data(), kGridPoints), candidates);
    ASSERT_EQ(candidates.count, 2);
    EXPECT_EQ(candidates.points[0].x, 52);
    EXPECT_EQ(candidates.points[0].y, 101);
    EXPECT_EQ(candidates.points[0].kind, kEnding);
    EXPECT_EQ(candidates.points[0].direction, 0);
    EXPECT_EQ(candidates.points[1].x, 149);
    EXPECT_EQ(candidates.points[1].direction, 120);
}

TEST_F(Minutiae, EndingDirectionNeedsLengthAndDistance) {
    Row(50, 100, 109);  // 9 moves from either end: too short for the final measure
    // The 9 moves are enough for the limits 4 and 10 but not for 16 and 20.
    EXPECT_EQ(GetDirectionOfEndPoint(image->data(), 50, 100, 4, 10), 0);
    EXPECT_EQ(GetDirectionOfEndPointA(image->data(), 50, 100, 16, 20, 90), kNoDirection240);
    EXPECT_EQ(GetDirectionOfEndPointC(image->data(), 50, 100, 16, 20), kNoDirection256);
    // A hook: 20 moves, but the walk ends 4 pixels below its start.
    Row(100, 100, 108);
    for (int y = 101; y <= 104; ++y) Black(108, y);
    Row(104, 100, 107);
    // The moves are 8 right, 4 down and 8 back. The end lies 4 pixels off, 16 when squared: the
    // limit 90 refuses that, the limit 16 just accepts it, and the direction is then 60, straight
    // down.
    EXPECT_EQ(GetDirectionOfEndPointA(image->data(), 100, 100, 16, 20, 90), kNoDirection240);
    EXPECT_EQ(GetDirectionOfEndPointA(image->data(), 100, 100, 16, 20, 16), 60);
    // A straight line of 30 pixels gives the direction back along it.
    Row(200, 100, 130);
    EXPECT_EQ(GetDirectionOfEndPointA(image->data(), 200, 130, 16, 20, 90), 120);
}

TEST_F(Minutiae, BifurcationDirectionBisectsTheCloserArms) {
    // A stem from the left splitting into arms up-right and down-right.
    Row(200, 60, 100);
    Diagonal(100, 200, 1, -1, 30);
    Diagonal(100, 200, 1, 1, 30);
    int code;
    // This call takes x before y, while the direction calls below take the row first.
    EXPECT_EQ(GetBifurcationCount(image->data(), 100, 200, code), 3);
    const Pixels before = *image;
    // The arms lie at 210 and 30, only 60 steps apart across 0, while the stem at 120 is 90 from
    // each. The bisector of the arms is 0.
    EXPECT_EQ(GetDirectionOfBifurcationB(image->data(), 200, 100, 10, 20), 0);
    EXPECT_EQ(GetDirectionOfBifurcationC(image->data(), 200, 100, 10, 20), 0);
    int kind = 0;
    EXPECT_EQ(GetDirectionOfBifurcationA(image->data(), 200, 100, 4, 10, kind), 120);  // the first branch walked
    EXPECT_EQ(kind, kBifurcation);
    EXPECT_EQ(*image, before);

    // Branches left (120), up (180) and down-right (30): left and up are the
    // closer pair.
    image = Uniform(kWhite);
    Row(100, 40, 80);
    for (int y = 70; y < 100; ++y) Black(80, y);
    Diagonal(80, 100, 1, 1, 30);
    // 120 and 180 are 60 apart and the other pairs 90, so the result is the middle of these two,
    // (120 + 180) / 2 = 150.
    EXPECT_EQ(GetDirectionOfBifurcationB(image->data(), 100, 80, 10, 20), 150);
}

TEST_F(Minutiae, JunctionIsFoundAsOneBifurcation) {
    Row(200, 60, 100);
    Diagonal(100, 200, 1, -1, 30);
    Diagonal(100, 200, 1, 1, 30);
    // The lines are one pixel wide already, so the scene is used without thinning and doubles as
    // the binary image.
    Pixels binary = *image;
    tagFCPointArr candidates{};
    LocateMinutiaeA(View(*image), View(binary), ConstGridMap(foreground.data(), kGridPoints), candidates);
    int bifurcations = 0, endings = 0;
    for (int c = 0; c < candidates.count; ++c) {
        const tagFCPoint &p = candidates.points[c];
        if (p.kind == kBifurcation) {
            ++bifurcations;
            EXPECT_EQ(p.x, 100);
            EXPECT_EQ(p.y, 200);
            // The junction must still hold a direction, as this value would mark it as dropped.
            EXPECT_NE(p.direction, kNoDirection240);
        } else {
            ++endings;  // the three line ends
        }
    }
    EXPECT_EQ(bifurcations, 1);
    EXPECT_EQ(endings, 3);
}

TEST_F(Minutiae, BridgeBetweenTwoRidgesBecomesAnEnding) {
    // Binary: two thick ridges joined by a one-pixel neck; thinned: their centre
    // lines and the neck, meeting in a T.
    Pixels binary;
    binary.fill(kWhite);
    for (int y : {100, 101, 102, 116, 117, 118})
        for (int x = 50; x <= 150; ++x) binary[y * kImageWidth + x] = kBlack;
    for (int y = 103; y <= 115; ++y) binary[y * kImageWidth + 100] = kBlack;
    Row(101, 52, 149);
    Row(117, 52, 149);
    for (int y = 102; y <= 116; ++y) Black(100, y);

    // Both are variables because the call changes them: they go in as the junction and come back
    // as the new ending.
    int x = 100, y = 101;
    // The neck is cut at (100, 103) in both images. The result 60 points down, the way the rest of
    // the neck runs from its new end.
    EXPECT_EQ(CheckValidityOfBifurcation(image->data(), binary.data(), y, x, 4, 10), 60);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 104);  // the pixel beyond the neck, pointing down the rest of it
    EXPECT_FALSE(IsBlack(100, 103));
    EXPECT_EQ(binary[103 * kImageWidth + 100], kWhite);
    EXPECT_FALSE(IsBlack(100, 102));  // the stub between neck and ridge goes too
    EXPECT_TRUE(IsBlack(100, 101));
    EXPECT_TRUE(IsBlack(100, 110));

    // A real branching (no neck in the binary image) is kept.
    image = Uniform(kWhite);
    Row(200, 60, 100);
    Diagonal(100, 200, 1, -1, 30);
    Diagonal(100, 200, 1, 1, 30);
    Pixels thick = *image;
    // Set to the junction of the new scene, since the earlier call moved both coordinates.
    x = 100;
    y = 200;
    EXPECT_EQ(CheckValidityOfBifurcation(image->data(), thick.data(), y, x, 4, 10), kKeepBifurcation);
}

TEST_F(Minutiae, LineBetweenTwoPoints) {
    LinePoints line;
    // The longer difference sets the number of points, 3 here, and the end point is left out. The
    // other coordinate is rounded: 0, 0.33 and 0.67 give 0, 0 and 1.
    GetPointArrayBetweenTwoPoints(0, 0, 3, 1, line);
    ASSERT_EQ(line.count, 3);
    EXPECT_EQ(std::vector<int>(line.a.begin(), line.a.begin() + 3), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(std::vector<int>(line.b.begin(), line.b.begin() + 3), (std::vector<int>{0, 0, 1}));
    // The same object is used again, so its count goes back to 0 before each further call.
    line.count = 0;
    // While b takes five steps, a falls by 0.4 each time: 10, 9.6, 9.2, 8.8 and 8.4 round to 10,
    // 10, 9, 9 and 8.
    GetPointArrayBetweenTwoPoints(10, 10, 8, 15, line);  // steps along b, a following downward
    ASSERT_EQ(line.count, 5);
    EXPECT_EQ(std::vector<int>(line.b.begin(), line.b.begin() + 5), (std::vector<int>{10, 11, 12, 13, 14}));
    EXPECT_EQ(std::vector<int>(line.a.begin(), line.a.begin() + 5), (std::vector<int>{10, 10, 9, 9, 8}));
    line.count = 0;
    GetPointArrayBetweenTwoPoints(5, 5, 5, 5, line);
    EXPECT_EQ(line.count, 0);

    // Only the middle part of the segment counts as empty or not.
    Black(100, 50);
    // A result of 1 means empty. The black pixel at the start does not count, while the one at x =
    // 103 does.
    EXPECT_EQ(CheckEmptyLine(image->data(), 100, 50, 110, 50), 1);  // black start
    Black(103, 50);
    EXPECT_EQ(CheckEmptyLine(image->data(), 100, 50, 110, 50), 0);
}

TEST_F(Minutiae, FacingEndingsAcrossAGapAreJoined) {
    Row(150, 60, 100);
    Row(150, 110, 150);
    tagFCPointArr candidates{};
    candidates.count = 3;
    // The directions point into the lines, 120 to the left and 0 to the right, so the two endings
    // face each other across the gap. The bifurcation between them in the list must stay
    // untouched.
    candidates.points[0] = Candidate(100, 150, kEnding, 120);
    candidates.points[1] = Candidate(30, 30, kBifurcation, 40);
    candidates.points[2] = Candidate(110, 150, kEnding, 0);
    Join_Gap(View(*image), candidates);
    EXPECT_EQ(candidates.points[0].direction, kNoDirection240);
    EXPECT_EQ(candidates.points[1].direction, 40);
    EXPECT_EQ(candidates.points[2].direction, kNoDirection240);
    for (int x = 101; x <= 109; ++x) EXPECT_TRUE(IsBlack(x, 150)) << x;

    // A ridge crossing the gap keeps them apart.
    image = Uniform(kWhite);
    Row(150, 60, 100);
    Row(150, 110, 150);
    for (int y = 130; y <= 170; ++y) Black(105, y);
    // The first call marked both endings as dropped, so their directions are put back before the
    // second.
    candidates.points[0].direction = 120;
    candidates.points[2].direction = 0;
    Join_Gap(View(*image), candidates);
    EXPECT_EQ(candidates.points[0].direction, 120);
    EXPECT_EQ(candidates.points[2].direction, 0);
    // The gap must not be filled in part either, not even beside the crossing ridge.
    EXPECT_FALSE(IsBlack(104, 150));
}

TEST_F(Minutiae, FinalSelectionRemovesBorderAndFacingCandidates) {
    // Two long lines whose facing ends are 4 pixels apart, and lines ending near
    // the border.
    Row(150, 60, 99);
    Row(150, 103, 140);
    Row(60, 7, 40);
    Row(352, 100, 130);
    Row(250, 100, 130);
    tagFCPointArr candidates{};
    // The first two endings are 4 apart, the third is 7 columns from the left border, and the
    // fourth is 7 rows above the last row, 359. The directions 1 to 5 do not fit the lines, which
    // shows below whether they are measured again.
    const tagFCPoint points[] = {Candidate(99, 150, kEnding, 1), Candidate(103, 150, kEnding, 2),
                                 Candidate(7, 60, kEnding, 3), Candidate(100, 352, kEnding, 4),
                                 Candidate(100, 250, kEnding, 5)};
    for (const tagFCPoint &p : points) candidates.points[candidates.count++] = p;
    tagFCMinutiae minutiae{};
    LocateMinutiaeB(View(*image), ConstGridMap(foreground.data(), kGridPoints), candidates, minutiae);
    // Only the last candidate is left. Its direction is 0, measured along its line, and not the 5
    // it came with.
    ASSERT_EQ(minutiae.count, 1);
    EXPECT_EQ(minutiae.minutiae[0].x, 100);
    EXPECT_EQ(minutiae.minutiae[0].y, 250);
    EXPECT_EQ(minutiae.minutiae[0].direction, 0);
}

TEST_F(Minutiae, FinalSelectionRemovesCandidatesNearTheBackground) {
    Row(200, 100, 130);
    Map map = UniformMap(0);
    // A grid cell covers 3 pixels each way: the ending at (100, 200) falls in row 66 and column
    // 33, and the flag sits in row 68, which holds pixel rows 204 to 206.
    map[(200 / 3 + 2) * kGridColumns + 100 / 3] = kBackgroundFlag;  // within reach below
    tagFCPointArr candidates{};
    candidates.count = 1;
    candidates.points[0] = Candidate(100, 200, kEnding, 0);
    MeasureAgain(image->data(), ConstGridMap(map.data(), kGridPoints), candidates.points[0]);
    EXPECT_EQ(candidates.points[0].direction, kNoDirection240);
    // Takes back the mark, so that the second call, with a map free of background, starts from a
    // live candidate.
    candidates.points[0].direction = 0;
    MeasureAgain(image->data(), ConstGridMap(foreground.data(), kGridPoints), candidates.points[0]);
    EXPECT_EQ(candidates.points[0].direction, 0);
    EXPECT_EQ(candidates.points[0].finalDirection, 0);
}

TEST(SelectionRules, PairsAndClusters) {
    auto list = [](std::initializer_list<tagFCPoint> points) {
        tagFCPointArr candidates{};
        for (const tagFCPoint &p : points) candidates.points[candidates.count++] = p;
        return candidates;
    };
    auto p = [](int x, int y, int kind, int direction) {
        return tagFCPoint{static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y),
                          static_cast<std::uint8_t>(kind),
                          static_cast<std::uint8_t>(direction),
                          0,
                          0};
    };
    struct Case {
        const char *what;
        tagFCPointArr candidates;
        std::vector<bool> removed;
    };
    // Directions 10 and 130 are half a turn apart. Bifurcations 2 apart go even with equal
    // directions; at 5 apart the limit lies between a difference of 101 steps, which stays, and
    // 102, which goes. In the last case the first two remove each other, and the third, though 1
    // pixel from the second, has no partner left.
    const Case cases[] = {
        {"endings 4 apart, opposite", list({p(50, 50, 1, 10), p(54, 50, 1, 130)}), {true, true}},
        {"endings 4 apart, parallel", list({p(50, 50, 1, 10), p(54, 50, 1, 10)}), {false, false}},
        {"endings 5 apart, opposite", list({p(50, 50, 1, 10), p(55, 50, 1, 130)}), {false, false}},
        {"bifurcations 2 apart", list({p(50, 50, 2, 10), p(52, 50, 2, 10)}), {true, true}},
        {"bifurcations 5 apart, facing", list({p(50, 50, 2, 10), p(55, 50, 2, 112)}), {true, true}},
        {"bifurcations 5 apart, almost facing", list({p(50, 50, 2, 10), p(55, 50, 2, 111)}), {false, false}},
        {"bifurcations 5 apart, not facing", list({p(50, 50, 2, 10), p(55, 50, 2, 90)}), {false, false}},
        {"one pair each", list({p(50, 50, 2, 10), p(51, 50, 2, 10), p(52, 50, 2, 10)}), {true, true, false}},
    };
    for (const Case &c : cases) {
        // Works on a copy, because the removal marks the list in place and the case is const.
        tagFCPointArr candidates = c.candidates;
        RemovePairs(candidates);
        for (int i = 0; i < candidates.count; ++i)
            EXPECT_EQ(candidates.points[i].direction == kNoDirection240, c.removed[i]) << c.what << " " << i;
    }

    // More than 4 others within 20 pixels: all six of a cluster go (counted
    // together, not one after the other), all five of a smaller one stay.
    tagFCPointArr crowd{};
    // The six span 15 pixels, so each has 5 others in reach, while the five at y = 200 have 4
    // each. The two rows are 100 pixels apart and do not count for one another.
    for (int k = 0; k < 6; ++k) crowd.points[crowd.count++] = p(100 + 3 * k, 100, 1, 0);
    for (int k = 0; k < 5; ++k) crowd.points[crowd.count++] = p(100 + 3 * k, 200, 1, 0);
    RemoveClusters(crowd);
    for (int i = 0; i < crowd.count; ++i) EXPECT_EQ(crowd.points[i].direction == kNoDirection240, i < 6) << i;
}

TEST(SelectionRules, AtMostHundredNearestTheCentreInListOrder) {
    tagFCPointArr candidates{};
    for (int x = 100; x < 200; ++x) {
        // Sits at index 50, so dropping it must close a hole in the middle of the list.
        if (x == 150) candidates.points[candidates.count++] = {250, 151, kEnding, 0, 77, 0};  // the farthest
        candidates.points[candidates.count++] = {static_cast<std::int16_t>(x), 150, kBifurcation, 0,
                                                 static_cast<std::uint8_t>(x), 0};
    }
    ASSERT_EQ(candidates.count, 101);
    tagFCMinutiae minutiae{};
    WriteMinutiaList(candidates, minutiae);
    ASSERT_EQ(minutiae.count, 100);
    for (int m = 0; m < 100; ++m) {
        // With x rising without a break, the far candidate is gone and the others have kept their
        // order. The direction written is the candidate's fifth field, which was set to x above.
        EXPECT_EQ(minutiae.minutiae[m].x, 100 + m);
        EXPECT_EQ(minutiae.minutiae[m].direction, 100 + m);
        EXPECT_EQ(minutiae.minutiae[m].kind, kBifurcation);
    }
    // With the last entry cut off, exactly 100 remain, so nothing has to go and the far one stays
    // at index 50.
    candidates.count = 100;
    WriteMinutiaList(candidates, minutiae);
    EXPECT_EQ(minutiae.count, 100);
    EXPECT_EQ(minutiae.minutiae[50].x, 250);
}

TEST(Encoding, SlotsAnglesAndRefusals) {
    tagFCMinutiae list{};
    list.format = kMinutiaListFormat;
    list.count = 7;
    // These count 256 to the turn and are written as degrees in the opposite sense: 64 becomes 360
    // - 90 = 270, and 1 becomes 360 - 1.4, rounded to 359.
    const int directions[7] = {0, 1, 64, 128, 255, 192, 32};
    // y runs from 9 to 309, so the last two entries pass 255 and need a ninth bit.
    for (int m = 0; m < 7; ++m)
        list.minutiae[m] = {static_cast<std::int16_t>(10 * m),
                            static_cast<std::int16_t>(50 * m + 9),
                            kEnding,
                            static_cast<std::uint8_t>(directions[m]),
                            {0, 0}};
    std::uint8_t record[kCompressedMinutiaeSize];
    // The filler is not zero, so the check for zeros further down shows that unused slots are
    // cleared.
    std::fill(std::begin(record), std::end(record), 0xAA);
    ASSERT_EQ(CompressFeatureB(&list, record), 0);
    // The first call writes the list and this one adds the quality at byte 402, which is 2 + 4 *
    // 100, just past the room for 100 slots.
    ASSERT_EQ(CompressFeatureA(record, 201), 0);
    EXPECT_EQ(record[0], 3);
    EXPECT_EQ(record[1], 7);
    EXPECT_EQ(record[402], 201);
    const int angles[7] = {0, 359, 270, 180, 1, 90, 315};
    for (int m = 0; m < 7; ++m) {
        const std::uint8_t *slot = record + 2 + 4 * m;
        const int y = 50 * m + 9;
        EXPECT_EQ(slot[0], 10 * m);
        EXPECT_EQ(slot[1], y & 0xFF);
        // The last byte of a slot holds what does not fit elsewhere: bit 0 is the ninth bit of y,
        // bit 1 that of the angle, and the other six are set. Angle 270 is 256 + 14, so byte 2
        // holds 14 and bit 1 is set.
        EXPECT_EQ(slot[2] | ((slot[3] & 2) << 7), angles[m]) << directions[m];
        EXPECT_EQ(slot[3] & 1, y >> 8) << m;
        EXPECT_EQ(slot[3] & 0xFC, 0xFC);
    }
    for (std::size_t i = 2 + 4 * 7; i < kCompressedMinutiaeSize; ++i) {
        if (i == 402) continue;
        EXPECT_EQ(record[i], 0) << i;
    }

    // 6 is one short of the 7 accepted above, and 101 is one more than the slots can hold. After a
    // refusal the record must be one that CompressFeatureA refuses as well.
    for (int count : {6, 101, 0}) {
        tagFCMinutiae refused = list;
        refused.count = static_cast<std::int16_t>(count);
        EXPECT_EQ(CompressFeatureB(&refused, record), 258) << count;
        EXPECT_EQ(CompressFeatureA(record, 10), 258) << count;
    }
    tagFCMinutiae outside = list;
    // Rows end at 359, so 360 is the first value outside.
    outside.minutiae[3].y = 360;
    EXPECT_EQ(CompressFeatureB(&outside, record), 258);
    EXPECT_EQ(CompressFeatureA(record, 10), 258);
    outside = list;
    outside.format = 2;
    EXPECT_EQ(CompressFeatureB(&outside, record), 258);
    EXPECT_EQ(CompressFeatureB(nullptr, record), 258);
}

}  // namespace
}  // namespace ridgematch
