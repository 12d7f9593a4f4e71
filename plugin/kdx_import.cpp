/*
 * Builds a float mesh from KDX records, read strictly in the order header, vertices, normals,
 * polygons. Each polygon goes into a triangle soup with a facet normal computed from its corners,
 * and with one normal per corner unless the header's description carries the STL marker. The mesh
 * is filled from the soup only after the last polygon, so an early return hands out the untouched
 * mesh and no partial geometry.
 */
#include "plugin/kdx_import.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "geometry/triangle_soup.h"

namespace detail {

namespace {

using Point = cadcam::tqTPoint3d<float>;
using PointList = std::vector<Point>;

// Room reserved up front; a header may claim far more than the file holds.
constexpr std::uint32_t kVertexReserveLimit = 1u << 16;

// A corner that the first polygon read leaves unwritten keeps this value and is refused by
// InRange, where a zero would pass as the first entry.
constexpr std::uint32_t kUnset = 0xFFFFFFFFu;

// The description may fill its whole array without a terminating zero, so the search for the end
// is bounded by the array size.
bool HasStlMarker(const KDXHeader& header) {
  const void* end = std::memchr(header.description, 0, sizeof header.description);
  const int length = end ? static_cast<int>(static_cast<const char*>(end) - header.description)
                         : static_cast<int>(sizeof header.description);
  const misc::tqstring text = misc::from_ansi(header.description, length);
  return text.find(u"(converted from STL)") != misc::tqstring::npos;
}

bool InRange(const std::uint32_t (&indices)[3], std::size_t size) {
  return indices[0] < size && indices[1] < size && indices[2] < size;
}

}  // namespace

KdxMeshPtr ReadKdxMeshFile(const KdxReaderApi& api, const misc::tqstring& path,
                           measures::tqUnitsFactory::Units units) {
  KdxReader reader(api);
  const bool opened = reader.Open(path);
  KdxMeshPtr result(new cadcam::tqTMesh<float>(units));
  if (opened) result = ReadKdxMeshStream(reader, units);
  return result;
}

KdxMeshPtr ReadKdxMeshStream(KdxReader& reader, measures::tqUnitsFactory::Units units) {
  KdxMeshPtr result(new cadcam::tqTMesh<float>(units));

  KDXHeader header;
  std::memset(header.description, 0, sizeof header.description);
  header.reserved0 = 0xF8F8F8F8u;
  header.reserved1 = 2;
  header.reserved2 = 0;
  header.vertexCount = 0;
  header.normalCount = 0;
  header.polygonCount = 0;
  header.reserved3 = 0;
  if (!reader.Read(header)) return result;

  const misc::tqAutoPointer<PointList> vertices(new PointList);
  // A claimed count of 4,000,000 reserves 65,536 entries; push_back grows the list further as
  // records really arrive.
  vertices->reserve(header.vertexCount < kVertexReserveLimit ? header.vertexCount : kVertexReserveLimit);
  KDXVector3d vector{0.0f, 0.0f, 0.0f};
  for (std::uint32_t i = 0; i < header.vertexCount; ++i) {
    if (!reader.Read(vector)) return result;
    vertices->push_back(Point(vector.x, vector.y, vector.z));
  }

  // A failed normal read ends the list; the record as it left it stays last.
  const misc::tqAutoPointer<PointList> normals(new PointList);
  // vector still holds the last vertex here; without the reset, a failed first read could store
  // that vertex as a normal.
  vector = KDXVector3d{0.0f, 0.0f, 0.0f};
  for (std::uint32_t i = 0; i < header.normalCount; ++i) {
    const bool read = reader.Read(vector);
    normals->push_back(Point(vector.x, vector.y, vector.z));
    if (!read) break;
  }

  KDXIndexPoly polygon;
  for (int k = 0; k < 3; ++k) {
    polygon.vertexIndices[k] = kUnset;
    polygon.normalIndices[k] = kUnset;
  }
  polygon.reserved = 0;
  cadcam::tqTriangleSoup<float> soup(1e-6f);
  const bool marker = HasStlMarker(header);

  for (std::uint32_t i = 0; i < header.polygonCount; ++i) {
    if (!reader.Read(polygon)) return result;
    // An index outside what was read makes the file unusable, like a failed read.
    if (!InRange(polygon.vertexIndices, vertices->size())) return result;
    // With the marker the corner normals are not used, so their indices may hold anything.
    if (!marker && !InRange(polygon.normalIndices, normals->size())) return result;
    const Point& p0 = (*vertices)[polygon.vertexIndices[0]];
    const Point& p1 = (*vertices)[polygon.vertexIndices[1]];
    const Point& p2 = (*vertices)[polygon.vertexIndices[2]];
    Point n;
    // Cross product of p2 - p1 and p0 - p1, not scaled to unit length. Corners (0,0,0), (1,0,0),
    // (0,1,0) give (0,0,1), so the normal points towards a viewer who sees the corners run
    // counterclockwise.
    n.x = (p2.y - p1.y) * (p0.z - p1.z) - (p2.z - p1.z) * (p0.y - p1.y);
    n.y = (p2.z - p1.z) * (p0.x - p1.x) - (p2.x - p1.x) * (p0.z - p1.z);
    n.z = (p2.x - p1.x) * (p0.y - p1.y) - (p2.y - p1.y) * (p0.x - p1.x);
    if (marker) {
      soup.AddTriangle(p0, p1, p2, n);
    } else {
      soup.AddTriangle(p0, p1, p2, (*normals)[polygon.normalIndices[0]], (*normals)[polygon.normalIndices[1]],
                       (*normals)[polygon.normalIndices[2]], n);
    }
  }

  result->SetFromTriangleSoup(soup);
  return result;
}

}  // namespace detail
