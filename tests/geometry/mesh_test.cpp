/*
 * Pins down when a mesh answers a bounding box request from its stored box and when it recomputes
 * the box from the corners its triangles use. The tests plant a false box, run one operation and
 * ask again: the false box coming back means the stored one was served, the geometric one means
 * the operation had marked it for recomputing. Copies, moves, assignments, swaps and unit changes
 * are put through the same check, along with what a moved-from mesh still answers.
 */
#include "geometry/mesh.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "geometry/triangle_soup.h"
#include "runtime/exception.h"
#include "tests/support/tq_test.h"

namespace {

using measures::tqUnitsFactory;
using FMesh = cadcam::tqTMesh<float>;
using DMesh = cadcam::tqTMesh<double>;
using FP = cadcam::tqTPoint3d<float>;
using DP = cadcam::tqTPoint3d<double>;
using FBox = cadcam::tqBoundingBox<float>;

FMesh::Container::Triangle Tri(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  FMesh::Container::Triangle t;
  t.pointIndex[0] = a;
  t.pointIndex[1] = b;
  t.pointIndex[2] = c;
  return t;
}

// One triangle (0,0,0), (1,2,3), (-1,5,0) and a far point no triangle uses.
FMesh Sample(tqUnitsFactory::Units units = tqUnitsFactory::METRIC) {
  return FMesh(FMesh::PointVector{FP(0, 0, 0), FP(1, 2, 3), FP(-1, 5, 0), FP(1000, -1000, 1000)},
               FMesh::TriangleVector{Tri(0, 1, 2)}, units);
}

// Per axis over the three used corners: x from 0, 1, -1, y from 0, 2, 5, z from 0, 3, 0. Counting
// the unused fourth point would push max x to 1000 and min y to -1000.
const FBox kSampleBox{FP(-1, 0, 0), FP(1, 5, 3)};
// No geometry built here has this box, so it can only come back from storage.
const FBox kFake{FP(-9, -9, -9), FP(9, 9, 9)};

void ExpectBox(const FBox& got, const FBox& want, const char* what) {
  EXPECT_EQ(got.min, want.min) << what;
  EXPECT_EQ(got.max, want.max) << what;
}

}  // namespace

TEST(TMesh, EmptyBoxAndPrecision) {
  FMesh f(tqUnitsFactory::METRIC);
  EXPECT_EQ(f.GetPrecision(), 1e-6f);
  // An empty box is inside out, with min above max, so the first ordinary corner taken in replaces
  // both ends.
  ExpectBox(f.GetBoundingBox(), FBox{FP(3e38f, 3e38f, 3e38f), FP(-3e38f, -3e38f, -3e38f)}, "float");
  DMesh d(tqUnitsFactory::INCH);
  EXPECT_EQ(d.GetPrecision(), 1e-12);
  EXPECT_EQ(d.GetBoundingBox().min, DP(1e308, 1e308, 1e308));
  EXPECT_EQ(d.GetBoundingBox().max, DP(-1e308, -1e308, -1e308));
  EXPECT_TRUE(d.GetPoints().empty());
  EXPECT_FALSE(d.HasTriangleAdditionalData());
}

TEST(TMesh, BoxCountsOnlyTriangleCorners) {
  FMesh m = Sample();
  ExpectBox(m.GetBoundingBox(), kSampleBox, "computed");
  DMesh d(DMesh::PointVector{DP(0, 0, 0), DP(1, 2, 3), DP(-1, 5, 0)},
          DMesh::TriangleVector{DMesh::Container::Triangle()}, tqUnitsFactory::METRIC);
  // Index 0 is left as the default triangle has it. Only point 0 has y = 0, so the expected
  // minimum also shows that this default is 0.
  d.GetTriangles()[0].pointIndex[1] = 1;
  d.GetTriangles()[0].pointIndex[2] = 2;
  EXPECT_EQ(d.GetBoundingBox().min, DP(-1, 0, 0));
  EXPECT_EQ(d.GetBoundingBox().max, DP(1, 5, 3));
}

TEST(TMesh, StoredBoxServesUntilAModifyingAccess) {
  FMesh m = Sample();
  const FMesh& cm = m;
  // Each modifying access recomputes the box on the next request.
  struct Access {
    const char* name;
    // Each entry must leave the triangle's geometry as it was, because one mesh runs through the
    // whole table and every recompute has to give kSampleBox.
    void (*run)(FMesh&);
  } accesses[] = {
      {"GetPoints", [](FMesh& x) { x.GetPoints(); }},
      {"GetTriangles", [](FMesh& x) { x.GetTriangles(); }},
      {"PointsBegin", [](FMesh& x) { x.PointsBegin(); }},
      {"PointsEnd", [](FMesh& x) { x.PointsEnd(); }},
      {"SetPoint", [](FMesh& x) { x.SetPoint(0, FP(0, 0, 0), false); }},
      {"SetPoint array",
       [](FMesh& x) {
         const float c[3] = {0, 0, 0};
         x.SetPoint(0, c, true);
       }},
      {"SetData",
       [](FMesh& x) {
         // The const reference picks the reading overloads, so copying the lists does not mark the
         // box and the recompute is due to SetData alone.
         const FMesh& c = x;
         x.SetData(FMesh::PointVectorPtr(new FMesh::PointVector(c.GetPoints())),
                   FMesh::TriangleVectorPtr(new FMesh::TriangleVector(c.GetTriangles())));
       }},
      {"Scale", [](FMesh& x) { x.Scale(tqUnitsFactory::METRIC, 1.0); }},
      {"Merge", [](FMesh& x) { x.Merge(FMesh(tqUnitsFactory::METRIC)); }},
      {"Append", [](FMesh& x) { x.Append(FMesh(tqUnitsFactory::METRIC)); }},
  };
  for (const Access& a : accesses) {
    // Planted anew each round, since the recompute at the end of the round before replaced it.
    m.SetBoundingBox(kFake);
    ExpectBox(m.GetBoundingBox(), kFake, a.name);
    // Reading accesses keep the stored box.
    cm.GetPoints();
    cm.GetTriangles();
    cm.PointsBegin();
    // Called on the modifiable mesh, unlike the point and triangle reads above: access to normals
    // leaves the box valid even there.
    m.GetNormals();
    m.NormalsBegin();
    m.GetTrianglePoint(0, 0);
    ExpectBox(m.GetBoundingBox(), kFake, a.name);
    a.run(m);
    ExpectBox(m.GetBoundingBox(), kSampleBox, a.name);
  }

  m.SetBoundingBox(kFake);
  // The mesh has four points, so index 99 is refused. The refusal has to come before the box is
  // marked, or the next request would return kSampleBox.
  EXPECT_THROW(m.SetPoint(99, FP(), false), misc::tqIdxRangeException<std::uint64_t>);
  ExpectBox(m.GetBoundingBox(), kFake, "SetPoint out of range leaves the flag");

  m.Clear();
  ExpectBox(m.GetBoundingBox(), FBox::Empty(), "Clear");

  cadcam::tqTriangleSoup<float> soup(1e-6f);
  soup.AddTriangle(FP(0, 0, 0), FP(2, 0, 0), FP(0, 2, 0), FP());
  m.SetBoundingBox(kFake);
  m.SetFromTriangleSoup(soup);
  ExpectBox(m.GetBoundingBox(), FBox{FP(0, 0, 0), FP(2, 2, 0)}, "SetFromTriangleSoup");
}

TEST(TMesh, UnitChangeScalesAndMarksTheBox) {
  FMesh m = Sample(tqUnitsFactory::INCH);
  // This request stores the box in inches, so a unit change that failed to mark it would still
  // answer (1, 5, 3) below instead of (25.4, 127, 76.2).
  ExpectBox(m.GetBoundingBox(), kSampleBox, "inch");
  m.SetUnits(tqUnitsFactory::METRIC, false);
  EXPECT_EQ(m.GetBoundingBox().max, FP(1 * 25.4f, 5 * 25.4f, 3 * 25.4f));
}

TEST(TMesh, CopyAndMoveConstruction) {
  FMesh m = Sample();
  m.SetBoundingBox(kFake);
  FMesh copy(m);
  ExpectBox(copy.GetBoundingBox(), kFake, "copy keeps the box and flag");
  // GetPoints on a modifiable mesh marks its box, so this stands after the box check, and m gets
  // the fake box again before it is moved from.
  EXPECT_NE(&copy.GetPoints(), &m.GetPoints());

  FMesh::Container plain(FMesh::PointVector{FP(0, 0, 0), FP(1, 0, 0), FP(0, 1, 0)},
                         FMesh::TriangleVector{Tri(0, 1, 2)}, tqUnitsFactory::METRIC, 0.5f);
  // A plain container carries no box, so the mesh built from it has to compute one, while the
  // precision of 0.5 is taken over.
  FMesh fromPlain(plain);
  EXPECT_EQ(fromPlain.GetPrecision(), 0.5f);
  ExpectBox(fromPlain.GetBoundingBox(), FBox{FP(0, 0, 0), FP(1, 1, 0)}, "from a container: dirty");

  m.SetBoundingBox(kFake);
  FMesh moved(std::move(m));
  ExpectBox(moved.GetBoundingBox(), kFake, "moved");
  // Answered from storage alone; the points have gone to the new mesh.
  ExpectBox(m.GetBoundingBox(), kFake, "the source keeps its clean box");
  FMesh dirty = Sample();
  FMesh moved2(std::move(dirty));
  // Here the box was never computed, so the request needs the points that were moved away. The
  // second request must fail too: a failed computation may not leave the box counted as valid.
  EXPECT_TQ_THROW(dirty.GetBoundingBox(), misc::tqException, 0, "Accessing TQ_NULL pointer");
  EXPECT_TQ_THROW(dirty.GetBoundingBox(), misc::tqException, 0, "Accessing TQ_NULL pointer");
}

TEST(TMesh, Assignments) {
  // Inch against b's metric, so this assignment has to change units; the pair c and d below shares
  // its units and keeps the stored box.
  FMesh a(tqUnitsFactory::INCH);
  FMesh b = Sample();
  b.SetBoundingBox(kFake);
  a = std::move(b);
  EXPECT_EQ(a.GetUnits(), tqUnitsFactory::METRIC);
  EXPECT_EQ(a.GetTriangleCount(), 1u);
  // The relabel through Scale marked the box again.
  ExpectBox(a.GetBoundingBox(), kSampleBox, "a after move");
  // b's box is marked as well, otherwise it would still answer from storage as a moved-from mesh
  // with a valid box does.
  EXPECT_TQ_THROW(b.GetBoundingBox(), misc::tqException, 0, "Accessing TQ_NULL pointer");

  FMesh c = Sample();
  FMesh d = Sample();
  d.SetBoundingBox(kFake);
  c = std::move(d);
  ExpectBox(c.GetBoundingBox(), kFake, "same units: the box is taken over");

  FMesh e(tqUnitsFactory::METRIC);
  FMesh f = Sample();
  f.SetBoundingBox(kFake);
  e = f;
  ExpectBox(e.GetBoundingBox(), kFake, "copy assignment takes the box");
  EXPECT_NE(&e.GetPoints(), &f.GetPoints());
  const FMesh& same = e;
  // Self-assignment must not release the data before copying it, or the triangle would be lost.
  e = same;
  EXPECT_EQ(e.GetTriangleCount(), 1u);

  FMesh::Container plain(FMesh::PointVector{FP(0, 0, 0), FP(1, 0, 0), FP(0, 1, 0)},
                         FMesh::TriangleVector{Tri(0, 1, 2)}, tqUnitsFactory::METRIC, 1e-6f);
  e = plain;
  ExpectBox(e.GetBoundingBox(), FBox{FP(0, 0, 0), FP(1, 1, 0)}, "copy from a container");
  e.SetBoundingBox(kFake);
  // The cast selects the assignment from a container, which knows of no stored box, so the fake
  // one is dropped although source and target are the same mesh.
  e = static_cast<const FMesh::Container&>(e);
  ExpectBox(e.GetBoundingBox(), FBox{FP(0, 0, 0), FP(1, 1, 0)}, "self copy from a container is dirty");
  e = std::move(plain);
  EXPECT_EQ(e.GetTriangleCount(), 1u);
  EXPECT_TQ_THROW(plain.GetPoints(), misc::tqException, 0, "Accessing TQ_NULL pointer");
}

TEST(TMesh, SwapRelabelsAndExchanges) {
  FMesh metric = Sample();
  FMesh inch(FMesh::PointVector{FP(7, 7, 7), FP(8, 7, 7), FP(7, 8, 7)}, FMesh::TriangleVector{Tri(0, 1, 2)},
             tqUnitsFactory::INCH);
  inch.SetBoundingBox(kFake);
  metric.Swap(inch);
  EXPECT_EQ(metric.GetUnits(), tqUnitsFactory::INCH);
  EXPECT_EQ(inch.GetUnits(), tqUnitsFactory::METRIC);
  // Coordinates travel with their units and are not converted: 7 inches stays 7 rather than
  // becoming 177.8.
  EXPECT_EQ(metric.GetPoints()[0], FP(7, 7, 7));
  // Only the sample has a fourth point, so index 3 shows that the whole list changed hands.
  EXPECT_EQ(inch.GetPoints()[3], FP(1000, -1000, 1000));
  // The relabelling marked both boxes before they were exchanged.
  ExpectBox(metric.GetBoundingBox(), FBox{FP(7, 7, 7), FP(8, 8, 7)}, "box of the new contents");
  EXPECT_EQ(metric.GetPrecision(), 1e-6f);
  ExpectBox(inch.GetBoundingBox(), kSampleBox, "other");
}

TEST(TMesh, VisitorAndPolymorphicUse) {
  struct Visitor : cadcam::tq3dObjectVisitor<float> {
    const FMesh* modifiable = nullptr;
    const FMesh* constant = nullptr;
    void Visit(FMesh& m) override { modifiable = &m; }
    void Visit(const FMesh& m) override { constant = &m; }
  } v;
  FMesh m = Sample();
  m.AcceptVisitor(v);
  EXPECT_EQ(v.modifiable, &m);
  // The overload follows the constness of the mesh, so a modifiable mesh must not reach the const
  // Visit.
  EXPECT_EQ(v.constant, nullptr);
  static_cast<const FMesh&>(m).AcceptVisitor(v);
  EXPECT_EQ(v.constant, &m);

  // The object is also destroyed through this base, which relies on the base's virtual destructor.
  std::unique_ptr<cadcam::tq3dObject<float>> object(new FMesh(Sample()));
  ExpectBox(object->GetBoundingBox(), kSampleBox, "through the object interface");
  misc::tqAutoPointer<FMesh::Container> container(new FMesh(tqUnitsFactory::METRIC));
  EXPECT_FALSE(container->HasTriangleAdditionalData());
}
