// The turn of the surface, in degrees: written by the keyboard, read by the drawing.
#pragma once

extern float xRotation;
extern float yRotation;
