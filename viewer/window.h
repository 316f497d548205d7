// The window's render state and projection, shared by both programs.
#pragma once

// Sets the render state that holds for the whole run; needs the window's context.
void initRendering();

// GLUT reshape callback.
void handleResize(int width, int height);
