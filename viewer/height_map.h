// The sampled surface: one height per grid point, filled once at start-up.
#pragma once

constexpr int MAP_SIZE = 24;

// [x sample index][z sample index]; heights lie in [-0.5, 0.5].
extern float heightMap[MAP_SIZE][MAP_SIZE];

void buildHeightMap();
