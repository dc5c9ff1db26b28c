/* The public header compiles as C99 with every warning an error, and a C
 * program links the static library: the program converts its first argument
 * in memory and loads the result back. First it passes status values that no
 * code has, as only a C caller can. */
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "qzm/qzm.h"

int main(int argc, char** argv) {
  qzm_convert_options options = qzm_default_options();
  qzm_convert_result result;
  uint8_t* data = NULL;
  size_t size = 0;
  qzm_model model;
  qzm_error error;
  const int strange[] = {-1, 17, 99, INT_MAX, INT_MIN};
  size_t i;
  if (argc != 2) return 2;
  for (i = 0; i < sizeof strange / sizeof strange[0]; ++i) {
    const char* text = qzm_status_text((qzm_status)strange[i]);
    if (strcmp(text, "unknown status") != 0) {
      printf("status %d reads \"%s\"\n", strange[i], text);
      return 1;
    }
  }
  if (qzm_convert_to_memory(argv[1], &options, &data, &size, &result) != QZM_OK) {
    printf("%s\n", result.message);
    return 1;
  }
  if (qzm_load_memory(data, size, &model, &error) != QZM_OK) {
    printf("%s\n", error.message);
    qzm_free_buffer(data);
    return 1;
  }
  printf("%lu bytes, %lu vertices, %lu faces\n", (unsigned long)size, (unsigned long)model.vertex_count,
         (unsigned long)model.face_count);
  qzm_free_model(&model);
  qzm_free_buffer(data);
  return 0;
}
