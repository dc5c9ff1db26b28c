// The converter's console lines, one helper per kind of line, so that every
// test spells the output of a run the same way.
#pragma once

#include <string>

// The banner that starts every run's output.
inline const char* const BANNER = "QZM Conversion Utility v1.15\n\n";

namespace console {

inline std::string loading(const std::string& input) { return "Loading [" + input + "]\n"; }

inline const std::string CALCULATING = "Calculating Normals [This could take some time]\n";

// The two progress lines of one object; object 0 is the one read last.
inline std::string normals(int object, int faces, int vertices) {
  const std::string number = "Object  [" + std::to_string(object) + "] ";
  return number + "Polygon Normals [" + std::to_string(faces) + "]\n" + number + "Vertex  Normals [" +
         std::to_string(vertices) + "]\n";
}

inline std::string saving(const std::string& output) { return "Saving  [" + output + "]\n"; }

inline std::string error_saving(const std::string& output) { return "Error Saving [" + output + "]\n"; }

// Lines that end a run or warn, printed as they stand.
inline const std::string ERROR_OPENING = "Error opening file\n";
inline const std::string ERROR_READING = "Error reading from file\n";
inline const std::string NOT_ENOUGH_MEMORY = "Not enough memory\n";
inline const std::string TOO_MANY = "Object has too many verticies or polygons\n";
inline const std::string MISSING_VERTICES = "Object has faces that refer to missing vertices\n";
inline const std::string NORMALS_WARNING = "Warning! Some polygon normals could not be calculated.\n";
inline const std::string CLIPPED_WARNING = "Warning! Some verticies were clipped to 16-bit range.\n";

}  // namespace console

// What a clean run of one single-object model prints after the banner.
inline std::string converted_output(const std::string& input, const std::string& output, int faces = 1,
                                    int vertices = 3) {
  return console::loading(input) + console::CALCULATING + console::normals(0, faces, vertices) +
         console::saving(output);
}
