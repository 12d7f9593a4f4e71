// make_sample_machine <folder>: writes the sample machine "Mill5" that the
// README's main command reads: its definition file, its GIF picture, the base
// as binary STL (with a colour in its header), the table as ASCII STL and the
// spindle as a KDX file in the stand-in reader's layout. The output is
// committed as samples/machine/; a test regenerates it and compares.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "geometry/mesh.h"
#include "geometry/point.h"
#include "host/kdxreader/KDXReader.h"
#include "runtime/encoding.h"
#include "services/files/file_name.h"
#include "stl/stl_translator.h"
#include "stl/stl_writer.h"

namespace {

using Point = cadcam::tqTPoint3d<float>;
using Mesh = cadcam::tqTMesh<float>;

// Corner i of a box: bit 0 picks x, bit 1 y, bit 2 z.
Point BoxCorner(const Point& lo, const Point& hi, int i) {
  return Point((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
}

// Each face's corners counter-clockwise seen from outside, and its normal.
const int kBoxFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
const float kBoxNormals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};

// A box as 12 outward-facing triangles over 8 shared points.
Mesh BoxMesh(const Point& lo, const Point& hi) {
  Mesh::PointVector points;
  for (int i = 0; i < 8; ++i) points.push_back(BoxCorner(lo, hi, i));
  Mesh::TriangleVector triangles;
  for (int f = 0; f < 6; ++f) {
    const int* q = kBoxFaces[f];
    const int halves[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
    for (const auto& half : halves) {
      Mesh::Triangle t;
      for (int c = 0; c < 3; ++c) t.pointIndex[c] = static_cast<std::uint32_t>(half[c]);
      t.normal = Point(kBoxNormals[f][0], kBoxNormals[f][1], kBoxNormals[f][2]);
      triangles.push_back(t);
    }
  }
  return Mesh(std::move(points), std::move(triangles), measures::tqUnitsFactory::METRIC);
}

misc::tqstring Text(const std::string& utf8) { return misc::from_utf8(utf8); }

bool Save(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

const char kDefinition[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!-- Sample machine: a three-axis mill with a fixed base, a table moving in X and Y\n"
    "     and a spindle head moving in Z. Geometry names resolve to base.stl (binary),\n"
    "     table.stl (ASCII) and spindle.kdx. Lengths in millimetres. -->\n"
    "<machine name=\"Mill5\" units=\"mm\" picture=\"Mill5.gif\">\n"
    "  <component name=\"base\" geometry=\"base\"/>\n"
    "  <component name=\"table\" geometry=\"table\" parent=\"base\" axes=\"X Y\"/>\n"
    "  <component name=\"spindle\" geometry=\"spindle\" parent=\"base\" axes=\"Z\"/>\n"
    "</machine>\n";

// A 64 x 48 picture of the machine in four colours: background, base, table
// and spindle. LZW with 7-bit literals and a clear code every 100 pixels, so
// every code is exactly one byte and the code table never grows.
std::string Picture() {
  const int width = 64, height = 48;
  std::vector<unsigned char> pixels(width * height, 0);
  auto fill = [&](int x0, int y0, int x1, int y1, unsigned char colour) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) pixels[y * width + x] = colour;
  };
  fill(4, 36, 60, 46, 1);   // base
  fill(10, 30, 54, 36, 2);  // table
  fill(26, 4, 38, 22, 3);   // spindle head
  fill(30, 22, 34, 28, 3);  // tool
  const unsigned char palette[4][3] = {{236, 236, 236}, {80, 84, 92}, {40, 96, 176}, {200, 56, 48}};

  std::string gif = "GIF89a";
  auto word = [&gif](int v) {
    gif.push_back(static_cast<char>(v & 0xFF));
    gif.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  word(width);
  word(height);
  gif.push_back(static_cast<char>(0xF6));  // global table of 2^7 colours, 8-bit resolution
  gif.push_back(0);                        // background colour
  gif.push_back(0);                        // square pixels
  for (int i = 0; i < 128; ++i)
    for (int c = 0; c < 3; ++c) gif.push_back(static_cast<char>(i < 4 ? palette[i][c] : 0));
  gif.push_back(',');
  word(0);
  word(0);
  word(width);
  word(height);
  gif.push_back(0);  // no local table, not interlaced
  const unsigned char minCodeSize = 7, clear = 128, end = 129;
  std::string codes;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (i % 100 == 0) codes.push_back(static_cast<char>(clear));
    codes.push_back(static_cast<char>(pixels[i]));
  }
  codes.push_back(static_cast<char>(end));
  gif.push_back(static_cast<char>(minCodeSize));
  for (std::size_t at = 0; at < codes.size(); at += 255) {
    const std::size_t n = codes.size() - at < 255 ? codes.size() - at : 255;
    gif.push_back(static_cast<char>(n));
    gif.append(codes, at, n);
  }
  gif.push_back(0);
  gif.push_back(';');
  return gif;
}

// A square spindle head tapering to the tool tip: 5 corners, 6 triangles.
std::string Spindle() {
  const float x0 = 180, x1 = 220, y0 = 130, y1 = 170, top = 400, bottom = 300;
  KdxFileWriter kdx;
  kdx.Header(KdxFileWriter::MakeHeader("spindle head (converted from STL)", 5, 0, 6));
  kdx.Vector(x0, y0, top).Vector(x1, y0, top).Vector(x1, y1, top).Vector(x0, y1, top);
  kdx.Vector(200, 150, bottom);
  kdx.Polygon(0, 1, 2).Polygon(0, 2, 3);                                    // top, facing up
  kdx.Polygon(1, 0, 4).Polygon(2, 1, 4).Polygon(3, 2, 4).Polygon(0, 3, 4);  // sides, facing out
  return kdx.Bytes();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_machine <folder>\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  if (!Save(folder + "Mill5.xml", kDefinition) || !Save(folder + "Mill5.gif", Picture()) ||
      !Save(folder + "spindle.kdx", Spindle())) {
    std::fprintf(stderr, "make_sample_machine: cannot write into %s\n", argv[1]);
    return 1;
  }
  cadcam::tqSTLTranslatorFloat::HeaderData colour;
  colour.hasColor = true;
  const unsigned char steel[4] = {96, 100, 110, 255};
  for (int i = 0; i < 4; ++i) colour.color[i] = steel[i];
  cadcam::WriteBinarySTLFile<float>(misc::tqFileName(Text(folder + "base.stl"), false),
                                    BoxMesh(Point(0, 0, 0), Point(400, 300, 60)), colour);
  cadcam::WriteSTLFile<float>(misc::tqFileName(Text(folder + "table.stl"), false),
                              BoxMesh(Point(40, 30, 60), Point(360, 270, 90)), false, false, false);
  return 0;
}
