// The document kernel's browser utilities over model objects.
#pragma once

#include <vector>

class RDxObject;

class RDxBrowserUtil {
 public:
  // The model objects the browser shows below a model object (a user folder): the objects of the
  // children of every entry of its document's browser that shows it, in order, each once. Empty
  // for null, an object whose document or browser is gone, or one no entry shows.
  static std::vector<const RDxObject*> GetBrowserChildren(const RDxObject* object);
};
