// cadcam::tq3dObject<T>: a 3-D object that accepts a visitor and reports an
// axis-aligned bounding box; cadcam::tq3dObjectVisitor<T>: what it hands
// itself to.
#pragma once

#include "geometry/bounding_box.h"
#include "runtime/export.h"

namespace cadcam {

template <class T>
class tqTMesh;

// Its third and fourth virtual slots (after the two of the destructor) are the
// visits of a modifiable and of a constant mesh.
template <class T>
class tq3dObjectVisitor {
 public:
  virtual ~tq3dObjectVisitor() = default;
  virtual void Visit(tqTMesh<T>& mesh) = 0;
  virtual void Visit(const tqTMesh<T>& mesh) = 0;
};

template <class T>
class TQ_API tq3dObject {
 public:
  virtual void AcceptVisitor(tq3dObjectVisitor<T>& visitor) = 0;
  virtual void AcceptVisitor(tq3dObjectVisitor<T>& visitor) const = 0;
  virtual const tqBoundingBox<T>& GetBoundingBox() = 0;
  virtual ~tq3dObject();
};

template <class T>
tq3dObject<T>::~tq3dObject() = default;

}  // namespace cadcam
