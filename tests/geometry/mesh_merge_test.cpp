/*
 * Joins meshes in two ways and builds meshes from triangle soups, checking the resulting points,
 * numbering and normals. Merge expects points in tolerance order, welds equal ones and keeps face
 * normals, while Append puts one list behind the other, welds nothing and recomputes the normals
 * of the added triangles. The soup import sorts and welds the soup's points, which is the state
 * that Merge builds on, so the merge tests get their sorted inputs from it. Further tests cover
 * the pieces below these: the tolerance comparison, the sorted insertion of index entries and the
 * growth of vectors. Shared vectors and self-merges are tested because both operations write into
 * the target's own lists.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "geometry/container_mesh.h"
#include "geometry/mesh.h"
#include "geometry/triangle_soup.h"
#include "runtime/exception.h"
#include "tests/support/tq_test.h"

namespace {

using measures::tqUnitsFactory;
using FMesh = cadcam::tqContainerMesh<float, cadcam::tqTPoint3d<float>, cadcam::tqTPoint3d<float>>;
using DMesh = cadcam::tqContainerMesh<double, cadcam::tqTPoint3d<double>, cadcam::tqTPoint3d<double>>;
using FP = cadcam::tqTPoint3d<float>;
using DP = cadcam::tqTPoint3d<double>;

constexpr const char* kUnits = "Could not merge two meshes with different units type";
constexpr const char* kPrecision = "Could not merge two meshes with different point coordinates precision";

// The face normal (7, 7, 7) is a marker that no triangle here would get by computation, so the
// tests can see whether an operation recomputed it. Corners carry no normal unless an index is
// given.
FMesh::Triangle Tri(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::int32_t n0 = -1,
                    std::int32_t n1 = -1, std::int32_t n2 = -1) {
  FMesh::Triangle t;
  t.pointIndex[0] = a;
  t.pointIndex[1] = b;
  t.pointIndex[2] = c;
  t.normalIndex[0] = n0;
  t.normalIndex[1] = n1;
  t.normalIndex[2] = n2;
  t.normal = FP(7, 7, 7);
  return t;
}

FMesh OneTriangle(float dx, tqUnitsFactory::Units units = tqUnitsFactory::METRIC) {
  // A right triangle whose computed face normal is (0, 0, 1), wherever dx puts it.
  return FMesh(FMesh::PointVector{FP(dx, 0, 0), FP(dx + 1, 0, 0), FP(dx, 1, 0)},
               FMesh::TriangleVector{Tri(0, 1, 2)}, units, 1e-6f);
}

// A mesh from a soup of one triangle (sorted points, as the soup import leaves them).
FMesh FromSoup(FP a, FP b, FP c) {
  // The import takes over the soup's precision, which is the same 1e-6 here, so two meshes made
  // this way pass the precision check of Merge.
  cadcam::tqTriangleSoup<float> soup(1e-6f);
  soup.AddTriangle(a, b, c, FP(0, 0, 1));
  FMesh m(tqUnitsFactory::METRIC, 1e-6f);
  m.SetFromTriangleSoup(soup);
  return m;
}

}  // namespace

TEST(MeshMerge, UnitsAndPrecisionChecks) {
  FMesh metric(tqUnitsFactory::METRIC, 1e-6f);
  FMesh inch(tqUnitsFactory::INCH, 1e-6f);
  // The check comes before any look at the contents, so even two empty meshes with different units
  // are refused.
  EXPECT_TQ_THROW(metric.Merge(inch), misc::tqException, 3512, kUnits);
  EXPECT_TQ_THROW(metric.Append(inch), misc::tqException, 3512, kUnits);
  cadcam::tqTMesh<double> dm(tqUnitsFactory::METRIC), di(tqUnitsFactory::INCH);
  EXPECT_TQ_THROW(dm.Merge(di), misc::tqException, 3512, kUnits);
  // Units are tested before precision.
  FMesh inchCoarse(tqUnitsFactory::INCH, 1.0f);
  EXPECT_TQ_THROW(metric.Merge(inchCoarse), misc::tqException, 3512, kUnits);

  FMesh zero(tqUnitsFactory::METRIC, 0.0f);
  FMesh exact(OneTriangle(0));  // precision 1e-6: difference exactly 1e-6 in float
  // A difference equal to the limit is still accepted; the next larger float, used below, is
  // refused. The target's precision is 0 so that the subtraction is exact.
  zero.Merge(exact);
  EXPECT_EQ(zero.GetPoints().size(), 3u);
  FMesh zero2(tqUnitsFactory::METRIC, 0.0f);
  FMesh above(tqUnitsFactory::METRIC, std::nextafter(1e-6f, 1.0f));
  EXPECT_TQ_THROW(zero2.Merge(above), misc::tqException, 3515, kPrecision);
  EXPECT_TQ_THROW(zero2.Append(above), misc::tqException, 3515, kPrecision);
  // Doubles have a much tighter limit than floats: a difference of 2e-12 is already too much.
  DMesh d0(tqUnitsFactory::METRIC, 1e-12), d1(tqUnitsFactory::METRIC, 3e-12);
  EXPECT_TQ_THROW(d0.Merge(d1), misc::tqException, 3515, kPrecision);
}

TEST(MeshMerge, MergeIntoEmptyCopies) {
  FMesh target(tqUnitsFactory::METRIC, 1e-6f);
  FMesh other = OneTriangle(3);
  other.GetNormals().push_back(FP(0, 0, 1));
  // With no points in the target there is nothing to weld, so the other mesh's lists are copied
  // whole, markers included, into vectors of the target's own.
  target.Merge(other);
  EXPECT_EQ(target.GetPoints(), other.GetPoints());
  EXPECT_EQ(target.GetNormalCount(), 1u);
  EXPECT_EQ(target.GetTriangles()[0].normal, FP(7, 7, 7));  // no normal recomputed
  EXPECT_NE(&target.GetPoints(), &other.GetPoints());
}

TEST(MeshMerge, AppendIntoEmptyRecomputesNormals) {
  FMesh target(tqUnitsFactory::METRIC, 1e-6f);
  // Unlike Merge, Append recomputes the normals of what it adds even when the target is empty, so
  // the marker (7, 7, 7) gives way to (0, 0, 1).
  target.Append(OneTriangle(3));
  ASSERT_EQ(target.GetTriangleCount(), 1u);
  EXPECT_EQ(target.GetTriangles()[0].normal, FP(0, 0, 1));
}

TEST(MeshMerge, AppendOfMeshWithoutPointsChangesNothing) {
  FMesh target = OneTriangle(0);
  // This mesh has a triangle but no points. Adding the triangle would leave indices that mean
  // other points in the target, so the whole mesh is passed over.
  FMesh empty(FMesh::PointVector{}, FMesh::TriangleVector{Tri(0, 1, 2)}, tqUnitsFactory::METRIC, 1e-6f);
  target.Append(empty);
  EXPECT_EQ(target.GetTriangleCount(), 1u);
  EXPECT_EQ(target.GetPoints().size(), 3u);
}

TEST(MeshMerge, AppendRenumbersAndWeldsNothing) {
  FMesh target = OneTriangle(0);
  target.GetNormals() = {FP(1, 0, 0), FP(0, 1, 0)};
  FMesh other(FMesh::PointVector{FP(0, 0, 0), FP(0, 0, 1), FP(0, 1, 0)},
              FMesh::NormalVector{FP(), FP(), FP(0, 0, 1)}, FMesh::TriangleVector{Tri(0, 1, 2, -1, 2, 0)},
              tqUnitsFactory::METRIC, 1e-6f);
  // Added indices move up by the target's old counts, 3 points and 2 normals: points 0 and 2
  // become 3 and 5, normals 2 and 0 become 4 and 2. The -1 must stay -1, since shifting it would
  // give the corner a normal it does not have.
  target.Append(other);
  ASSERT_EQ(target.GetPoints().size(), 6u);  // (0,0,0) twice
  ASSERT_EQ(target.GetTriangleCount(), 2u);
  const auto& t = target.GetTriangles()[1];
  EXPECT_EQ(t.pointIndex[0], 3u);
  EXPECT_EQ(t.pointIndex[2], 5u);
  EXPECT_EQ(t.normalIndex[0], -1);
  EXPECT_EQ(t.normalIndex[1], 4);
  EXPECT_EQ(t.normalIndex[2], 2);
  EXPECT_EQ(target.GetNormalCount(), 5u);
  EXPECT_EQ(target.GetTriangles()[0].normal, FP(7, 7, 7));  // own triangles keep theirs
  EXPECT_EQ(t.normal, cadcam::ComputeFaceNormal(FP(0, 0, 0), FP(0, 0, 1), FP(0, 1, 0)));
}

TEST(MeshMerge, MergeWeldsAtTheHeads) {
  struct Case {
    const char* name;
    float target, other;
    float first, second;
  } cases[] = {{"target first", 0, 1, 0, 1}, {"other first", 1, 0, 0, 1}};
  for (const Case& c : cases) {
    FMesh a(FMesh::PointVector{FP(c.target, 0, 0)}, FMesh::TriangleVector{}, tqUnitsFactory::METRIC, 1e-6f);
    FMesh b(FMesh::PointVector{FP(c.other, 0, 0)}, FMesh::TriangleVector{}, tqUnitsFactory::METRIC, 1e-6f);
    a.Merge(b);
    ASSERT_EQ(a.GetPoints().size(), 2u) << c.name;
    EXPECT_EQ(a.GetPoints()[0].x, c.first) << c.name;
    EXPECT_EQ(a.GetPoints()[1].x, c.second) << c.name;
  }

  // Two soup meshes sharing a corner (within precision): one point, the target's coordinates.
  FMesh a = FromSoup(FP(0, 0, 0), FP(1, 0, 0), FP(0, 1, 0));
  FMesh b = FromSoup(FP(1, 5e-7f, 0), FP(2, 0, 0), FP(1, 1, 0));
  b.GetNormals().clear();
  // The corners (1, 0, 0) and (1, 5e-7, 0) lie within 1e-6 of each other, so 3 + 3 points become 5
  // and the storage is sized to exactly that.
  a.Merge(b);
  const auto& pts = a.GetPoints();
  ASSERT_EQ(pts.size(), 5u);
  EXPECT_EQ(pts.capacity(), 5u);
  for (std::size_t k = 1; k < pts.size(); ++k) {
    // Neighbours must be strictly ordered under the tolerance; a pair that is not would be two
    // points that should have been welded, or a list that a later Merge cannot walk.
    EXPECT_TRUE(cadcam::LessWithTolerance(pts[k - 1], pts[k], 1e-6f)) << k;
  }
  const auto& tris = a.GetTriangles();
  ASSERT_EQ(tris.size(), 2u);
  EXPECT_EQ(a.GetTrianglePoint(0, 1), FP(1, 0, 0));
  // The corner of b now reads the target's y of 0 and not its own 5e-7.
  EXPECT_EQ(a.GetTrianglePoint(1, 0), FP(1, 0, 0));
  EXPECT_EQ(tris[0].pointIndex[1], tris[1].pointIndex[0]);
  EXPECT_EQ(a.GetTrianglePoint(1, 1), FP(2, 0, 0));
  EXPECT_EQ(a.GetTrianglePoint(1, 2), FP(1, 1, 0));
}

TEST(MeshMerge, MergeNormalIndices) {
  struct Case {
    const char* name;
    bool otherHasNormals;
    std::int32_t expected[3];
  } cases[] = {{"other with normals", true, {-1, 3, 2}}, {"other without normals", false, {-1, 1, 0}}};
  for (const Case& c : cases) {
    FMesh a = OneTriangle(0);
    a.GetNormals() = {FP(1, 0, 0), FP(0, 1, 0)};
    FMesh b(FMesh::PointVector{FP(5, 0, 0), FP(6, 0, 0), FP(5, 1, 0)},
            FMesh::TriangleVector{Tri(0, 1, 2, -1, 1, 0)}, tqUnitsFactory::METRIC, 1e-6f);
    // When the other mesh has normals, they go behind the target's two and its indices move up by
    // 2, so (-1, 1, 0) becomes (-1, 3, 2). When it has none, nothing is added and the indices stay
    // as they are.
    if (c.otherHasNormals) b.GetNormals() = {FP(0, 0, 1), FP(0, 0, -1)};
    a.Merge(b);
    ASSERT_EQ(a.GetTriangleCount(), 2u) << c.name;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(a.GetTriangles()[1].normalIndex[k], c.expected[k]) << c.name << k;
    EXPECT_EQ(a.GetNormalCount(), c.otherHasNormals ? 4u : 2u) << c.name;
    EXPECT_EQ(a.GetTriangles()[1].normal, FP(7, 7, 7)) << c.name;
  }
}

TEST(MeshMerge, WithItselfOrWithSharedVectors) {
  // Merge and Append of a mesh with itself, or with one that shares its
  // vectors, work on a copy instead of inserting a vector into itself.
  for (int op = 0; op < 2; ++op) {
    // Three sorted points and one triangle: Merge with itself must end with 3 points and Append
    // with 6, while the triangles double in both.
    FMesh a = FromSoup(FP(0, 0, 0), FP(1, 0, 0), FP(0, 1, 0));
    a.GetNormals() = {FP(0, 0, 1)};
    if (op == 0) {
      a.Merge(a);
      EXPECT_EQ(a.GetPoints().size(), 3u) << "merge welds every point with its copy";
    } else {
      a.Append(a);
      EXPECT_EQ(a.GetPoints().size(), 6u);
    }
    ASSERT_EQ(a.GetTriangleCount(), 2u) << op;
    EXPECT_EQ(a.GetNormalCount(), 2u) << op;
    for (std::size_t t = 0; t < 2; ++t) {
      // Indices past the end would be the sign of an offset taken after the point list had already
      // grown.
      for (int k = 0; k < 3; ++k) EXPECT_LT(a.GetTriangles()[t].pointIndex[k], a.GetPoints().size()) << op;
    }
    EXPECT_EQ(a.GetTrianglePoint(1, 1), FP(1, 0, 0)) << op;

    FMesh b = FromSoup(FP(0, 0, 0), FP(1, 0, 0), FP(0, 1, 0));
    FMesh::PointVectorPtr pts(new FMesh::PointVector(b.GetPoints()));
    FMesh::TriangleVectorPtr tris(new FMesh::TriangleVector(b.GetTriangles()));
    // x and y are separate objects that hold the same two vectors, so comparing the addresses of
    // the meshes does not reveal that source and target are one.
    FMesh x(pts, tris, tqUnitsFactory::METRIC, 1e-6f);
    FMesh y(pts, tris, tqUnitsFactory::METRIC, 1e-6f);
    if (op == 0) {
      x.Merge(y);
    } else {
      x.Append(y);
    }
    // x still writes into the shared vectors, so the outside pointers see the joined lists as
    // well.
    EXPECT_EQ(tris->size(), 2u) << op;
    EXPECT_EQ(pts->size(), op == 0 ? 3u : 6u) << op;
  }

  // Merge into an empty mesh with itself keeps the shared triangles.
  FMesh::TriangleVectorPtr tris(new FMesh::TriangleVector{Tri(0, 1, 2)});
  FMesh e(FMesh::PointVectorPtr(new FMesh::PointVector()), tris, tqUnitsFactory::METRIC, 1e-6f);
  // Without points the merge would take the path that copies the other mesh's lists. As the other
  // mesh is this one, its triangle must neither be lost nor doubled.
  e.Merge(e);
  EXPECT_EQ(e.GetTriangleCount(), 1u);
  EXPECT_EQ(tris->size(), 1u);
}

TEST(MeshMerge, ReserveWithGrowth) {
  struct Case {
    std::size_t asked, capacity;
  } cases[] = {{11, 12}, {20, 20}, {10, 10}, {5, 10}};
  for (const Case& c : cases) {
    std::vector<FP> v;
    v.reserve(10);
    // With room for 10, asking for 11 gives 12, a little spare so that repeated small requests do
    // not reallocate each time. A request for 20 is met exactly, and one that already fits changes
    // nothing.
    FMesh::ReserveWithGrowth(v, c.asked);
    EXPECT_EQ(v.capacity(), c.capacity) << c.asked;
  }
  std::vector<FP> v;
  // A request beyond what a vector can hold must fail with the library's own exception and not
  // wrap round while the spare room is worked out.
  EXPECT_THROW(FMesh::ReserveWithGrowth(v, v.max_size() + 1), std::length_error);
}

TEST(MeshMerge, LessWithTolerance) {
  struct Case {
    FP a, b;
    bool less;
  } cases[] = {
      {FP(0, 0, 0), FP(1, 0, 0), true},           {FP(1, 0, 0), FP(0, 5, 5), false},
      {FP(0, 1, 0), FP(0.5f, 0, 0), false},  // x within 0.5: y decides
      {FP(0, 0, 0), FP(0.5f, 0.5f, 0.5f), false}, {FP(0, 0, 0), FP(0.5f, 0.5f, 0.6f), true},
  };
  // A coordinate decides when its difference is larger than the tolerance; otherwise the next one
  // is looked at. A difference of exactly 0.5 counts as equal, so (0, 0, 0) is less than (0.5,
  // 0.5, 0.6) by z alone.
  for (const Case& c : cases) {
    EXPECT_EQ(cadcam::LessWithTolerance(c.a, c.b, 0.5f), c.less)
        << c.a.x << "," << c.a.y << "," << c.a.z << " vs " << c.b.x << "," << c.b.y << "," << c.b.z;
  }
}

TEST(MeshMerge, IndexOperations) {
  FMesh m(tqUnitsFactory::METRIC, 0.5f);
  const FP pts[] = {FP(3, 0, 0), FP(0, 0, 0), FP(2, 0, 0), FP(1, 0, 0), FP(5, 0, 0), FP(4, 0, 0)};
  // Entries 3.. already sorted (1, 4, 5); 0..2 get inserted.
  std::vector<FMesh::PointEntry> entries = {{0, &pts[0]}, {1, &pts[1]}, {2, &pts[2]},
                                            {3, &pts[3]}, {5, &pts[5]}, {4, &pts[4]}};
  // The tail from position 3 has to be sorted on entry. Entries 0, 1 and 2, with x of 3, 0 and 2,
  // are put among the tail's 1, 4 and 5; the expected order lists the point indices for x = 0 to
  // 5.
  m.InsertEntriesSorted(entries, 3);
  const std::uint32_t order[] = {1, 3, 2, 0, 5, 4};
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(entries[k].index, order[k]) << k;
  // Indices strictly above 3 go down by one, as they must once a point has been taken out: 5
  // becomes 4 and 4 becomes 3, while 3 stays.
  FMesh::DecrementIndicesAbove(entries, 3);
  const std::uint32_t after[] = {1, 3, 2, 0, 4, 3};
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(entries[k].index, after[k]) << k;
  // The comparison looks at the points behind the entries, x = 0 and x = 1, which lie further
  // apart than the mesh's 0.5, and not at the indices.
  EXPECT_TRUE(FMesh::EntryLessWithTolerance(m)(entries[0], entries[1]));
  EXPECT_FALSE(FMesh::EntryLessWithTolerance(m)(entries[1], entries[0]));
}

TEST(SoupImport, EmptySoupClearsTheMesh) {
  FMesh m = OneTriangle(0);
  m.GetNormals().push_back(FP());
  cadcam::tqTriangleSoup<float> soup(0.25f);
  m.SetFromTriangleSoup(soup);
  EXPECT_TRUE(m.GetPoints().empty());
  EXPECT_EQ(m.GetTriangleCount(), 0u);
  EXPECT_EQ(m.GetNormalCount(), 0u);
  // An empty soup empties all three lists but does not hand over its precision of 0.25.
  EXPECT_EQ(m.GetPrecision(), 1e-6f);
}

TEST(SoupImport, SharedEdgeWelds) {
  cadcam::tqTriangleSoup<double> soup(1e-12);
  // The first triangle brings three corner normals and a face normal, the second a face normal
  // alone, so just three normals are stored and the second triangle's corners keep -1.
  soup.AddTriangle(DP(1, 1, 0), DP(0, 0, 0), DP(1, 0, 0), DP(0, 0, 1), DP(0, 0, 1), DP(0, 0, 1), DP(0, 0, 3));
  soup.AddTriangle(DP(0, 0, 0), DP(1, 1, 0), DP(0, 1, 0), DP(0, 0, 3));
  DMesh m(tqUnitsFactory::METRIC, 0.5);
  // Six soup points weld to four and are numbered in sorted order: (0, 0, 0), (0, 1, 0), (1, 0,
  // 0), (1, 1, 0). The first triangle's corner (1, 1, 0) therefore becomes 3. The mesh's own 0.5
  // is replaced by the soup's 1e-12.
  m.SetFromTriangleSoup(soup);
  EXPECT_EQ(m.GetPrecision(), 1e-12);
  const std::vector<DP> expected = {DP(0, 0, 0), DP(0, 1, 0), DP(1, 0, 0), DP(1, 1, 0)};
  EXPECT_EQ(m.GetPoints(), expected);
  const auto& tris = m.GetTriangles();
  ASSERT_EQ(tris.size(), 2u);
  const std::uint32_t idx[2][3] = {{3, 0, 2}, {0, 3, 1}};
  for (int t = 0; t < 2; ++t) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(tris[t].pointIndex[k], idx[t][k]) << t << k;
  }
  EXPECT_EQ(tris[0].normalIndex[1], 1);
  EXPECT_EQ(tris[1].normalIndex[1], -1);
  EXPECT_EQ(tris[0].normal, DP(0, 0, 3));
  EXPECT_EQ(m.GetNormalCount(), 3u);
  // The soup is left as it was.
  EXPECT_EQ((*soup.GetTriangles())[1].pointIndex[0], 3u);
  EXPECT_EQ(soup.GetPoints()->size(), 6u);
}

TEST(SoupImport, CoincidenceIsTheFixedDistanceNotTheTolerance) {
  // Points 5e-7 apart join (within 1e-6 as a float); 0.01 apart stay apart
  // although the soup's tolerance is coarser.
  cadcam::tqTriangleSoup<float> soup(0.1f);
  soup.AddTriangle(FP(0, 0, 0), FP(1, 0, 0), FP(0, 1, 0), FP());
  soup.AddTriangle(FP(5e-7f, 0, 0), FP(0, 0, 1), FP(0, 1.01f, 0), FP());
  FMesh m(tqUnitsFactory::METRIC, 1e-6f);
  m.SetFromTriangleSoup(soup);
  // Of the six points, the two near the origin join. The pair at y = 1 and y = 1.01 stays apart
  // even though 0.01 is below the soup's 0.1.
  EXPECT_EQ(m.GetPoints().size(), 5u);
  EXPECT_EQ(m.GetTriangles()[0].pointIndex[0], m.GetTriangles()[1].pointIndex[0]);
  EXPECT_EQ(m.GetPrecision(), 0.1f);
}

TEST(SoupImport, SharedVectorsWithTheSoup) {
  cadcam::tqTriangleSoup<float> soup(1e-6f);
  soup.AddTriangle(FP(1, 0, 0), FP(0, 0, 0), FP(0, 1, 0), FP(0, 0, 1));
  // A mesh that shares the soup's vectors.
  FMesh m(soup.GetPoints(), soup.GetNormals(), soup.GetTriangles(), tqUnitsFactory::METRIC, 1e-6f);
  // The sorted points need a new vector, because the soup's list is still being read while they
  // are gathered. The triangles are the same object in both, so after this call the soup's
  // triangles carry the mesh's numbering while its points keep the old order.
  m.SetFromTriangleSoup(soup);
  EXPECT_EQ(&m.GetTriangles(), soup.GetTriangles().Get());  // renumbered in place
  EXPECT_NE(&m.GetPoints(), soup.GetPoints().Get());
  EXPECT_EQ(soup.GetPoints()->size(), 3u);
  EXPECT_EQ(m.GetTrianglePoint(0, 0), FP(1, 0, 0));
  EXPECT_EQ(m.GetTrianglePoint(0, 1), FP(0, 0, 0));

  // A mesh whose point vector another holder shares sees the new contents there.
  FMesh::PointVectorPtr holder(new FMesh::PointVector{FP(9, 9, 9)});
  FMesh n(holder, FMesh::TriangleVectorPtr(new FMesh::TriangleVector()), tqUnitsFactory::METRIC, 1e-6f);
  cadcam::tqTriangleSoup<float> soup2(1e-6f);
  soup2.AddTriangle(FP(1, 0, 0), FP(0, 0, 0), FP(0, 1, 0), FP(0, 0, 1));
  n.SetFromTriangleSoup(soup2);
  // The import fills the mesh's existing vector instead of replacing the pointer, so the other
  // holder's single point gives way to the three new ones.
  EXPECT_EQ(holder->size(), 3u);
  EXPECT_EQ(&n.GetPoints(), holder.Get());
}

TEST(SoupImport, RandomPointsWithToleranceNearTheirSpacing) {
  // The tolerance order is inconsistent for such points; the sort must stay
  // inside the sequence and every corner must keep its position.
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> coord(0.0f, 60.0f);
  std::uniform_int_distribution<int> grid(0, 59);
  const float tolerance = 1.0f;  // about the mean spacing of 200,000 points in 60^3
  cadcam::tqTriangleSoup<float> soup(tolerance);
  std::vector<FP> corners;
  // Each triangle adds three points, so the loop ends with 200,001 of them.
  while (soup.GetPoints()->size() < 200000) {
    FP p[3];
    for (FP& q : p) {
      // Half the points on a grid, so that many coincide exactly.
      q = (rng() & 1) ? FP(coord(rng), coord(rng), coord(rng))
                      : FP(static_cast<float>(grid(rng)), static_cast<float>(grid(rng)),
                           static_cast<float>(grid(rng)));
    }
    soup.AddTriangle(p[0], p[1], p[2], FP());
  }
  FMesh m(tqUnitsFactory::METRIC, 1e-6f);
  m.SetFromTriangleSoup(soup);
  const auto& soupPoints = *soup.GetPoints();
  const auto& pts = m.GetPoints();
  const auto& tris = m.GetTriangles();
  ASSERT_EQ(tris.size(), soup.GetTriangles()->size());
  EXPECT_LT(pts.size(), soupPoints.size());
  std::size_t bad = 0;
  for (std::size_t t = 0; t < tris.size(); ++t) {
    for (int k = 0; k < 3; ++k) {
      // ASSERT is needed because the next line reads through this index.
      ASSERT_LT(tris[t].pointIndex[k], pts.size());
      const FP& got = pts[tris[t].pointIndex[k]];
      // Soup points are not shared between triangles, so corner k of triangle t is point 3 * t +
      // k.
      const FP& want = soupPoints[3 * t + k];
      // From 16 upwards neighbouring floats are more than 1e-6 apart, so there the corner has to
      // match exactly.
      if (std::fabs(got.x - want.x) > 1e-6f || std::fabs(got.y - want.y) > 1e-6f ||
          std::fabs(got.z - want.z) > 1e-6f) {
        ++bad;
      }
    }
  }
  EXPECT_EQ(bad, 0u);
}
