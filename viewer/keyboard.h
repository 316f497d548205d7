// Keyboard control of the view.
#pragma once

// Applies the view rule of one character key to the view angles; Escape and
// keys without a rule change nothing.
void applyViewKey(unsigned char key);

// GLUT keyboard callback.
void handleKeyboard(unsigned char key, int x, int y);
