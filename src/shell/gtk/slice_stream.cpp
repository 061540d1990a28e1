#include "shell/gtk/slice_stream.hpp"

#include <algorithm>

namespace {

struct SkerrySliceStream {
    GInputStream parent;
    GInputStream* base;
    guint64 remaining;
};

struct SkerrySliceStreamClass {
    GInputStreamClass parent_class;
};

G_DEFINE_TYPE(SkerrySliceStream, skerry_slice_stream, G_TYPE_INPUT_STREAM)

gssize slice_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
    auto* self = reinterpret_cast<SkerrySliceStream*>(stream);
    if (self->remaining == 0) return 0;
    gssize n = g_input_stream_read(self->base, buffer, static_cast<gsize>(std::min<guint64>(count, self->remaining)),
                                   cancellable, error);
    if (n > 0) self->remaining -= static_cast<guint64>(n);
    return n;
}

gboolean slice_close(GInputStream* stream, GCancellable* cancellable, GError** error) {
    return g_input_stream_close(reinterpret_cast<SkerrySliceStream*>(stream)->base, cancellable, error);
}

void slice_finalize(GObject* object) {
    g_clear_object(&reinterpret_cast<SkerrySliceStream*>(object)->base);
    G_OBJECT_CLASS(skerry_slice_stream_parent_class)->finalize(object);
}

void skerry_slice_stream_class_init(SkerrySliceStreamClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = slice_finalize;
    G_INPUT_STREAM_CLASS(klass)->read_fn = slice_read;
    G_INPUT_STREAM_CLASS(klass)->close_fn = slice_close;
}

void skerry_slice_stream_init(SkerrySliceStream* self) {
    self->base = nullptr;
    self->remaining = 0;
}

}  // namespace

namespace skerryclient_lib::shell::gtk {

GInputStream* slice_stream_new(GInputStream* base, std::uint64_t length) {
    auto* self = static_cast<SkerrySliceStream*>(g_object_new(skerry_slice_stream_get_type(), nullptr));
    self->base = G_INPUT_STREAM(g_object_ref(base));
    self->remaining = length;
    return G_INPUT_STREAM(self);
}

}  // namespace skerryclient_lib::shell::gtk
