// Drawing of the height map: a white wireframe under a surface coloured by height.
#pragma once

struct BandColor {
    float red, green, blue;
};

// MAP_SIZE / SCALE: how many grid steps make one unit of model space.
float gridDivisor();

// Model X or Z of grid index k.
float gridCoordinate(int k, float divisor);

// The colour of the band that height h falls in.
BandColor heightColor(float h);

// Sets the current GL colour to the band of height h.
void setHeightColor(float h);

// GLUT display callback.
void drawScene();
