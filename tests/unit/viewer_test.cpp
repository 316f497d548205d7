// Unit tests of the viewer's window-free logic: the height map, the colour
// bands, the key rules and the grid mapping. Built once per program, with that
// program's SCALE.
#include "height_map.h"
#include "keyboard.h"
#include "surface.h"
#include "view_state.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>

namespace {

class HeightMapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { buildHeightMap(); }
};

struct Sample {
    int i, j;
    double expected; // the height from its x and z, rounded once to float
    double approx;   // the same, as a reader of the plot would know it
};

TEST_F(HeightMapTest, HoldsTheKnownSamples)
{
    const Sample samples[] = {
        {12, 12, 0.0, 0.0},                              // the origin
        {12, 14, std::sin(1.0) / 2, 0.4207},             // x = 0, z = 1
        {12, 21, std::sin(4.5) / 2, -0.4888},            // x = 0, z = 4.5
        {0, 0, std::sin(std::sqrt(72.0)) / 2, 0.4036},   // x = z = -6
        {23, 23, std::sin(std::sqrt(60.5)) / 2, 0.4986}, // x = z = 5.5
    };
    for (const Sample &s : samples) {
        SCOPED_TRACE("heightMap[" + std::to_string(s.i) + "][" + std::to_string(s.j) + "]");
        EXPECT_EQ(heightMap[s.i][s.j], static_cast<float>(s.expected));
        EXPECT_NEAR(heightMap[s.i][s.j], s.approx, 1e-4);
    }
}

TEST_F(HeightMapTest, EveryCellIsTheDoubleResultRoundedOnce)
{
    for (int i = 0; i < MAP_SIZE; i++) {
        for (int j = 0; j < MAP_SIZE; j++) {
            const double x = -6.0 + 0.5 * i;
            const double z = -6.0 + 0.5 * j;
            ASSERT_EQ(heightMap[i][j], static_cast<float>(std::sin(std::sqrt(x * x + z * z)) / 2))
                << "at [" << i << "][" << j << "]";
        }
    }
}

TEST_F(HeightMapTest, IsSymmetricInItsIndices)
{
    for (int i = 0; i < MAP_SIZE; i++)
        for (int j = 0; j < MAP_SIZE; j++)
            ASSERT_EQ(heightMap[i][j], heightMap[j][i]) << "at [" << i << "][" << j << "]";
}

TEST_F(HeightMapTest, MirrorsAboutTheOriginIndex)
{
    for (int d = 1; d <= 11; d++)
        for (int j = 0; j < MAP_SIZE; j++)
            ASSERT_EQ(heightMap[12 - d][j], heightMap[12 + d][j]) << "d = " << d << ", j = " << j;
    // Index 0 lies at -6.0, and +6.0 is not sampled.
    EXPECT_NE(heightMap[0][12], heightMap[23][12]);
}

bool sameColor(BandColor a, BandColor b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

constexpr BandColor RED = {1.0f, 0.0f, 0.0f};
constexpr BandColor GREEN = {0.0f, 0.8f, 0.0f};
constexpr BandColor BLUE = {0.0f, 0.0f, 1.0f};

TEST_F(HeightMapTest, FallsIntoTheThreeBandsAsCounted)
{
    int red = 0, green = 0, blue = 0;
    for (const auto &row : heightMap) {
        for (float h : row) {
            const BandColor c = heightColor(h);
            red += sameColor(c, RED);
            green += sameColor(c, GREEN);
            blue += sameColor(c, BLUE);
        }
    }
    EXPECT_EQ(red, 276);
    EXPECT_EQ(green, 139);
    EXPECT_EQ(blue, 161);
}

struct BandCase {
    const char *name;
    float height;
    BandColor color;
};

// The thresholds are the double values -0.2 and 0.2. The float nearest either
// lies just beyond it in magnitude, so it already belongs to the outer band.
TEST(HeightColorTest, ChoosesTheBandAtAndAroundItsThresholds)
{
    const BandCase cases[] = {
        {"lowest height", -0.5f, RED},
        {"float -0.2, below the double -0.2", -0.2f, RED},
        {"just above -0.2", std::nextafter(-0.2f, 0.0f), GREEN},
        {"zero", 0.0f, GREEN},
        {"just below 0.2", std::nextafter(0.2f, 0.0f), GREEN},
        {"float 0.2, above the double 0.2", 0.2f, BLUE},
        {"highest height", 0.5f, BLUE},
    };
    for (const BandCase &c : cases) {
        const BandColor got = heightColor(c.height);
        EXPECT_TRUE(sameColor(got, c.color))
            << c.name << " (" << c.height << "): got " << got.red << ", " << got.green << ", "
            << got.blue;
    }
}

class ViewKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        xRotation = 30.0f;
        yRotation = 45.0f;
    }
};

TEST(ViewStateTest, StartsAtThirtyAndFortyFiveDegrees)
{
    EXPECT_EQ(xRotation, 30.0f);
    EXPECT_EQ(yRotation, 45.0f);
}

struct KeyCase {
    std::string keys;
    float x = 0, y = 0;
};

// The turns' keys, in the tests' own table (tolvane_testing/expected.py),
// from which tests/CMakeLists.txt passes them.
const char UP_X = KEY_UP_X, DOWN_X = KEY_DOWN_X, UP_Y = KEY_UP_Y, DOWN_Y = KEY_DOWN_Y;
const std::string TURN_KEYS = {UP_X, DOWN_X, UP_Y, DOWN_Y};

// A key typed that many times, in small letters or in capitals.
std::string small(char key, size_t times = 1)
{
    return std::string(times, key);
}

std::string capital(char key, size_t times = 1)
{
    return std::string(times, static_cast<char>(std::toupper(static_cast<unsigned char>(key))));
}

TEST_F(ViewKeyTest, TurnsByTheRulesFromTheStart)
{
    const KeyCase cases[] = {
        {small(DOWN_X), 15, 45},
        {capital(DOWN_X), 15, 45},
        {small(UP_X), 45, 45},
        {capital(UP_X), 45, 45},
        {small(UP_Y), 30, 60},
        {capital(UP_Y), 30, 60},
        {small(DOWN_Y), 30, 30},
        {capital(DOWN_Y), 30, 30},
        {small(DOWN_X, 2), 0, 45},                                     // exactly 0 stays 0
        {small(DOWN_X, 3), 345, 45},                                   // below 0 wraps
        {capital(DOWN_X) + small(DOWN_X) + capital(DOWN_X), 345, 45},  // the two cases act alike
        {small(UP_X, 22), 360, 45},                                    // exactly 360 stays 360
        {small(UP_X, 23), 15, 45},                                     // above 360 wraps
        {capital(UP_X, 22) + small(DOWN_X), 345, 45},
        {small(UP_Y, 21), 30, 360},
        {capital(UP_Y, 22), 30, 15},
        {capital(DOWN_Y, 3), 30, 0},
        {capital(DOWN_Y, 4), 30, 345},
        {small(DOWN_Y) + capital(DOWN_Y) + small(DOWN_Y) + capital(DOWN_Y) + small(UP_Y), 30, 360}, // 0, 345, 360
        {small(UP_X, 24), 30, 45},                                     // a full turn comes back
        {TURN_KEYS + capital(UP_X) + capital(DOWN_X) + capital(UP_Y) + capital(DOWN_Y), 30, 45},
    };
    for (const KeyCase &c : cases) {
        SetUp();
        for (char key : c.keys)
            applyViewKey(static_cast<unsigned char>(key));
        EXPECT_EQ(xRotation, c.x) << "after \"" << c.keys << "\"";
        EXPECT_EQ(yRotation, c.y) << "after \"" << c.keys << "\"";
    }
}

TEST_F(ViewKeyTest, OtherKeysChangeNothing)
{
    for (int key = 0; key < 256; key++) {
        const char lower = static_cast<char>(std::tolower(key));
        if (key < 128 && TURN_KEYS.find(lower) != std::string::npos)
            continue;
        applyViewKey(static_cast<unsigned char>(key));
        ASSERT_EQ(xRotation, 30.0f) << "key " << key;
        ASSERT_EQ(yRotation, 45.0f) << "key " << key;
    }
}

// What this program's SCALE must give, as the tests' oracle works it out
// from the rule (tolvane_testing/tables.py), for any SCALE: the divisor, and
// where the middle and the last samples land in model space. A SCALE written
// as a whole number (the build's SCALE 5) must divide as a double does.
TEST(GridMappingTest, MapsIndicesToModelSpaceForThisProgram)
{
    const float divisor = static_cast<float>(GRID_DIVISOR);
    EXPECT_EQ(gridDivisor(), divisor);
    EXPECT_EQ(gridCoordinate(0, divisor), -1.0f);
    EXPECT_EQ(gridCoordinate(MAP_SIZE / 2, divisor), static_cast<float>(GRID_MIDDLE));
    EXPECT_EQ(gridCoordinate(MAP_SIZE - 1, divisor), static_cast<float>(GRID_LAST));
}

// k / divisor - 1 is taken in double and rounded once; in float arithmetic
// some indices would come out one unit in the last place away.
TEST(GridMappingTest, RoundsOnceFromDouble)
{
    for (int k = 0; k < MAP_SIZE; k++)
        ASSERT_EQ(gridCoordinate(k, 12.0f), static_cast<float>(k / 12.0 - 1.0)) << "k = " << k;
    EXPECT_NEAR(gridCoordinate(MAP_SIZE - 1, 12.0f), 0.91667, 1e-5);
}

} // namespace
