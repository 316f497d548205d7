// Samples h = sin(sqrt(x^2 + z^2)) / 2, concentric ripples about the origin.
#include "height_map.h"

#include <cmath>

float heightMap[MAP_SIZE][MAP_SIZE];

// The samples run from -6.0 in steps of 0.5 up to 5.5, so index 12 is the
// origin. All values are multiples of 0.5, so the running sums stay exact.
constexpr double SAMPLE_START = -6.0;
constexpr double SAMPLE_STEP = 0.5;

// Fills every cell of the map; called once, before the first frame.
void buildHeightMap()
{
    double x = SAMPLE_START;
    for (int i = 0; i < MAP_SIZE; i++) {
        double z = SAMPLE_START;
        for (int j = 0; j < MAP_SIZE; j++) {
            heightMap[i][j] = static_cast<float>(std::sin(std::sqrt(x * x + z * z)) / 2);
            z += SAMPLE_STEP;
        }
        x += SAMPLE_STEP;
    }
}
