/* libqzm: reading QZM model files, and converting to them with the qzm
 * converter's own code: 3D Studio models (.3DS, .ASC), every format qzmtool
 * convert reads when the library is built with Assimp, and meshes the caller
 * holds in memory.
 *
 * A QZM file is little-endian with no padding: "QZM", 16-bit flags (0x000F, or
 * 0x001F when texture coordinates follow), the vertex count V and V positions
 * (three signed 16-bit values each), the face count F and F faces (three
 * 16-bit vertex indices), F face normals and V vertex normals (three signed
 * 16-bit values in units of 1/256) and, with the texture flag, F records of
 * six bytes: u, v of corners a, b, c in units of 1/255.
 *
 * Threads: nothing is kept between calls and nothing is shared between them,
 * so loads and conversions may run on several threads at once without waiting
 * for each other. The library never changes process-wide state (the umask,
 * errno as the caller left it, signal handlers, the working directory). */
#ifndef QZM_QZM_H
#define QZM_QZM_H

#include <stddef.h>
#include <stdint.h>

#if defined(QZM_BUILDING_LIBRARY) && defined(__GNUC__)
#define QZM_API __attribute__((visibility("default")))
#else
#define QZM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define QZM_VERSION_MAJOR 1
#define QZM_VERSION_MINOR 15

#define QZM_FILE_FLAGS 0x000F          /* flags of a file without texture coordinates */
#define QZM_FILE_FLAG_TEXCOORDS 0x0010 /* set when the texture section follows */
#define QZM_NORMAL_UNIT 256            /* a normal component of 256 is 1.0 */
#define QZM_TEXCOORD_UNIT 255          /* a texture byte of 255 is 1.0 */

typedef enum qzm_status {
  QZM_OK = 0,
  /* reading a QZM file */
  QZM_ERR_OPEN = 1,       /* the file does not open or cannot be read */
  QZM_ERR_MAGIC = 2,      /* the first three bytes are not "QZM" */
  QZM_ERR_FLAGS = 3,      /* flags neither 0x000F nor 0x001F */
  QZM_ERR_SHORT = 4,      /* fewer bytes than the counts imply */
  QZM_ERR_LONG = 5,       /* more bytes than the counts imply */
  QZM_ERR_FACE_INDEX = 6, /* a face index not below the vertex count */
  QZM_ERR_MEMORY = 7,     /* not enough memory */
  QZM_ERR_ARGUMENT = 8,   /* a null pointer where one is needed, or an unknown option */
  /* converting; the messages are the qzm converter's */
  QZM_ERR_INPUT_OPEN = 9,       /* "Error opening file" */
  QZM_ERR_INPUT_READ = 10,      /* "Error reading from file" */
  QZM_ERR_TOO_LARGE = 11,       /* "Object has too many verticies or polygons" */
  QZM_ERR_MISSING_VERTEX = 12,  /* "Object has faces that refer to missing vertices" */
  QZM_ERR_FORMAT = 13,          /* "File format could not be determined or file not found." */
  QZM_ERR_SCALE_INVALID = 14,   /* "Invalid numeric format on scaling parameter" */
  QZM_ERR_SCALE_TOO_LARGE = 15, /* "Scaling multiplication factor is too large" */
  QZM_ERR_SAVE = 16             /* "Error Saving [NAME]"; an existing output is left untouched */
} qzm_status;

/* A model as stored in a QZM file. Arrays hold three values per vertex or
 * face; texcoords holds six bytes per face, or is null without the flag. */
typedef struct qzm_model {
  uint16_t flags;
  uint32_t vertex_count;
  uint32_t face_count;
  int16_t* positions;      /* x, y, z per vertex */
  uint16_t* faces;         /* a, b, c per face, each below vertex_count */
  int16_t* face_normals;   /* x, y, z per face, units of 1/256 */
  int16_t* vertex_normals; /* x, y, z per vertex, units of 1/256 */
  uint8_t* texcoords;      /* u, v of corners a, b, c per face, units of 1/255 */
} qzm_model;

typedef struct qzm_error {
  qzm_status code;
  char message[256]; /* names the fault; "" for QZM_OK */
} qzm_error;

/* Loads a QZM file from path, or from size bytes at data, into *model. On
 * success the model owns its arrays until qzm_free_model. On failure *model is
 * empty (all zero) and *error, when not null, holds the code and a message
 * naming the first fault. Never reads outside the buffer. A null path, null
 * data with a nonzero size or a null model is QZM_ERR_ARGUMENT; *model is
 * emptied in every case but the last. */
QZM_API qzm_status qzm_load_file(const char* path, qzm_model* model, qzm_error* error);
QZM_API qzm_status qzm_load_memory(const void* data, size_t size, qzm_model* model, qzm_error* error);
/* Frees the arrays of a loaded model and empties it; a null or empty model is fine. */
QZM_API void qzm_free_model(qzm_model* model);

#define QZM_FORMAT_AUTO 0 /* by the input name: ".3DS" or ".ASC" anywhere, any case */
#define QZM_FORMAT_3DS 1
#define QZM_FORMAT_ASC 2
/* any other format is QZM_ERR_ARGUMENT */

/* The converter's command-line options. */
typedef struct qzm_convert_options {
  int format;    /* QZM_FORMAT_AUTO, QZM_FORMAT_3DS or QZM_FORMAT_ASC */
  int center;    /* nonzero: like -C, move the mean of all vertices to the origin */
  int32_t scale; /* like -S: 1 to 32767, or negative to mirror; 0 is refused */
} qzm_convert_options;

/* Options of a plain run: format by name, no centering, scale 1. */
QZM_API qzm_convert_options qzm_default_options(void);

#define QZM_WARN_NORMALS 1 /* "Warning! Some polygon normals could not be calculated." */
#define QZM_WARN_CLIPPED 2 /* "Warning! Some verticies were clipped to 16-bit range." */

typedef struct qzm_convert_result {
  qzm_status code;
  unsigned warnings;     /* QZM_WARN_ bits; the output is complete */
  uint32_t vertex_count; /* of the model read; 0 when it was not read */
  uint32_t face_count;
  int has_texcoords;
  char message[256]; /* the error, else the warnings one per line, else "" */
} qzm_convert_result;

/* Converts input to the QZM file output, byte for byte as qzm does with the
 * same options; the output is replaced only once completely written. Paths
 * are used as given (a component that does not exist as written is matched
 * ignoring case, as qzm does). Null options are qzm_default_options(); a null
 * result reports nothing but the returned code. A null input or output is
 * QZM_ERR_ARGUMENT. The caller's errno has no bearing on the outcome. */
QZM_API qzm_status qzm_convert_file(const char* input, const char* output, const qzm_convert_options* options,
                                    qzm_convert_result* result);
/* The same into a buffer that the caller frees with qzm_free_buffer; *data
 * is null and *size 0 on failure. A null data or size is QZM_ERR_ARGUMENT. */
QZM_API qzm_status qzm_convert_to_memory(const char* input, const qzm_convert_options* options, uint8_t** data,
                                         size_t* size, qzm_convert_result* result);
QZM_API void qzm_free_buffer(void* data);

/* ---------------------------------------------------------------- every input
 * The conversions of qzmtool convert, with its options, bytes, warnings and
 * figures. Both structs carry their own size so that later versions can add
 * fields at the end: set them up with qzm_options_init and qzm_result_init. */

/* defined by the headers that declare what follows; the version stays that
 * of qzm's banner */
#define QZM_HAVE_CONVERT_ANY 1

#define QZM_WARN_NO_GROUPS 4 /* smoothing groups asked of an input without them */
#define QZM_WARN_GRID 8      /* the 16-bit grid took the area of over 1% of the faces */
#define QZM_WARN_TILES 16    /* faces spanning several texture tiles were clamped to 0..1 */

typedef struct qzm_options {
  uint32_t size;            /* sizeof(qzm_options); set by qzm_options_init */
  int32_t format;           /* QZM_FORMAT_AUTO: by the extension; 3DS or ASC for an input
                               without a known extension, as qzmtool's --format */
  int32_t scale;            /* 1 to 32767, negative mirrors; 0 is refused (--scale N) */
  int32_t auto_scale;       /* nonzero: the largest scale at which nothing clips (--scale auto) */
  int32_t center;           /* nonzero: the mean of all vertices to the origin (--center) */
  int32_t up;               /* files of other formats: 0 as the file says, 'y' or 'z' (--up) */
  int32_t smoothing_groups; /* nonzero: split vertices by .3DS smoothing groups */
  int32_t fit;              /* nonzero: simplify a model over the limits (needs meshoptimizer) */
  uint32_t max_faces;       /* with fit: at most this many faces, 1 to 65535; 0: the limit */
  int32_t optimize;         /* nonzero: reorder for the vertex cache (needs meshoptimizer) */
  double crease;            /* split vertices at edges sharper than this, 0 to 180
                               degrees; negative: off */
  /* added later: a struct of the first version's size reads as 0 here */
  int32_t allow_external_files; /* nonzero: files a model names may lie outside its
                                   own folder, else refused (--allow-external-files) */
  int32_t isolate;              /* nonzero: other formats are imported in a worker process
                                   (qzm-worker beside the library, or the program the
                                   environment variable QZM_WORKER names), so that a crash,
                                   hang (300 s) or memory blow-up (4 GiB) of the import library
                                   is QZM_ERR_INPUT_READ with a message, never the caller's
                                   end; zero: the import runs in the caller's process */
  int32_t forward;              /* QZM_FORWARD_*: where the source's front faces once its up
                                   axis is applied; the model is turned about Z to face -Y
                                   (--forward); any other value is QZM_ERR_ARGUMENT */
} qzm_options;

/* qzm_options.forward */
#define QZM_FORWARD_NEG_Y 0 /* QZM's own: front toward -Y, nothing turns */
#define QZM_FORWARD_POS_Y 1
#define QZM_FORWARD_NEG_X 2
#define QZM_FORWARD_POS_X 3

/* The defaults: format by name, scale 1, nothing else; and the size. A null
 * pointer does nothing, here and in qzm_result_init. */
QZM_API void qzm_options_init(qzm_options* options);

/* What a conversion tells, one record each, in the order its steps met them
 * (the message line puts the notes before the warnings). The sentence names no option; a record whose option is not
 * QZM_HINT_NONE can point at one: the hint text with "{option}" replaced by
 * the caller's name for it (and option_value, for max_faces) goes into the
 * sentence at hint_at. qzmtool's message line is exactly that, with its
 * command line's spellings. */
#define QZM_MESSAGE_MAX 16

#define QZM_SEVERITY_NOTE 0
#define QZM_SEVERITY_WARNING 1
#define QZM_SEVERITY_ERROR 2

#define QZM_MESSAGE_ERROR 1             /* the status's words or the import library's reason */
#define QZM_MESSAGE_TOO_LARGE 2         /* figures: vertices, faces */
#define QZM_MESSAGE_FACE_BUDGET 3       /* figures: max_faces, the fewest faces fit can leave */
#define QZM_MESSAGE_NOT_FINITE 4        /* figures: positions that are not finite numbers */
#define QZM_MESSAGE_DROPPED 5           /* figures: points, lines */
#define QZM_MESSAGE_NO_GROUPS_FORMAT 6  /* smoothing groups asked of a format without them */
#define QZM_MESSAGE_FITTED 7            /* figures: faces, vertices before; faces, vertices after */
#define QZM_MESSAGE_OPTIMIZED 8         /* the cache miss ratios */
#define QZM_MESSAGE_NO_GROUPS_IN_FILE 9 /* a .3ds file without smoothing groups */
#define QZM_MESSAGE_AUTO_SCALE 10       /* figures: the scale, the largest that fits */
#define QZM_MESSAGE_GRID 11             /* figures: faces that lost their area, with area, scale, largest */
#define QZM_MESSAGE_TILES 12            /* figures: faces clamped to one texture tile */
#define QZM_MESSAGE_NORMALS 13          /* QZM_WARN_NORMALS */
#define QZM_MESSAGE_CLIPPED 14          /* QZM_WARN_CLIPPED */

#define QZM_HINT_NONE 0
#define QZM_HINT_SCALE_AUTO 1       /* auto_scale */
#define QZM_HINT_FIT 2              /* fit */
#define QZM_HINT_MAX_FACES 3        /* max_faces, whose value is option_value */
#define QZM_HINT_SMOOTHING_GROUPS 4 /* smoothing_groups */

typedef struct qzm_message {
  int32_t kind;         /* QZM_MESSAGE_ */
  int32_t severity;     /* QZM_SEVERITY_ */
  int32_t option;       /* QZM_HINT_ */
  uint32_t hint_at;     /* byte offset into sentence */
  int64_t option_value; /* the option's value where its name needs one */
  int64_t figures[4];   /* the numbers the sentence states, as its kind says; unused ones 0 */
  char hint[64];        /* the words around the option: "{option}" stands for it */
  char sentence[512];   /* UTF-8, cut at 511 bytes */
} qzm_message;

typedef struct qzm_result {
  uint32_t size; /* sizeof(qzm_result); set by qzm_result_init */
  qzm_status code;
  uint32_t warnings;     /* QZM_WARN_ bits; the output is complete */
  uint32_t vertex_count; /* written; as read when too large; 0 when not read */
  uint32_t face_count;
  int32_t has_texcoords;
  int32_t scale;            /* the scale the positions were written at */
  int32_t largest_scale;    /* the largest at which nothing clips; 0 when even 1 does */
  uint64_t faces_with_area; /* faces with an area in the source, */
  uint64_t faces_lost_area; /* and those without one on the 16-bit grid */
  uint64_t faces_tiled;     /* faces moved by whole texture tiles into 0..1 */
  uint64_t faces_clamped;   /* faces spanning several tiles, clamped */
  int64_t dropped_points;   /* points and lines the import dropped */
  int64_t dropped_lines;
  int32_t fitted;     /* nonzero when fit simplified the model: */
  int32_t fit_sloppy; /* the sloppy simplifier finished the job (seams may tear) */
  uint64_t faces_before;
  uint64_t vertices_before;
  uint64_t emptied_objects; /* objects too small for their share of the budget */
  double fit_error;         /* relative to the model's size */
  int32_t optimized;        /* nonzero when optimize ran: */
  int32_t smoothing_chunks; /* .3DS smoothing group chunks met, with smoothing_groups */
  double miss_ratio_before; /* the average cache miss ratio */
  double miss_ratio_after;
  /* qzmtool's words: the error; or a line "note: ..." or "warning: ..."
   * for each note and warning; "" for neither */
  char message[1024];
  /* added later: the same as records, for a caller to word in its own terms */
  uint32_t message_count; /* records filled, at most QZM_MESSAGE_MAX */
  uint32_t reserved;
  qzm_message messages[QZM_MESSAGE_MAX];
} qzm_result;

/* An empty result of size bytes, with its size. The result has grown since
 * its first version: qzm_result_init passes the size the caller was built
 * with, and the function of that name (for callers built before) fills the
 * first version's bytes only. */
QZM_API void qzm_result_init_size(qzm_result* result, uint32_t size);
QZM_API void qzm_result_init(qzm_result* result);
#define qzm_result_init(result) qzm_result_init_size((result), (uint32_t)sizeof *(result))

/* The members of qzm_result as this library lays them out, in the order of
 * their offsets, for a caller that cannot read this header (the Python
 * package builds its own view of the struct from them). figure is nonzero for
 * the conversion's figures: counts, scales and ratios. */
#define QZM_FIELD_INT 1      /* a signed integer of size bytes */
#define QZM_FIELD_UINT 2     /* an unsigned integer */
#define QZM_FIELD_REAL 3     /* a double */
#define QZM_FIELD_TEXT 4     /* a NUL-terminated char array of size bytes */
#define QZM_FIELD_MESSAGES 5 /* the qzm_message array */

typedef struct qzm_field {
  const char* name;
  uint32_t offset;
  uint32_t size;
  int32_t type; /* QZM_FIELD_ */
  int32_t figure;
} qzm_field;

/* The fields, *count of them; the array lives as long as the library. */
QZM_API const qzm_field* qzm_result_fields(uint32_t* count);

/* Converts input (any format qzmtool convert reads: .3ds, .asc, and those
 * of Assimp when the library is built with it) to the QZM file output, which
 * is replaced only once completely written; or into a buffer that the caller
 * frees with qzm_free_buffer (*data null and *size 0 on failure). Paths are
 * used exactly as given. Null options are qzm_options_init's; a null result
 * reports nothing but the returned code; a result whose size is below the
 * first version's is QZM_ERR_ARGUMENT, and a larger one is filled as far as
 * this library knows it. A null input, output, data or size, an options size
 * below the first version's, or an option out of its range (or fit and
 * optimize without meshoptimizer) is QZM_ERR_ARGUMENT. */
QZM_API qzm_status qzm_convert_any(const char* input, const char* output, const qzm_options* options,
                                   qzm_result* result);
QZM_API qzm_status qzm_convert_any_to_memory(const char* input, const qzm_options* options, uint8_t** data,
                                             size_t* size, qzm_result* result);

/* A mesh the caller holds: one object of triangles. */
typedef struct qzm_mesh {
  uint32_t size;             /* sizeof(qzm_mesh) */
  uint32_t vertex_count;     /* V */
  uint32_t face_count;       /* F */
  int32_t up;                /* the mesh's up axis: 'z' (or 0) as 3D Studio, or 'y' */
  const float* positions;    /* x, y, z per vertex (V x 3) */
  const uint32_t* triangles; /* a, b, c per face (F x 3), each below V */
  const float* texcoords;    /* u, v per corner (F x 3 x 2), v up from the bottom; or null */
  const uint32_t* smoothing; /* a smoothing-group mask per face (F), or null */
  const uint8_t* hard_edges; /* per face, nonzero for a hard edge a-b, b-c, c-a (F x 3), or null */
  double meters_per_unit;    /* the unit; 0 is 1 */
} qzm_mesh;

/* Converts mesh with options (format, up and smoothing_groups do not apply)
 * into a buffer freed with qzm_free_buffer, as qzmtool convert converts the
 * same model read from a file.
 * The mesh becomes the converter's model thus: a 'y'-up position turns to Z
 * up as (x, y, z) -> (x, -z, y), and each is multiplied by meters_per_unit
 * (in double, rounded once to single), as files of other formats are. There
 * is one vertex per distinct (position index, texture pair, hard-edge fan),
 * numbered in the order the corners first name them; vertices no face names
 * are dropped. Hard edges: the faces around a vertex fall into fans joined
 * across the edges not flagged hard by either face; each fan gets its own
 * copy of the vertex. Smoothing masks split vertices as .3DS smoothing groups
 * do: faces whose masks share a bit are shaded together; mask 0 is flat.
 * A null mesh, data or size, null positions or triangles with nonzero
 * counts, a size below the first version's, an up other than 0, 'y' and 'z'
 * or a unit that is not a positive finite number is QZM_ERR_ARGUMENT; a
 * triangle index not below V is QZM_ERR_MISSING_VERTEX. */
QZM_API qzm_status qzm_convert_mesh_to_memory(const qzm_mesh* mesh, const qzm_options* options, uint8_t** data,
                                              size_t* size, qzm_result* result);
/* The same written to the file output, as qzm_convert_any writes its output:
 * complete or not at all, never through a link at its name; a device or pipe
 * is written in place. A null output is QZM_ERR_ARGUMENT; a file that cannot
 * be written QZM_ERR_SAVE. */
QZM_API qzm_status qzm_convert_mesh(const qzm_mesh* mesh, const qzm_options* options, const char* output,
                                    qzm_result* result);

/* A short English text for a code; "unknown status" for any other value. */
QZM_API const char* qzm_status_text(qzm_status code);

/* ---------------------------------------------------------------- formats */

/* defined by the headers that declare qzm_format_number */
#define QZM_HAVE_FORMAT_NUMBER 1

/* The QZM_FORMAT_ number of the format an extension names, in any case and
 * with or without its dot ("3ds", ".ASC"), for the format of qzm_options and
 * qzm_convert_options; -1 for a null name and for any other name (the other
 * formats are told by the input's own extension). */
QZM_API int qzm_format_number(const char* name);

/* ---------------------------------------------------------------- version */

/* defined by the headers that declare qzm_version */
#define QZM_HAVE_VERSION 1

/* The library's own version, "MAJOR.MINOR": the QZM_VERSION_MAJOR and
 * QZM_VERSION_MINOR it was built with, which may differ from the header a
 * program was compiled against. */
QZM_API const char* qzm_version(void);

#ifdef __cplusplus
}
#endif

#endif
