// The view angles and where they start.
#include "view_state.h"

float xRotation = 30.0f;
float yRotation = 45.0f;
