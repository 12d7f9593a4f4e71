// The naming policy's answer for one geometry request. The calls a request
// makes for the same stream and name (the plug-in stream's GetGeometryMesh,
// the base's, GetGeometryStream, each still reached as the host or a derived
// stream routes it) share one lookup on the calling thread, so the policy is
// asked, and the file system searched, once per request. A call outside a
// request looks up for itself.
#pragma once

#include "plugin/machine_defaults.h"
#include "runtime/tqstring.h"
#include "services/files/file_name.h"

class tqIMachineStream;

namespace detail {

class GeometryLookup {
 public:
  // Joins the lookup of an enclosing call for the same stream and name, else
  // asks the policy's QueryMachineSTLFileName.
  GeometryLookup(const tqIMachineStream* stream, const tqMachineDefaults& policy, const misc::tqstring& name);
  GeometryLookup(const GeometryLookup&) = delete;
  GeometryLookup& operator=(const GeometryLookup&) = delete;
  ~GeometryLookup();

  // The candidate, filled whether or not the file exists.
  const misc::tqFileName& Candidate() const { return answer->candidate; }
  // The policy's answer: whether the candidate exists.
  bool Found() const { return answer->found; }

 private:
  struct Answer {
    const tqIMachineStream* stream = nullptr;
    misc::tqstring name;
    misc::tqFileName candidate;
    bool found = false;
  };

  Answer own;
  const Answer* answer;
  const GeometryLookup* enclosing;
};

}  // namespace detail
