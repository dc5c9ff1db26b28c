/* Loads a QZM model file and prints its counts and the bounds of its
 * positions.
 *   qzm_bounds MODEL.QZM */
#include <stdio.h>

#include <qzm/qzm.h>

int main(int argc, char** argv) {
  qzm_model model;
  qzm_error error;
  int16_t min[3] = {0, 0, 0};
  int16_t max[3] = {0, 0, 0};
  uint32_t i;
  int k;
  if (argc != 2) {
    fprintf(stderr, "usage: qzm_bounds MODEL.QZM\n");
    return 2;
  }
  if (qzm_load_file(argv[1], &model, &error) != QZM_OK) {
    fprintf(stderr, "qzm_bounds: %s: %s\n", argv[1], error.message);
    return 1;
  }
  for (i = 0; i < model.vertex_count; ++i) {
    for (k = 0; k < 3; ++k) {
      const int16_t value = model.positions[3 * i + k];
      /* The i == 0 test seeds min and max from the first vertex, so their zero starting values
         never count: x values 5 and 9 give 5 .. 9, not 0 .. 9. */
      if (i == 0 || value < min[k]) min[k] = value;
      if (i == 0 || value > max[k]) max[k] = value;
    }
  }
  printf("vertices: %lu\n", (unsigned long)model.vertex_count);
  printf("faces: %lu\n", (unsigned long)model.face_count);
  printf("texture coordinates: %s\n", model.texcoords != NULL ? "yes" : "no");
  /* With no vertices the loop never runs and min and max stay zero, so the bounds are reported as
     none rather than as 0 .. 0. */
  if (model.vertex_count > 0) {
    printf("bounds: x %d .. %d, y %d .. %d, z %d .. %d\n", min[0], max[0], min[1], max[1], min[2], max[2]);
  } else {
    printf("bounds: none\n");
  }
  /* Comes only after the last read of the model's arrays. */
  qzm_free_model(&model);
  return 0;
}
