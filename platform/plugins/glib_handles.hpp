// Owning handles for the GLib objects the plugins use.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

namespace tessora {

// These deleters adapt GLib's release calls for unique_ptr; each GObjectPtr gives up one reference
// when it is destroyed.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GVariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// Returns the fallback text when no GError was set.
inline std::string error_text(const GErrorPtr& error) {
  return error ? error->message : "unknown error";
}

}  // namespace tessora
