// Draws one frame: the mesh is placed, turned, drawn as lines, then filled.
#include "surface.h"

#include "height_map.h"
#include "view_state.h"

#include <GL/glut.h>

// Heights below -0.2 are red, below 0.2 green, the rest blue.
constexpr double LOW_BAND_TOP = -0.2;
constexpr double MIDDLE_BAND_TOP = 0.2;
constexpr BandColor RED = {1.0f, 0.0f, 0.0f};
constexpr BandColor GREEN = {0.0f, 0.8f, 0.0f};
constexpr BandColor BLUE = {0.0f, 0.0f, 1.0f};

// The grid has MAP_SIZE - 1 cells per side.
constexpr int CELLS = MAP_SIZE - 1;

// 12 grid steps per unit in Tolvane, 4 in TolvaneScaled. Divided in double
// however the build writes SCALE: a SCALE of 5 gives 4.8, not 4.
float gridDivisor()
{
    return static_cast<float>(MAP_SIZE / static_cast<double>(SCALE));
}

// Index 0 maps to -1; the sum is taken in double, then rounded once.
float gridCoordinate(int k, float divisor)
{
    return static_cast<float>(static_cast<double>(k) / divisor - 1.0);
}

// The float height is compared with the double thresholds, so the float
// nearest -0.2, just below it, is already red and the one nearest 0.2 blue.
BandColor heightColor(float h)
{
    if (h < LOW_BAND_TOP)
        return RED;
    if (h < MIDDLE_BAND_TOP)
        return GREEN;
    return BLUE;
}

// Colours the next vertex by its height.
void setHeightColor(float h)
{
    const BandColor color = heightColor(h);
    glColor3f(color.red, color.green, color.blue);
}

// Sends grid point (a, b): a gives model X, b model Z, its height model Y.
static void gridVertex(int a, int b, float divisor)
{
    glVertex3f(gridCoordinate(a, divisor), heightMap[a][b], gridCoordinate(b, divisor));
}

// Same, coloured by its own height.
static void coloredGridVertex(int a, int b, float divisor)
{
    setHeightColor(heightMap[a][b]);
    gridVertex(a, b, divisor);
}

// Each cell's four edges and its diagonal from (i+1, j) to (i, j+1).
static void drawWireframe(float divisor)
{
    glColor3f(1.0f, 1.0f, 1.0f);
    glLineWidth(2.0f);
    for (int i = 0; i < CELLS; i++) {
        for (int j = 0; j < CELLS; j++) {
            glBegin(GL_LINE_LOOP);
            gridVertex(i + 1, j, divisor);
            gridVertex(i, j, divisor);
            gridVertex(i, j + 1, divisor);
            gridVertex(i + 1, j, divisor);
            gridVertex(i + 1, j + 1, divisor);
            gridVertex(i, j + 1, divisor);
            glEnd();
        }
    }
}

// Each cell as two triangles sharing the diagonal from (i, j) to (i+1, j+1).
static void drawFilledSurface(float divisor)
{
    for (int i = 0; i < CELLS; i++) {
        for (int j = 0; j < CELLS; j++) {
            glBegin(GL_TRIANGLE_STRIP);
            coloredGridVertex(i + 1, j, divisor);
            coloredGridVertex(i, j, divisor);
            coloredGridVertex(i + 1, j + 1, divisor);
            coloredGridVertex(i, j + 1, divisor);
            glEnd();
        }
    }
}

// The wireframe goes first, so the filled surface covers it where they meet.
void drawScene()
{
    glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const float divisor = gridDivisor();

    // 3.5 units in front of the eye, turned about Y first, then about X.
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -3.5f);
    glRotatef(xRotation, 1.0f, 0.0f, 0.0f);
    glRotatef(yRotation, 0.0f, 1.0f, 0.0f);
    drawWireframe(divisor);
    drawFilledSurface(divisor);
    glPopMatrix();

    glFlush();
    glutSwapBuffers();
}
