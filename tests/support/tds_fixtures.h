// Fixtures shared by the 3DS reader and QZM writer tests.
#pragma once

#include <string>

#include "support/test_files.h"

// One named object "A" holding one triangle: points (0,0,0), (1,0,0),
// (0,1,0) and the face (0, 1, 2). Lengths counted by hand, 86 bytes.
inline const char* const TRIANGLE_3DS_HEX =
    "4D 4D 56 00 00 00"        // main chunk, length 86
    "3D 3D 50 00 00 00"        // 3D editor, length 80
    "00 40 4A 00 00 00 41 00"  // named object, length 74, name "A"
    "00 41 42 00 00 00"        // triangle mesh, length 66
    "10 41 2C 00 00 00 03 00"  // point array, length 44, 3 points
    "00 00 00 00 00 00 00 00 00 00 00 00"
    "00 00 80 3F 00 00 00 00 00 00 00 00"
    "00 00 00 00 00 00 80 3F 00 00 00 00"
    "20 41 10 00 00 00 01 00"  // face array, length 16, 1 face
    "00 00 01 00 02 00 00 00";

// What converting that triangle with -S100 writes: its face and vertex
// normals all come out as (0, 0, 1). 57 bytes.
inline const char* const TRIANGLE_QZM_S100_HEX =
    "51 5A 4D 0F 00 03 00"
    "00 00 00 00 00 00  64 00 00 00 00 00  00 00 64 00 00 00"
    "01 00 00 00 01 00 02 00"
    "00 00 00 00 00 01"
    "00 00 00 00 00 01  00 00 00 00 00 01  00 00 00 00 00 01";
