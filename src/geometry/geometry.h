// Face and vertex normals, and centering, over the mesh store.
#pragma once

#include "mesh/mesh_store.h"

struct PlainModel;

// The unit normal of the face a, b, c by the converter's rule; *ok is false
// (and the normal zero) when it has no length.
Vector3 geometry_face_normal(const Vector3& a, const Vector3& b, const Vector3& c, bool* ok);

// Gives every face of object its unit normal (a, b, c order, right-handed).
// A face whose normal has zero length, or that names a vertex the object does
// not have, gets (0, 0, 0). Returns 1 if any face got (0, 0, 0), else 0.
int compute_face_normals(MeshObject* object);

// Gives every vertex the normalised sum of the stored normals of the faces
// that use it, added in ascending face order. A vertex with a zero sum gets
// (0, 0, 0). Returns 1 if any vertex got (0, 0, 0), else 0. Needs the face
// normals of the same object.
int compute_vertex_normals(MeshObject* object);

// Face then vertex normals for every object of store, newest first. Returns 1
// if any normal got (0, 0, 0), else 0.
int compute_all_normals(MeshStore* store);

// When center is set, moves every vertex so that the mean of all vertex
// positions of all objects lies on the origin. Normals are left as they are.
void center_model(MeshStore* store, int center);

// The mean of all vertex positions as center_model computes it, of a store
// or of a plain model (the same objects in the same order give the same
// bits); false when there is no vertex.
bool model_mean(const MeshStore& store, Vector3* mean);
bool plain_model_mean(const PlainModel& model, Vector3* mean);
// Subtracts by from every position.
void translate_model(MeshStore* store, const Vector3& by);
