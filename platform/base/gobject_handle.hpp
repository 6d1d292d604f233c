// Owning handles for GLib and GObject values, released with the function their type needs. One
// set for every layer that talks to GLib: the windows, the web-process extension and the plugins.
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>

namespace tessora::glib {

struct ObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
// Holds one reference of a GObject.
template <class T>
using Object = std::unique_ptr<T, ObjectUnref>;

// Takes a new reference (for objects borrowed from a signal or a getter).
template <class T>
Object<T> ref(T* object) {
  if (object != nullptr) g_object_ref(object);
  return Object<T>(object);
}
// Adopts a reference the caller already owns (a "transfer full" result).
template <class T>
Object<T> adopt(T* object) {
  return Object<T>(object);
}

struct FreeDeleter {
  void operator()(gpointer memory) const { g_free(memory); }
};
using CharPtr = std::unique_ptr<gchar, FreeDeleter>;

inline std::string take_string(gchar* text) {
  CharPtr owned(text);
  return owned ? std::string(owned.get()) : std::string();
}

struct ErrorFree {
  void operator()(GError* error) const {
    if (error != nullptr) g_error_free(error);
  }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// The error's message, for a call that failed without saying why too.
inline std::string error_text(const ErrorPtr& error) {
  return error ? error->message : "unknown error";
}

struct VariantUnref {
  void operator()(GVariant* value) const {
    if (value != nullptr) g_variant_unref(value);
  }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

struct BytesUnref {
  void operator()(GBytes* bytes) const {
    if (bytes != nullptr) g_bytes_unref(bytes);
  }
};
using BytesPtr = std::unique_ptr<GBytes, BytesUnref>;

}  // namespace tessora::glib
