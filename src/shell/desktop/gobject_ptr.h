// The one owner of a GObject reference, released when the owner goes: for a reference kept in a
// member or handed to a callback. A reference that lives in one scope is a g_autoptr instead.
#pragma once

#include <glib-object.h>

#include <memory>

namespace tabulon::shell::desktop {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// A reference of its own to an object someone else holds too.
template <class T>
GObjectPtr<T> add_reference(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

}  // namespace tabulon::shell::desktop
