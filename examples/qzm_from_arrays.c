/* Writes a QZM file from a mesh held in arrays, as an engine's tool holds
 * one: a unit cube in meters, Y up, two triangles a side, the edges between
 * sides hard so that each side is shaded flat, scaled so that a meter is 100
 * units of the file.
 *   qzm_from_arrays OUT.QZM */
#include <stdio.h>

#include <qzm/qzm.h>

static const float positions[8 * 3] = {
    -0.5f, -0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f,
    -0.5f, -0.5f, 0.5f,  0.5f, -0.5f, 0.5f,  0.5f, 0.5f, 0.5f,  -0.5f, 0.5f, 0.5f};
static const uint32_t triangles[12 * 3] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                           1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};

/* Whether edge k of face f is the diagonal its side shares with the side's
 * other triangle (faces 2s and 2s + 1). */
static int inside_side(size_t f, int k) {
  const uint32_t a = triangles[3 * f + k], b = triangles[3 * f + (k + 1) % 3];
  const size_t other = f ^ 1;
  int found = 0, j;
  for (j = 0; j < 3; ++j) found += triangles[3 * other + j] == a || triangles[3 * other + j] == b;
  return found == 2;
}

int main(int argc, char** argv) {
  uint8_t hard[12 * 3];
  qzm_mesh mesh = {0};
  qzm_options options;
  qzm_result result;
  uint8_t* data = NULL;
  size_t size = 0;
  size_t i;
  FILE* out;
  if (argc != 2) {
    fprintf(stderr, "usage: qzm_from_arrays OUT.QZM\n");
    return 2;
  }
  for (i = 0; i < sizeof hard; ++i) hard[i] = !inside_side(i / 3, (int)(i % 3));
  mesh.size = sizeof mesh;
  mesh.vertex_count = 8;
  mesh.face_count = 12;
  mesh.up = 'y';
  mesh.positions = positions;
  mesh.triangles = triangles;
  mesh.hard_edges = hard;
  mesh.meters_per_unit = 1.0;
  qzm_options_init(&options);
  options.scale = 100;
  qzm_result_init(&result);
  if (qzm_convert_mesh_to_memory(&mesh, &options, &data, &size, &result) != QZM_OK) {
    fprintf(stderr, "qzm_from_arrays: %s\n", result.message);
    return 1;
  }
  out = fopen(argv[1], "wb");
  if (out == NULL || fwrite(data, 1, size, out) != size || fclose(out) != 0) {
    fprintf(stderr, "qzm_from_arrays: cannot write %s\n", argv[1]);
    qzm_free_buffer(data);
    return 1;
  }
  qzm_free_buffer(data);
  if (result.message[0] != '\0') fprintf(stderr, "%s\n", result.message);
  printf("%lu vertices, %lu faces\n", (unsigned long)result.vertex_count, (unsigned long)result.face_count);
  return 0;
}
