/*
 * Checks a mesh that reaches its points, normals and triangles through counted pointers, so
 * several meshes can work on the same vectors. Handing over pointers shares the data, while
 * copying a mesh or calling CopyFrom makes vectors of its own. Moving takes the pointers away, and
 * the emptied mesh then throws on data access. The remaining cases cover index errors, unit
 * conversion and the face normals, which are refreshed only on request.
 */
#include "geometry/container_mesh.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "runtime/exception.h"
#include "tests/support/tq_test.h"

namespace {

using measures::tqUnitsFactory;
using FMesh = cadcam::tqContainerMesh<float, cadcam::tqTPoint3d<float>, cadcam::tqTPoint3d<float>>;
using DMesh = cadcam::tqContainerMesh<double, cadcam::tqTPoint3d<double>, cadcam::tqTPoint3d<double>>;
using FP = cadcam::tqTPoint3d<float>;
using Range = misc::tqIdxRangeException<std::uint64_t>;

FMesh::Triangle Tri(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  FMesh::Triangle t;
  t.pointIndex[0] = a;
  t.pointIndex[1] = b;
  t.pointIndex[2] = c;
  return t;
}

// A fan of four triangles around point 0, each with a stale face normal.
FMesh Fan() {
  FMesh::PointVector pts = {FP(0, 0, 0), FP(1, 0, 0), FP(0, 1, 0), FP(-1, 0, 0), FP(0, -1, 0)};
  // The fifth triangle does not use point 0, so moving that point must leave its normal alone.
  FMesh::TriangleVector tris = {Tri(0, 1, 2), Tri(0, 2, 3), Tri(0, 3, 4), Tri(0, 4, 1), Tri(1, 2, 3)};
  // The fan lies in the plane z = 0, where a computed normal has x = y = 0, so (9, 9, 9) marks a
  // normal that was not recomputed.
  for (auto& t : tris) t.normal = FP(9, 9, 9);
  return FMesh(std::move(pts), std::move(tris), tqUnitsFactory::METRIC, 1e-6f);
}

}  // namespace

TEST(ContainerMesh, DefaultTriangleRecord) {
  FMesh::Triangle t;
  EXPECT_EQ(t.pointIndex[0] + t.pointIndex[1] + t.pointIndex[2], 0u);
  EXPECT_EQ(t.normalIndex[0], -1);
  EXPECT_EQ(t.normalIndex[2], -1);
  EXPECT_EQ(t.normal, FP(0, 0, 0));
}

TEST(ContainerMesh, FaceNormalFormulaInFloat) {
  // The edges from the first point are (1.6, 0.2, 2.6) and (3.2, 4.9, 0.4), so x = 0.2 * 0.4 - 2.6
  // * 4.9 = -12.66. The result is the plain cross product, not scaled to length 1. The expected
  // values carry float rounding and are compared exactly, so a change in precision can break them.
  const FP n = cadcam::ComputeFaceNormal(FP(0.1f, 0.2f, 0.3f), FP(1.7f, 0.4f, 2.9f), FP(3.3f, 5.1f, 0.7f));
  EXPECT_EQ(n.x, -12.6599998f);
  EXPECT_EQ(n.y, 7.68000031f);
  EXPECT_EQ(n.z, 7.19999981f);
}

TEST(ContainerMesh, EmptyMeshAndIndexErrors) {
  FMesh m(tqUnitsFactory::METRIC, 1e-6f);
  EXPECT_EQ(m.GetTriangleCount(), 0u);
  EXPECT_EQ(m.GetNormalCount(), 0u);
  EXPECT_TRUE(m.GetPoints().empty());
  EXPECT_FALSE(m.HasTriangleAdditionalData());
  EXPECT_EQ(m.GetPrecision(), 1e-6f);
  // The reported maximum is the count minus one in unsigned 64-bit arithmetic, so an empty mesh
  // gives 0 - 1 = 18446744073709551615.
  EXPECT_TQ_THROW(m.GetTrianglePoint(0, 0), Range, 0,
                  "Index out of bounds. Max index accepted: 18446744073709551615, index given: 0.");
  EXPECT_TQ_THROW(m.SetPoint(0, FP(1, 2, 3), true), Range, 0,
                  "Index out of bounds. Max index accepted: 18446744073709551615, index given: 0.");
  EXPECT_TQ_THROW(FMesh(static_cast<tqUnitsFactory::Units>(0), 1e-6f), tqmeasuresException, 2141,
                  "Unknown Units");

  FMesh fan = Fan();
  EXPECT_TQ_THROW(fan.GetTrianglePoint(5, 0), Range, 0,
                  "Index out of bounds. Max index accepted: 4, index given: 5.");
  EXPECT_TQ_THROW(fan.GetTrianglePoint(9, 7), Range, 0,  // the triangle index is tested first
                  "Index out of bounds. Max index accepted: 4, index given: 9.");
  EXPECT_TQ_THROW(fan.GetTrianglePoint(0, 3), Range, 0,
                  "Index out of bounds. Max index accepted: 2, index given: 3.");
  // The corner -1 arrives as the largest unsigned 64-bit value, so the single upper bound check
  // catches it too.
  EXPECT_TQ_THROW(fan.GetTrianglePoint(0, -1), Range, 0,
                  "Index out of bounds. Max index accepted: 2, index given: 18446744073709551615.");
  EXPECT_TQ_THROW(fan.SetPoint(5, FP(), false), Range, 0,
                  "Index out of bounds. Max index accepted: 4, index given: 5.");
  // Triangle 1 is (0, 2, 3), so its corner 2 is point 3.
  EXPECT_EQ(fan.GetTrianglePoint(1, 2), FP(-1, 0, 0));
}

TEST(ContainerMesh, Constructors) {
  FMesh::PointVector pts = {FP(1, 2, 3), FP(4, 5, 6), FP(7, 8, 9)};
  FMesh::NormalVector nrm = {FP(0, 0, 1)};
  FMesh::TriangleVector tris = {Tri(0, 1, 2)};

  FMesh copied(pts, nrm, tris, tqUnitsFactory::INCH, 0.5f);
  EXPECT_EQ(copied.GetPoints(), pts);
  EXPECT_EQ(copied.GetNormalCount(), 1u);
  EXPECT_EQ(copied.GetUnits(), tqUnitsFactory::INCH);
  EXPECT_EQ(copied.GetPrecision(), 0.5f);
  FMesh copiedNoNormals(pts, tris, tqUnitsFactory::METRIC, 0.5f);
  EXPECT_EQ(copiedNoNormals.GetNormalCount(), 0u);
  EXPECT_EQ(copiedNoNormals.GetTriangleCount(), 1u);

  FMesh::PointVector p2 = pts;
  FMesh::NormalVector n2 = nrm;
  FMesh::TriangleVector t2 = tris;
  FMesh taken(std::move(p2), std::move(n2), std::move(t2), tqUnitsFactory::METRIC, 0.5f);
  EXPECT_TRUE(p2.empty());
  EXPECT_TRUE(n2.empty());
  EXPECT_TRUE(t2.empty());
  EXPECT_EQ(taken.GetPoints(), pts);
  EXPECT_EQ(taken.GetNormalCount(), 1u);

  FMesh::PointVectorPtr sp(new FMesh::PointVector(pts));
  FMesh::TriangleVectorPtr st(new FMesh::TriangleVector(tris));
  FMesh a(sp, st, tqUnitsFactory::METRIC, 1e-6f);
  FMesh b(sp, st, tqUnitsFactory::METRIC, 1e-6f);
  // The three holders are sp, a and b: the constructor shares the vector instead of copying it.
  EXPECT_EQ(sp.GetRefCount(), 3);
  EXPECT_EQ(&a.GetPoints(), sp.Get());
  // Writing through a changes the shared vector, so b sees the new point.
  a.SetPoint(1, FP(0, 0, 7), false);
  EXPECT_EQ(b.GetPoints()[1], FP(0, 0, 7));
  // CopyFrom gives b vectors of its own. The count drops to sp and a, and the next write through a
  // no longer reaches b.
  b.CopyFrom(a);
  EXPECT_EQ(sp.GetRefCount(), 2);
  a.SetPoint(1, FP(1, 1, 1), false);
  EXPECT_EQ(b.GetPoints()[1], FP(0, 0, 7));
  EXPECT_EQ(a.GetPoints()[1], FP(1, 1, 1));
}

TEST(ContainerMesh, CopyMoveAndNullPointers) {
  FMesh src = Fan();
  FMesh copy(src);
  EXPECT_NE(&copy.GetPoints(), &src.GetPoints());
  EXPECT_EQ(copy.GetPoints(), src.GetPoints());

  FMesh moved(std::move(src));
  EXPECT_EQ(moved.GetTriangleCount(), 5u);
  // Units and precision are still readable after the move; only the data pointers have gone.
  EXPECT_EQ(src.GetUnits(), tqUnitsFactory::METRIC);
  EXPECT_EQ(src.GetPrecision(), 1e-6f);
  // Braces keep this an expression; the statement FMesh(src); would declare a new variable named
  // src.
  EXPECT_TQ_THROW(FMesh{src}, misc::tqException, 0, "Accessing TQ_NULL pointer");
  EXPECT_TQ_THROW(src.GetPoints(), misc::tqException, 0, "Accessing TQ_NULL pointer");
  EXPECT_TQ_THROW(src.GetTriangleCount(), misc::tqException, 0, "Accessing TQ_NULL pointer");
  // The target needs vectors of its own, so a moved-from mesh cannot be refilled this way even
  // from a whole source.
  EXPECT_TQ_THROW(src.CopyFrom(moved), misc::tqException, 0, "Accessing TQ_NULL pointer");

  FMesh inch(tqUnitsFactory::INCH, 0.25f);
  inch = std::move(moved);
  EXPECT_EQ(inch.GetUnits(), tqUnitsFactory::METRIC);
  EXPECT_EQ(inch.GetTriangleCount(), 5u);
  EXPECT_EQ(inch.GetPrecision(), 1e-6f);
  EXPECT_TQ_THROW(moved.GetNormals(), misc::tqException, 0, "Accessing TQ_NULL pointer");
  FMesh& same = inch;
  // Moving a mesh onto itself must not drop its pointers before they are taken over.
  inch = std::move(same);
  EXPECT_EQ(inch.GetTriangleCount(), 5u);
}

TEST(ContainerMesh, CopyFromItselfKeepsSharedData) {
  // Vectors shared with another holder: replacing them first would lose the data.
  FMesh fan = Fan();
  FMesh::PointVectorPtr holder(new FMesh::PointVector(fan.GetPoints()));
  FMesh::TriangleVectorPtr trisHolder(new FMesh::TriangleVector(fan.GetTriangles()));
  FMesh c(holder, trisHolder, tqUnitsFactory::METRIC, 1e-6f);
  c.CopyFrom(c);
  EXPECT_EQ(c.GetPoints(), fan.GetPoints());
  EXPECT_EQ(c.GetTriangleCount(), 5u);
  // Even a copy from itself ends the sharing: c now has new vectors and each holder is the last
  // owner of its old one.
  EXPECT_NE(&c.GetPoints(), holder.Get());
  EXPECT_EQ(holder.GetRefCount(), 1);
  EXPECT_EQ(trisHolder.GetRefCount(), 1);
}

TEST(ContainerMesh, ClearAndSetData) {
  FMesh m = Fan();
  m.GetNormals().push_back(FP(1, 0, 0));
  const auto capacity = m.GetPoints().capacity();
  m.Clear();
  EXPECT_TRUE(m.GetPoints().empty());
  EXPECT_EQ(m.GetTriangleCount(), 0u);
  EXPECT_EQ(m.GetNormalCount(), 0u);
  // Clear empties the vectors but keeps their memory, so refilling up to the old size needs no new
  // allocation.
  EXPECT_EQ(m.GetPoints().capacity(), capacity);

  FMesh::PointVectorPtr pts(new FMesh::PointVector{FP(0, 0, 0), FP(1, 0, 0), FP(0, 1, 0)});
  FMesh::TriangleVectorPtr tris(new FMesh::TriangleVector{Tri(0, 1, 2)});
  m.SetData(pts, tris);
  // SetData adopts the caller's vectors themselves, which is why the addresses match and the count
  // rises to 2.
  EXPECT_EQ(&m.GetPoints(), pts.Get());
  EXPECT_EQ(&m.GetTriangles(), tris.Get());
  EXPECT_EQ(pts.GetRefCount(), 2);
  EXPECT_EQ(m.GetNormalCount(), 0u);
}

TEST(ContainerMesh, ScaleThroughUnits) {
  FMesh m = Fan();
  m.SetPoint(1, FP(1.5f, -2, 3), false);
  // With true only the unit changes and the numbers stay. With false, below, the coordinates are
  // converted as well: inch to metric multiplies by 25.4, so 1.5 becomes 38.1.
  m.SetUnits(tqUnitsFactory::INCH, true);
  EXPECT_EQ(m.GetPoints()[1], FP(1.5f, -2, 3));
  m.SetUnits(tqUnitsFactory::METRIC, false);
  EXPECT_EQ(m.GetPoints()[1], FP(1.5f * 25.4f, -2 * 25.4f, 3 * 25.4f));
  // The conversion does not touch face normals, so the stale value survives.
  EXPECT_EQ(m.GetTriangles()[0].normal, FP(9, 9, 9));
}

TEST(ContainerMesh, SetPointUpdatesEveryTriangleUsingThePoint) {
  FMesh m = Fan();
  m.SetPoint(0, FP(0, 0, 1), true);
  const auto& tris = m.GetTriangles();
  for (std::size_t t = 0; t < 4; ++t) {
    EXPECT_EQ(tris[t].normal, cadcam::ComputeFaceNormal(m.GetTrianglePoint(t, 0), m.GetTrianglePoint(t, 1),
                                                        m.GetTrianglePoint(t, 2)))
        << "triangle " << t;
  }
  EXPECT_EQ(tris[4].normal, FP(9, 9, 9)) << "a triangle without the point keeps its normal";

  FMesh single(FMesh::PointVector{FP(0, 0, 0), FP(1, 0, 0), FP(0, 1, 0)}, FMesh::TriangleVector{Tri(0, 1, 2)},
               tqUnitsFactory::METRIC, 1e-6f);
  // These are the coordinates point 1 already has. The normal still goes from zero to (1, 0, 0) x
  // (0, 1, 0) = (0, 0, 1), so the flag alone triggers the computation.
  const float xyz[3] = {1, 0, 0};
  single.SetPoint(1, xyz, true);
  EXPECT_EQ(single.GetTriangles()[0].normal, FP(0, 0, 1));
  // A recomputed normal would be (0, 0, 2) here; the old (0, 0, 1) shows that false skips the
  // step.
  single.SetPoint(1, FP(2, 0, 0), false);
  EXPECT_EQ(single.GetTriangles()[0].normal, FP(0, 0, 1));
}

TEST(ContainerMesh, SetTriangleAdditionalDataIsNotImplemented) {
  FMesh f = Fan();
  // The message contains the full type name of the mesh, so the float and double forms are checked
  // separately, down to the spacing.
  EXPECT_TQ_THROW(f.SetTriangleAdditionalData(0, 0), misc::tqException, 0,
                  "cadcam::tqContainerMesh<float,struct cadcam::tqTPoint3d<float>,struct "
                  "cadcam::tqTPoint3d<float> >::SetTriangleAdditionalData: Not implemented");
  DMesh d(tqUnitsFactory::METRIC, 1e-12);
  EXPECT_TQ_THROW(d.SetTriangleAdditionalData(7, 1), misc::tqException, 0,
                  "cadcam::tqContainerMesh<double,struct cadcam::tqTPoint3d<double>,struct "
                  "cadcam::tqTPoint3d<double> >::SetTriangleAdditionalData: Not implemented");
}
